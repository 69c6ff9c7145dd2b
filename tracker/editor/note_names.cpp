// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/note_names.h"

#include <array>

#include "song/song.h"

namespace {

// Builds the note spellings at compile time in a zeroed table, so that each name is terminated,
// and noteName returns pointers into it that stay valid for the whole run.
struct NoteNameTable {
    std::array<std::array<char, 4>, kNoteNames> names{};

    constexpr NoteNameTable() {
        constexpr const char* kSemitones[kNotesPerOctave] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                             "F#", "G-", "G#", "A-", "A#", "B-"};
        // Note 58 gives semitone 10 and octave 4, hence A#4.
        for (int n = kNoteFirst; n <= kNoteLast; ++n) {
            names[n][0] = kSemitones[n % kNotesPerOctave][0];
            names[n][1] = kSemitones[n % kNotesPerOctave][1];
            names[n][2] = static_cast<char>('0' + n / kNotesPerOctave);
        }
        names[kNoteKeyOff] = {'=', '=', '=', 0};
        names[kNoteRest] = {'-', '-', '-', 0};
    }
};

constexpr NoteNameTable kTable;

}  // namespace

const char* noteName(uint8_t note) {
    if (note < kNoteNames) return kTable.names[note].data();
    return "???";
}
