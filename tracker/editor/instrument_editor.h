// SPDX-License-Identifier: GPL-2.0-or-later
// The key handler of the instrument and filter editor, called by the global key dispatcher for every key
// while its edit mode is current, before the global keys act.
#pragma once

void instrumentEditorKey();

// A note from a MIDI input plays the test note at its pitch, as SPACE does at the octave's C
// (not while a name is typed). Notes outside C-0..A-7 do nothing.
void instrumentEditorPlayedNote(int note);
