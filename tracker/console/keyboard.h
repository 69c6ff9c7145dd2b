// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard input and frame pacing. A fetch waits for the next 20 ms tick while it drains the
// event queue, then reports at most one pressed key. The values below are written only here.
#pragma once

#include <atomic>

#include "console/key_codes.h"
#include "console/midi_input.h"

inline int keyCode = 0;        // key taken by the last fetch, 0 if none
// Where that key lies on the keyboard: its SDL scancode (SDL_Scancode), named by the key that
// stands there on a US keyboard, so it is the same on every layout; 0 if no key was taken or
// the key came without one. Note keys are told by it, every other key by keyCode.
inline int keyScancode = 0;
inline int keyChar = 0;        // character typed during the last fetch (keypad digits '0'..'9')
inline int modifierHeld = 0;   // 1 while either Shift or either Ctrl key is held
// 1 while either Ctrl key is held. Only undo and redo (Ctrl+Z, Ctrl+Y) tell Ctrl from Shift;
// every other key reads modifierHeld.
inline int ctrlHeld = 0;
inline int closeRequested = 0; // 1 once the window has been asked to close; never cleared
inline int frameCounter = 0;   // incremented by every fetch
// Only the main loop takes notes from MIDI inputs: it sets this around its own fetch. Every
// other fetch (dialogs, prompts) drops the notes that arrive meanwhile.
inline int midiNotesWanted = 0;
// 1 when the last fetch took a MIDI note (then into playedNote) instead of a key; a fetch
// takes one only when no key came, and returns as soon as one arrives, without waiting for
// the tick.
inline int playedNoteTaken = 0;
inline PlayedNote playedNote{};
// Set by the console's SIGHUP handler; the next poll turns it into a close request.
inline std::atomic<bool> hangupSignalled{false};

constexpr int kFrameRate = 50;
constexpr int kKeyRepeatDelayMs = 500;
constexpr int kKeyRepeatIntervalMs = 30;

void pollEvents();
// Runs after every fetch, in the main loop and in every dialog and prompt alike (the shell's
// recovery copy and caption); null for none.
void setFetchListener(void (*listener)());
// Waits for the next tick of a clock running at rate ticks per second; whole ticks passed.
// While midiNotesWanted, it also ends (with 0) when a MIDI note is queued.
int waitFrame(int rate);
int fetchKey();
int waitAnyKey();

// Puts the keyboard state back to its start (all keys up, no repeat, values 0, timing
// restarted). initConsole calls it; tests use it between cases.
void resetKeyboard();
