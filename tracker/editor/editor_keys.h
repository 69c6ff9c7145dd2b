// SPDX-License-Identifier: GPL-2.0-or-later
// What every edit mode's key handler shares: the hex digit the dispatcher found in the
// current key, the handler signature and the Tab key that cycles the edit modes.
#pragma once

// -1 when the current character is not a hexadecimal digit, else its value 0..15. The
// global key dispatcher sets it before it calls the editor of the current mode.
inline int typedHexDigit = -1;

// Set by the editor when it took the current key by its place on the keyboard (a note key),
// whatever character that key types on the user's layout; the dispatcher then gives the
// character no meaning of its own (on AZERTY the 6 key types "-", which would also select
// the previous instrument). The dispatcher clears it before each key.
inline int keyTakenByPlace = 0;

// A key handler of one edit mode: reads keyCode, keyChar, modifierHeld and typedHexDigit.
using EditorKeyHandler = void (*)();

// Tab steps editMode to the next mode, Shift+Tab to the previous one, modulo 4, so Tab
// cycles pattern, orderlist, instrument, song name. Returns 1 if the key was Tab.
int switchModeOnTab();
