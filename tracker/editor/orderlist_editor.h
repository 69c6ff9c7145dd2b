// SPDX-License-Identifier: GPL-2.0-or-later
// The key handler of the orderlist editor, called by the global key dispatcher for every key
// while its edit mode is current, before the global keys act. It edits the six orderlists of
// the current subtune (entries, repeats, transposes, restart positions, Insert and Delete,
// cut, copy and paste of a whole list), the start positions and the subtune, and jumps into
// the pattern editor with Return.
#pragma once

// Reads keyCode, keyChar, modifierHeld and typedHexDigit; takes the player lock itself.
void orderlistEditorKey();
