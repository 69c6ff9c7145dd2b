// SPDX-License-Identifier: GPL-2.0-or-later
// The key handler of the pattern editor, called by the global key dispatcher for every key
// while its edit mode is current, before the global keys act. It writes notes from a
// piano-like keyboard (note keys told by their place on the keyboard, keyScancode), hex digits
// of instrument, command and data, moves the cursor and the mark, inserts and deletes rows,
// transposes, and cuts, copies and pastes rows and single commands. Every note key also sounds
// its note on the cursor channel, in jam mode without writing. The caller holds PlayerGuard.
#pragma once

// Key-off from a key code that no key of ours reports; kept as a second key-off code beside
// Return and Caps Lock.
constexpr int kKeyOffCode20 = 20;

void patternEditorKey();
