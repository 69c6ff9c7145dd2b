// SPDX-License-Identifier: GPL-2.0-or-later
// Fetching keys with a test clock and SDL events pushed onto the real queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "console/input_hooks.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "console_fixture.h"
#include "fake_input.h"

namespace {

using fake_input::at;
using fake_input::key;
using fake_input::text;

struct Fetched {
    uint32_t time;
    int code;
    int character;
    int modifier;
    bool operator==(const Fetched&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fetched& f) {
    return out << "{" << f.time << ", " << f.code << ", " << f.character << ", " << f.modifier << "}";
}

SDL_Scancode letterScancode(char letter) { return SDL_Scancode(SDL_SCANCODE_A + (letter - 'a')); }

// A letter key going down, with the text SDL sends for it.
void pressLetter(uint32_t time, char letter, const char* typed) {
    at(time, key(SDL_KEYDOWN, SDL_Keycode(letter), letterScancode(letter)));
    if (typed) at(time, text(typed));
}
void releaseLetter(uint32_t time, char letter) { at(time, key(SDL_KEYUP, SDL_Keycode(letter), letterScancode(letter))); }

class KeyboardTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        resetKeyboard();
        fake_input::install(1000);
        // The first fetch returns at once and puts the ticks on the grid of 1000 + 20 n.
        fetchKey();
        ASSERT_EQ(fake_input::now, 1000u);
    }
    void TearDown() override { resetInputHooks(); }

    // Every fetch until the clock reaches end that reported a key or a character.
    std::vector<Fetched> fetchUntil(uint32_t end) {
        std::vector<Fetched> reported;
        while (int32_t(fake_input::now - end) < 0) {
            fetchKey();
            if (keyCode || keyChar) reported.push_back({fake_input::now, keyCode, keyChar, modifierHeld});
        }
        return reported;
    }
    Fetched fetchOne() {
        fetchKey();
        return {fake_input::now, keyCode, keyChar, modifierHeld};
    }
};

TEST_F(KeyboardTest, AHeldKeyRepeatsAfterHalfASecondEveryThirtyMilliseconds) {
    pressLetter(1020, 'a', "a");
    // The desktop's own repeats are ignored, text and all.
    at(1300, key(SDL_KEYDOWN, 'a', SDL_SCANCODE_A, 1));
    at(1300, text("a"));
    at(1530, key(SDL_KEYDOWN, 'a', SDL_SCANCODE_A, 1));
    at(1530, text("a"));
    releaseLetter(1705, 'a');
    std::vector<uint32_t> times;
    for (const Fetched& f : fetchUntil(2000)) {
        EXPECT_EQ(f.code, 'a') << f;
        EXPECT_EQ(f.character, 'a') << f;
        times.push_back(f.time);
    }
    // Down at 1020, repeats due at 1520, 1550, 1580, ... and each taken at the first tick
    // at or after it; the release is seen at the 1720 tick, before the repeat due at 1730.
    const std::vector<uint32_t> expected = {1020, 1520, 1560, 1580, 1620, 1640, 1680, 1700};
    EXPECT_EQ(times, expected);
}

