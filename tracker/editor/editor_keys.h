// SPDX-License-Identifier: GPL-2.0-or-later
// What every edit mode's key handler shares: the hex digit the dispatcher found in the
// current key, the handler signature and the Tab key that cycles the edit modes.
#pragma once

// -1 when the current character is not a hexadecimal digit, else its value 0..15. The
// global key dispatcher sets it before it calls the editor of the current mode.
inline int typedHexDigit = -1;

// A key handler of one edit mode: reads keyCode, keyChar, modifierHeld and typedHexDigit.
using EditorKeyHandler = void (*)();

// Tab steps editMode to the next mode, Shift+Tab to the previous one, modulo 4, so Tab
// cycles pattern, orderlist, instrument, song name. Returns 1 if the key was Tab.
int switchModeOnTab();
