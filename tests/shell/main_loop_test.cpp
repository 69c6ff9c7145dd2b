// SPDX-License-Identifier: GPL-2.0-or-later
// The main loop's pace and redraw rule, driven through the real keyboard layer with a clock
// and an event script of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <SDL.h>

#include "console/input_hooks.h"
#include "console/keyboard.h"
#include "shell/main_loop.h"
#include "support/sdl_events.h"

namespace {

constexpr uint32_t kTickMs = 20;
constexpr uint32_t kStartMs = 1000;

struct ScriptedEvent {
    uint32_t atMs;
    SDL_Event event;
};

uint32_t clockMs;
std::deque<ScriptedEvent> script;
std::deque<SDL_Event> queue;

// A loop that never ends would hang the test: one that spins without sleeping, or one that
// misses the close request, fails instead and is ended with a close request of its own.
constexpr uint32_t kFakeTimeLimitMs = 10 * 60 * 1000;
constexpr int kPumpsWithoutSleepLimit = 100000;
int pumpsWithoutSleep;
bool stopped;

void stopRunawayLoop(const char* why) {
    if (stopped) return;
    stopped = true;
    ADD_FAILURE() << why;
    script.clear();
    queue.push_back(sdl_events::quit());
}

uint32_t fakeClock() { return clockMs; }
void fakeSleep(uint32_t ms) {
    clockMs += ms;
    if (ms > 0) pumpsWithoutSleep = 0;
}
void fakePump() {
    if (++pumpsWithoutSleep > kPumpsWithoutSleepLimit) {
        stopRunawayLoop("the frame wait polls without sleeping");
        clockMs += kTickMs;
    }
    if (clockMs - kStartMs > kFakeTimeLimitMs) stopRunawayLoop("the loop did not end");
    while (!script.empty() && script.front().atMs <= clockMs) {
        queue.push_back(script.front().event);
        script.pop_front();
    }
}
int fakeNextEvent(SDL_Event* event) {
    if (queue.empty()) return 0;
    *event = queue.front();
    queue.pop_front();
    return 1;
}

SDL_Event keyEvent(uint32_t type, SDL_Keycode key) {
    return sdl_events::key(type, key, SDL_GetScancodeFromKey(key));
}

// What the loop did, in order, each with the tick (20 ms since the start) it happened in.
std::vector<std::string> actionLog;
int phase;

uint32_t tick() { return (clockMs - kStartMs) / kTickMs; }
void logAction(const std::string& what) { actionLog.push_back(std::to_string(tick()) + " " + what); }
void countPhase() { phase = (phase + 1) & 3; }
void logRedraw() { logAction("redraw phase " + std::to_string(phase)); }
void logDispatch() {
    logAction("key " + std::to_string(keyCode) + " char " + std::to_string(keyChar) +
              (closeRequested ? " close" : ""));
    if (closeRequested) quitRequested = 1;
}

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        clockMs = kStartMs;
        script.clear();
        queue.clear();
        actionLog.clear();
        phase = 0;
        quitRequested = 0;
        pumpsWithoutSleep = 0;
        stopped = false;
        setInputHooks({fakeClock, fakeSleep, fakePump, fakeNextEvent});
        resetKeyboard();
        fetchKey();   // settles the frame grid on the fake clock; the loop starts a tick later
        frameCounter = 0;
        clockMs = kStartMs;
    }
    void TearDown() override {
        resetMainLoopActions();
        resetInputHooks();
        resetKeyboard();
        quitRequested = 0;
    }
    void at(uint32_t ms, const SDL_Event& event) { script.push_back({kStartMs + ms, event}); }
};