TEST_F(KeyboardTest, ModifiersDoNotStopOrTakeOverTheRepeat) {
    pressLetter(1020, 'k', "k");
    at(1200, key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    at(1400, key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    releaseLetter(1590, 'k');
    std::vector<Fetched> reported = fetchUntil(2400);
    const std::vector<Fetched> expected = {
        {1020, 'k', 'k', 0}, {1520, 'k', 'k', 0}, {1560, 'k', 'k', 0}, {1580, 'k', 'k', 0},
    };
    EXPECT_EQ(reported, expected);
}

TEST_F(KeyboardTest, AKeyPressedWhileAnotherRepeatsTakesOverTheRepeat) {
    pressLetter(1020, 'a', "a");
    pressLetter(1100, 'b', "b");
    releaseLetter(1700, 'a');
    releaseLetter(1700, 'b');
    std::vector<Fetched> reported = fetchUntil(1800);
    const std::vector<Fetched> expected = {
        {1020, 'a', 'a', 0}, {1100, 'b', 'b', 0}, {1600, 'b', 'b', 0}, {1640, 'b', 'b', 0}, {1660, 'b', 'b', 0},
    };
    EXPECT_EQ(reported, expected);
}

TEST_F(KeyboardTest, TwoKeysInOneTickComeLowestFirstWithTheLaterCharacter) {
    pressLetter(1010, 'a', "a");
    pressLetter(1012, 'b', "b");
    EXPECT_EQ(fetchOne(), (Fetched{1020, 'a', 'b', 0}));
    EXPECT_EQ(fetchOne(), (Fetched{1040, 'b', 0, 0}));
    EXPECT_EQ(fetchOne(), (Fetched{1060, 0, 0, 0}));
}

TEST_F(KeyboardTest, AKeyReleasedBeforeTheFetchIsNotReported) {
    pressLetter(1005, 'z', "z");
    releaseLetter(1010, 'z');
    EXPECT_EQ(fetchOne(), (Fetched{1020, 0, 'z', 0})) << "the character of the tick is still reported";
    EXPECT_EQ(fetchUntil(2000), std::vector<Fetched>{}) << "and nothing repeats";
}

TEST_F(KeyboardTest, ShiftOrCtrlAloneReportNoKeyButAreHeld) {
    struct Modifier {
        SDL_Keycode key;
        SDL_Scancode scancode;
    };
    const Modifier modifiers[] = {{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
                                  {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
                                  {SDLK_LCTRL, SDL_SCANCODE_LCTRL},
                                  {SDLK_RCTRL, SDL_SCANCODE_RCTRL}};
    uint32_t time = 1010;
    for (const Modifier& m : modifiers) {
        at(time, key(SDL_KEYDOWN, m.key, m.scancode));
        Fetched first = fetchOne();
        EXPECT_EQ(first.code, 0) << m.key;
        EXPECT_EQ(first.character, 0) << m.key;
        EXPECT_EQ(first.modifier, 1) << m.key;
        // Held for a second: still no key, no repeat, modifier held throughout.
        for (uint32_t end = fake_input::now + 1000; int32_t(fake_input::now - end) < 0;) {
            fetchKey();
            ASSERT_EQ(keyCode, 0) << m.key;
            ASSERT_EQ(modifierHeld, 1) << m.key;
        }
        at(fake_input::now + 5, key(SDL_KEYUP, m.key, m.scancode));
        EXPECT_EQ(fetchOne().modifier, 0) << m.key;
        time = fake_input::now + 10;
    }
}

TEST_F(KeyboardTest, ShiftedAndCtrlLetters) {
    at(1010, key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    pressLetter(1030, 'x', "X");
    EXPECT_EQ(fetchOne(), (Fetched{1020, 0, 0, 1}));
    EXPECT_EQ(fetchOne(), (Fetched{1040, 'x', 'X', 1})) << "letters report the lower-case code";
    at(1045, key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    releaseLetter(1045, 'x');
    at(1050, key(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL));
    pressLetter(1050, 'c', nullptr);   // no text for a Ctrl combination
    EXPECT_EQ(fetchOne(), (Fetched{1060, 'c', 0, 1}));
}

// Ctrl counts as Shift for modifierHeld; ctrlHeld alone tells them apart, for either side
// and with both held.
TEST_F(KeyboardTest, CtrlHeldIsSetByCtrlOnly) {
    struct Case {
        const char* name;
        std::vector<std::pair<SDL_Keycode, SDL_Scancode>> held;
        int modifier, ctrl;
    };
    const Case cases[] = {
        {"none", {}, 0, 0},
        {"left shift", {{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}}, 1, 0},
        {"right shift", {{SDLK_RSHIFT, SDL_SCANCODE_RSHIFT}}, 1, 0},
        {"left ctrl", {{SDLK_LCTRL, SDL_SCANCODE_LCTRL}}, 1, 1},
        {"right ctrl", {{SDLK_RCTRL, SDL_SCANCODE_RCTRL}}, 1, 1},
        {"shift and ctrl", {{SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}, {SDLK_RCTRL, SDL_SCANCODE_RCTRL}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [sym, scancode] : c.held) at(fake_input::now + 1, key(SDL_KEYDOWN, sym, scancode));
        pressLetter(fake_input::now + 2, 'z', nullptr);
        Fetched f = fetchOne();
        EXPECT_EQ(f.code, 'z');
        EXPECT_EQ(f.modifier, c.modifier);
        EXPECT_EQ(ctrlHeld, c.ctrl);
        releaseLetter(fake_input::now + 1, 'z');
        for (const auto& [sym, scancode] : c.held) at(fake_input::now + 1, key(SDL_KEYUP, sym, scancode));
        fetchOne();
        EXPECT_EQ(ctrlHeld, 0) << "released";
        EXPECT_EQ(modifierHeld, 0) << "released";
    }
}

TEST_F(KeyboardTest, AltAndOtherKeysAreReportedAsKeys) {
    at(1010, key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT));
    EXPECT_EQ(fetchOne(), (Fetched{1020, kKeyLeftAlt, 0, 0}));
    at(1030, key(SDL_KEYDOWN, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK));
    EXPECT_EQ(fetchOne().code, 301);
}

// Where the taken key lies, whatever the layout makes of it: on QWERTZ the key right of T
// reports 'z', on AZERTY the key left of W reports 'a'.
TEST_F(KeyboardTest, TheScancodeOfTheTakenKeyComesWithIt) {
    auto soon = [](uint32_t ms) { return fake_input::now + ms; };
    at(soon(1), key(SDL_KEYDOWN, 'z', SDL_SCANCODE_Y));
    at(soon(1), text("z"));
    EXPECT_EQ(fetchOne().code, 'z');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_Y);
    EXPECT_EQ(fetchOne().code, 0);
    EXPECT_EQ(keyScancode, 0) << "no key, no scancode";
    at(soon(1), key(SDL_KEYUP, 'z', SDL_SCANCODE_Y));
    fetchOne();

    // Two keys in one tick: each fetch reports the scancode of its own key.
    at(soon(1), key(SDL_KEYDOWN, 'b', SDL_SCANCODE_B));
    at(soon(2), key(SDL_KEYDOWN, 'a', SDL_SCANCODE_Q));
    EXPECT_EQ(fetchOne().code, 'a');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_Q);
    EXPECT_EQ(fetchOne().code, 'b');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_B);
    at(soon(1), key(SDL_KEYUP, 'a', SDL_SCANCODE_Q));
    at(soon(1), key(SDL_KEYUP, 'b', SDL_SCANCODE_B));
    fetchOne();

    // Shift alone is no key; a held letter's repeats keep its scancode.
    at(soon(1), key(SDL_KEYDOWN, 'q', SDL_SCANCODE_A));
    EXPECT_EQ(fetchOne().code, 'q');
    at(soon(1), key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    EXPECT_EQ(fetchOne().modifier, 1);
    EXPECT_EQ(keyCode, 0);
    EXPECT_EQ(keyScancode, 0);
    const uint32_t end = soon(1000);
    while (fetchOne().code == 0 && int32_t(fake_input::now - end) < 0) {}
    EXPECT_EQ(keyCode, 'q') << "a repeat";
    EXPECT_EQ(keyScancode, SDL_SCANCODE_A);

    // A key without a scancode reports 0, and a reset clears the value.
    at(soon(1), key(SDL_KEYDOWN, 'c', SDL_SCANCODE_UNKNOWN));
    EXPECT_EQ(fetchOne().code, 'c');
    EXPECT_EQ(keyScancode, 0);
    at(soon(1), key(SDL_KEYDOWN, 'd', SDL_SCANCODE_D));
    EXPECT_EQ(fetchOne().code, 'd');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_D);
    resetKeyboard();
    EXPECT_EQ(keyScancode, 0);
}

// After the desktop switched from the US to the German map, the letter z comes from the key
// right of T: the place reported is that of the key pressed now, not of the first z.
TEST_F(KeyboardTest, AKeyCodeFromANewPlaceReportsTheNewPlace) {
    auto soon = [](uint32_t ms) { return fake_input::now + ms; };
    at(soon(1), key(SDL_KEYDOWN, 'z', SDL_SCANCODE_Z));
    EXPECT_EQ(fetchOne().code, 'z');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_Z);
    at(soon(1), key(SDL_KEYUP, 'z', SDL_SCANCODE_Z));
    fetchOne();
    at(soon(1), key(SDL_KEYDOWN, 'z', SDL_SCANCODE_Y));
    EXPECT_EQ(fetchOne().code, 'z');
    EXPECT_EQ(keyScancode, SDL_SCANCODE_Y);
}

// Caps Lock is a key of its own that the pattern editor takes as key-off; as a lock key it
// does not repeat.
TEST_F(KeyboardTest, CapsLockIsReportedOnceWhileHeld) {
    at(1010, key(SDL_KEYDOWN, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK));
    at(2500, key(SDL_KEYUP, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK));
    const std::vector<Fetched> expected = {{1020, kKeyCapsLock, 0, 0}};
    EXPECT_EQ(fetchUntil(3000), expected);
}

TEST_F(KeyboardTest, KeysThatTypeControlCharacters) {
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int code;
        int character;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8, 8}, {SDLK_TAB, SDL_SCANCODE_TAB, 9, 9},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13, 13},      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27, 27},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 127, 127},    {SDLK_F1, SDL_SCANCODE_F1, kKeyF1, 0},
        {SDLK_UP, SDL_SCANCODE_UP, kKeyUp, 0},           {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kKeyPageDown, 0},
    };
    for (const Case& c : cases) {
        at(fake_input::now + 1, key(SDL_KEYDOWN, c.key, c.scancode));
        at(fake_input::now + 2, key(SDL_KEYUP, c.key, c.scancode));
        Fetched f = fetchOne();
        EXPECT_EQ(f.code, 0) << "released before the fetch: " << c.code;
        EXPECT_EQ(f.character, c.character) << c.code;
        at(fake_input::now + 1, key(SDL_KEYDOWN, c.key, c.scancode));
        f = fetchOne();
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.character, c.character) << c.code;
        at(fake_input::now + 1, key(SDL_KEYUP, c.key, c.scancode));
        fetchOne();
    }
}

