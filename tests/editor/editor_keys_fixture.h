// SPDX-License-Identifier: GPL-2.0-or-later
// Keys for the editors as the main loop hands them over: each goes through the global key
// dispatcher (hex digit, editor of the current mode, then the global keys), on the start-up
// song with the real player state, the screen ready and no window.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/modal_loop.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/global_keys.h"
#include "song/settings.h"
#include "song/song.h"
#include "support/key_script.h"

// One key as a fetch reports it: key code, character and modifier.
struct Key {
    int code;
    int character;
    int modifier;
};

// A key that types its character: a digit, a letter, punctuation.
inline Key typed(char c) {
    const int code = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
    return {code, static_cast<unsigned char>(c), c >= 'A' && c <= 'Z' ? 1 : 0};
}
// SHIFT with a letter key: the letter's code, its capital, the modifier held.
inline Key shifted(char letter) { return {letter, letter - 'a' + 'A', 1}; }
// A key without a character of its own (cursor keys, Insert, function keys).
inline Key plain(int code) { return {code, 0, 0}; }

inline const Key kUp = plain(kKeyUp), kDown = plain(kKeyDown), kLeft = plain(kKeyLeft),
                 kRight = plain(kKeyRight), kPageUp = plain(kKeyPageUp),
                 kPageDown = plain(kKeyPageDown), kInsert = plain(kKeyInsert);
inline const Key kReturn{kKeyReturn, 13, 0}, kSpace{kKeySpace, ' ', 0}, kTab{kKeyTab, 9, 0},
    kBackspace{kKeyBackspace, 8, 0}, kDelete{kKeyDelete, 127, 0}, kEscape{kKeyEscape, 27, 0},
    kKeypadDivide{kKeyKeypadDivide, '/', 0}, kKeypadMultiply{kKeyKeypadMultiply, '*', 0},
    kPlus{'+', '+', 0}, kMinus{'-', '-', 0};

class EditorKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        textScreen.ready = 1;
        clearScreen();
        settings = Settings{};
        removeClearListeners();
        addClearListener(playerClearListener);
        addClearListener(clearEditorForSong);
        resetEditorState();
        clearChannelStates();
        defaultPatternLength = kStartPatternLength;
        clearSong(kClearAll);
        playFrame();   // acts on the clear's stop request
        quitRequested = 0;
        closeRequested = 0;
        dialogEntries = {};
        key_script::install();
    }

    void TearDown() override {
        key_script::uninstall();
        removeClearListeners();
        dialogEntries = {};
        quitRequested = 0;
        textScreen.ready = 0;
    }

    void press(const Key& k) {
        keyCode = k.code;
        keyChar = k.character;
        modifierHeld = k.modifier;
        dispatchKey();
    }
    void press(std::initializer_list<Key> keys) {
        for (const Key& k : keys) press(k);
    }
    void typeText(const char* text) {
        for (const char* c = text; *c; ++c) press(typed(*c));
    }
};
