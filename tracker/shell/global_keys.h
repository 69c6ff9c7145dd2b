// SPDX-License-Identifier: GPL-2.0-or-later
// The global key dispatcher: every fetched key, character or close request goes first to the
// editor of the current edit mode, then to the keys that act in every mode: instrument and
// filter step selection, play and stop, mode changes, octave, load, save, pack, help, the
// clear dialog and quitting. The prompts are one-line questions on the bottom row; a load or
// save that fails says why on that row, and a load that kept a song cut short or converted it
// says so, until the next key, which then does nothing else.
#pragma once

#include "song/song_load.h"

// The dialogs that F9 to F12 open arrive with their own modules; each sets its entry here at
// start-up. While an entry is empty its key does nothing.
struct DialogEntries {
    // Edits name in place; returns non-zero when the user confirmed a name. focus is
    // kSelectorLoad or kSelectorSave.
    int (*fileSelector)(char* name, char* filter, const char* title, int focus);
    void (*packerDialog)();
    void (*showHelp)();
};
inline DialogEntries dialogEntries{};

constexpr int kSelectorLoad = 0;   // focus on the list
constexpr int kSelectorSave = 2;   // focus on the name field

// Handles the key of the last fetch (keyCode, keyChar, modifierHeld, ctrlHeld,
// closeRequested): Ctrl+Z and Ctrl+Y undo and redo; every other key goes to the editor and
// the global keys and is recorded as one undo step when it changed the song.
void dispatchKey();

// The parts of dispatchKey, for tests.

// typedHexDigit from keyChar: 0..15, or -1; the letters a..f do not count while a modifier
// is held.
void findTypedHexDigit();

// Prints the question centred on the bottom row, waits with the main loop's redraw rule for
// a key, a character or a close request, then clears the row. 1 when the answer was "y" or
// "Y" (a close request answers no), else 0.
int askYesNo(const char* question);
// The same for a question too long for the prompts' cells: the bottom row is given to it
// alone while it waits, and cleared whole afterwards.
int askLongYesNo(const char* question);

// One key of the pattern length prompt: Up and Down step defaultPatternLength by 1, Right
// and Left by 4, within 1..80; Return accepts, Escape restores startLength. Returns 1 when
// the key ends the prompt.
int patternLengthPromptKey(int code, int startLength);

// "Pattern length:" with the current defaultPatternLength, until Return or Escape.
void askPatternLength();

// The five clear questions, the pattern length when patterns are to be cleared, then
// clearSong with the five answers.
void runClearDialog();

// "Really Quit (y/n)?"; yes sets quitRequested.
void runQuitPrompt();

// What a load has to tell, on the bottom row alone until the next key, which does nothing
// else; then the row is cleared. F10 and the song named on the command line use these.
constexpr const char* kNotASongFile = "not a song file";
// "Load failed: NAME: REASON".
void showLoadFailure(const char* name, const char* reason);
// "Loaded NAME: the file ends early; the rest is empty" or "Loaded NAME: a three-channel song,
// converted to six channels"; nothing for LoadNote::None.
void showLoadNote(const char* name, LoadNote note);