// Characters up to 255 are their code point; a character above it types nothing, so that no
// text field takes "\xE2\x82\xAC" (U+20AC) as the 0xAC it would be cut to, or "\xC5\x81" as "A".
TEST_F(KeyboardTest, TypedCharactersAreLatin1CodePointsOnly) {
    struct Case {
        const char* typed;
        int character;
    };
    const Case cases[] = {{"e", 'e'}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x00}, {"\xC5\x81", 0x00}, {"\xC3\xBF", 0xFF}, {"ab", 'b'}, {"\xF0\x9F\x98\x80", 0x00}};
    for (const Case& c : cases) {
        pressLetter(fake_input::now + 1, 'e', c.typed);
        Fetched f = fetchOne();
        EXPECT_EQ(f.code, 'e') << c.typed;
        EXPECT_EQ(f.character, c.character) << c.typed;
        releaseLetter(fake_input::now + 1, 'e');
        fetchOne();
    }
    // Text with no key-down of its own in the tick belongs to no key.
    at(fake_input::now + 1, text("q"));
    EXPECT_EQ(fetchOne().character, 0);
}

TEST_F(KeyboardTest, KeypadDigitsReportTheirDigit) {
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        const char* typed;
        int code;
        int character;
    };
    const Case cases[] = {
        {SDLK_KP_7, SDL_SCANCODE_KP_7, "7", 263, '7'},
        {SDLK_HOME, SDL_SCANCODE_KP_7, nullptr, 263, '7'},   // Num Lock off
        {SDLK_KP_0, SDL_SCANCODE_KP_0, "0", 256, '0'},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, "9", 265, '9'},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, "/", 267, '/'},
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, "*", 268, '*'},
    };
    for (const Case& c : cases) {
        at(fake_input::now + 1, key(SDL_KEYDOWN, c.key, c.scancode));
        if (c.typed) at(fake_input::now + 1, text(c.typed));
        Fetched f = fetchOne();
        EXPECT_EQ(f.code, c.code) << c.code;
        EXPECT_EQ(f.character, c.character) << c.code;
        at(fake_input::now + 1, key(SDL_KEYUP, c.key, c.scancode));
        fetchOne();
    }
}

