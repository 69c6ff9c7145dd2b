// SPDX-License-Identifier: GPL-2.0-or-later
// Typed keys for tests of code that waits for keys: a script of SDL key events on a clock
// that moves only when the keyboard layer sleeps, handed to it through its input hooks. Each
// key goes down (with its text, and Shift when asked) and comes up a few ticks later, so
// every key is taken by a fetch.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "console/input_hooks.h"
#include "console/keyboard.h"
#include "support/sdl_events.h"

namespace key_script {

struct Timed {
    uint32_t time;
    SDL_Event event;
};

inline uint32_t now = 0;
inline uint32_t nextKeyTime = 0;
inline std::deque<Timed> events;

// Called at every poll of the keyboard layer, before it takes the events that are due: a test
// can look at the screen as it stands between two fetches. Cleared by install.
inline void (*onPoll)() = nullptr;

inline uint32_t milliseconds() { return now; }
inline void sleep(uint32_t ms) { now += ms ? ms : 1; }
inline void pump() {
    if (onPoll) onPoll();
}
inline int nextEvent(SDL_Event* event) {
    if (events.empty() || int32_t(now - events.front().time) < 0) return 0;
    *event = events.front().event;
    events.pop_front();
    return 1;
}

// Fresh keyboard, empty script, the clock at 1000 ms.
inline void install() {
    onPoll = nullptr;
    resetKeyboard();
    now = 1000;
    nextKeyTime = now + 100;
    events.clear();
    setInputHooks({milliseconds, sleep, pump, nextEvent});
}

inline void uninstall() {
    onPoll = nullptr;
    events.clear();
    resetInputHooks();
    resetKeyboard();
}

inline void add(uint32_t time, const SDL_Event& event) {
    auto at = events.end();
    while (at != events.begin() && int32_t((at - 1)->time - time) > 0) --at;
    events.insert(at, {time, event});
}

// One key press 100 ms after the previous one, held for 60 ms. Keys are told apart by their
// key symbol, keypad keys by their scancode.
inline void press(SDL_Keycode sym, SDL_Scancode scancode, const char* text = nullptr,
                  bool shift = false) {
    uint32_t down = nextKeyTime;
    if (shift) add(down, sdl_events::key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    add(down, sdl_events::key(SDL_KEYDOWN, sym, scancode));
    if (text) add(down, sdl_events::text(text));
    add(down + 60, sdl_events::key(SDL_KEYUP, sym, scancode));
    if (shift) add(down + 60, sdl_events::key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    nextKeyTime = down + 100;
}

// A letter or digit key that types its character.
inline void type(char c) {
    char text[2] = {c, 0};
    SDL_Keycode sym = c >= 'A' && c <= 'Z' ? SDL_Keycode(c - 'A' + 'a') : SDL_Keycode(c);
    press(sym, SDL_SCANCODE_UNKNOWN, text, c >= 'A' && c <= 'Z');
}

// The window's close button, 100 ms after the previous key.
inline void close() {
    add(nextKeyTime, sdl_events::quit());
    nextKeyTime += 100;
}

// A key goes down at this poll: the screen shows what was drawn after the previous key.
inline bool keyDownDue() {
    for (const Timed& t : events) {
        if (int32_t(now - t.time) < 0) return false;
        if (t.event.type == SDL_KEYDOWN) return true;
    }
    return false;
}

// Every key of the script went down (only key releases may still wait).
inline bool allTaken() {
    for (const Timed& t : events)
        if (t.event.type != SDL_KEYUP) return false;
    return true;
}

}  // namespace key_script
