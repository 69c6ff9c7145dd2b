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

// A note from a MIDI input (C-0..A-7; others do nothing), as the note key of that pitch acts:
// in the note column it sounds on the cursor channel, and in edit mode it is also written
// with the current instrument and the cursor advances. The caller holds PlayerGuard.
void patternEditorPlayedNote(int note);
// The release of the sounding MIDI note: key-off on its channel in jam mode; nothing in edit
// mode, where a note is written and left to ring as a typed one.
void patternEditorReleasedNote();