TEST_F(KeyboardTest, CloseRequestSticksAndFetchingGoesOn) {
    at(1010, fake_input::quit());
    EXPECT_EQ(fetchOne().code, 0);
    EXPECT_EQ(closeRequested, 1);
    pressLetter(1030, 'q', "q");
    EXPECT_EQ(fetchOne(), (Fetched{1040, 'q', 'q', 0}));
    EXPECT_EQ(closeRequested, 1);
    for (int i = 0; i < 10; ++i) fetchKey();
    EXPECT_EQ(closeRequested, 1);
    EXPECT_EQ(frameCounter, 13) << "every fetch counts";
}

TEST_F(KeyboardTest, WaitAnyKeyTakesAnyKeyIncludingShift) {
    at(1100, key(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT));
    EXPECT_EQ(waitAnyKey(), kKeyRightShift);
    EXPECT_GE(fake_input::now, 1100u);
    EXPECT_LT(fake_input::now, 1100u + 15u);
    for (uint32_t ms : fake_input::sleeps) EXPECT_EQ(ms, 15u);
    pressLetter(1200, 'a', "a");
    pressLetter(1200, 'b', "b");
    EXPECT_EQ(waitAnyKey(), 'a');
    EXPECT_EQ(waitAnyKey(), 'b');
}