TEST_F(MainLoop, RedrawsEveryFifthTickAndAfterEveryKey) {
    at(50, keyEvent(SDL_KEYDOWN, SDLK_a));
    at(50, sdl_events::text("a"));
    at(70, keyEvent(SDL_KEYUP, SDLK_a));
    at(130, keyEvent(SDL_KEYDOWN, SDLK_F1));
    at(150, keyEvent(SDL_KEYUP, SDLK_F1));
    at(250, sdl_events::quit());
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();

    const std::vector<std::string> expected = {
        "3 key 97 char 97",     // the fetch of tick 3 takes the key
        "3 redraw phase 0",     // at once, without a phase step
        "5 redraw phase 1",     // five fetches done
        "7 key 282 char 0",
        "7 redraw phase 1",
        "10 redraw phase 2",
        "13 key 0 char 0 close",
    };
    EXPECT_EQ(actionLog, expected);
    EXPECT_EQ(quitRequested, 1);
}

TEST_F(MainLoop, IdleLoopStepsThePhaseEveryHundredMilliseconds) {
    at(1010, sdl_events::quit());
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();
    std::vector<std::string> expected;
    for (int t = 5, p = 1; t <= 50; t += 5, ++p) {
        expected.push_back(std::to_string(t) + " redraw phase " + std::to_string(p & 3));
    }
    expected.push_back("51 key 0 char 0 close");
    EXPECT_EQ(actionLog, expected);
}

TEST_F(MainLoop, KeysPressedTogetherComeOneTickApartLowestFirst) {
    at(30, keyEvent(SDL_KEYDOWN, SDLK_z));
    at(30, keyEvent(SDL_KEYDOWN, SDLK_b));
    at(100, keyEvent(SDL_KEYUP, SDLK_z));
    at(100, keyEvent(SDL_KEYUP, SDLK_b));
    at(110, sdl_events::quit());
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();
    const std::vector<std::string> expected = {
        "2 key 98 char 0",
        "2 redraw phase 0",
        "3 key 122 char 0",
        "3 redraw phase 0",
        "5 redraw phase 1",
        "6 key 0 char 0 close",
    };
    EXPECT_EQ(actionLog, expected);
}

TEST_F(MainLoop, KeyReleasedBeforeAFetchIsNotHandedOn) {
    at(30, keyEvent(SDL_KEYDOWN, SDLK_z));
    at(30, keyEvent(SDL_KEYDOWN, SDLK_b));
    at(30, keyEvent(SDL_KEYUP, SDLK_z));   // released before a fetch could take it
    at(35, keyEvent(SDL_KEYUP, SDLK_b));
    at(110, sdl_events::quit());
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();
    const std::vector<std::string> expected = {
        "5 redraw phase 1",
        "6 key 0 char 0 close",
    };
    EXPECT_EQ(actionLog, expected);
}

TEST_F(MainLoop, CharacterOfAReleasedKeyIsHandedOn) {
    // Down and up within one tick: no key code is left, but the typed character is.
    at(45, keyEvent(SDL_KEYDOWN, SDLK_x));
    at(45, sdl_events::text("X"));
    at(50, keyEvent(SDL_KEYUP, SDLK_x));
    at(90, sdl_events::quit());
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();
    const std::vector<std::string> expected = {
        "3 key 0 char 88",        // no key code, so no redraw of its own
        "5 key 0 char 0 close",
    };
    EXPECT_EQ(actionLog, expected);
}

TEST_F(MainLoop, TrackerGoesOnUntilTheCloseRequest) {
    // The tracker's own actions: Escape asks whether to quit and q answers no, so the loop
    // goes on until the window's close request.
    at(40, keyEvent(SDL_KEYDOWN, SDLK_ESCAPE));
    at(60, keyEvent(SDL_KEYUP, SDLK_ESCAPE));
    at(80, keyEvent(SDL_KEYDOWN, SDLK_q));
    at(100, keyEvent(SDL_KEYUP, SDLK_q));
    at(400, sdl_events::quit());
    runMainLoop();
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(closeRequested, 1);
    EXPECT_EQ(tick(), 20u);
}

TEST_F(MainLoop, DoesNotRunOnceQuitIsRequested) {
    quitRequested = 1;
    setMainLoopActions({countPhase, logRedraw, logDispatch});
    runMainLoop();
    EXPECT_TRUE(actionLog.empty());
    EXPECT_EQ(tick(), 0u);
}

}  // namespace
