// SPDX-License-Identifier: GPL-2.0-or-later
// Notes from MIDI inputs, as the main loop takes them: each goes to the editor of the current
// edit mode (the pattern editor, or the instrument editor's test note) and is one undo step,
// as a typed note is. A release counts only for the note that sounds, the last one pressed,
// so a held note sounds for as long as it is held.
#pragma once

// Acts on playedNote, which the last fetch took.
void dispatchPlayedNote();

// Forgets which note sounds.
void resetPlayedNotes();