TEST_F(KeyboardTest, WaitAnyKeyEndsOnACloseRequest) {
    at(1200, fake_input::quit());
    EXPECT_EQ(waitAnyKey(), 0);
    EXPECT_EQ(closeRequested, 1);
}

TEST_F(KeyboardTest, AltReturnTogglesFullscreenAndStillReportsReturn) {
    struct Alt {
        SDL_Keycode key;
        SDL_Scancode scancode;
        int code;
    };
    for (const Alt& alt : {Alt{SDLK_LALT, SDL_SCANCODE_LALT, kKeyLeftAlt}, Alt{SDLK_RALT, SDL_SCANCODE_RALT, kKeyRightAlt}}) {
        ASSERT_EQ(videoFullscreen(), 0);
        at(fake_input::now + 1, key(SDL_KEYDOWN, alt.key, alt.scancode));
        at(fake_input::now + 2, key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
        Fetched f = fetchOne();
        EXPECT_EQ(f.code, kKeyReturn);
        EXPECT_EQ(f.character, 13);
        EXPECT_EQ(fetchOne().code, alt.code);
        EXPECT_EQ(videoFullscreen(), 1);
        EXPECT_TRUE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);

        // Held on for a second: the Return repeats go to the editor, the window stays put.
        std::vector<Fetched> repeats = fetchUntil(fake_input::now + 1000);
        EXPECT_GT(repeats.size(), 10u);
        EXPECT_EQ(videoFullscreen(), 1);

        at(fake_input::now + 1, key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN));
        at(fake_input::now + 2, key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
        EXPECT_EQ(fetchOne().code, kKeyReturn);
        EXPECT_EQ(videoFullscreen(), 0);
        EXPECT_FALSE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
        at(fake_input::now + 1, key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN));
        at(fake_input::now + 1, key(SDL_KEYUP, alt.key, alt.scancode));
        fetchOne();
    }
    // Return alone changes nothing.
    at(fake_input::now + 1, key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
    EXPECT_EQ(fetchOne().code, kKeyReturn);
    EXPECT_EQ(videoFullscreen(), 0);
}

}  // namespace
