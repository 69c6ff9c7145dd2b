// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the song holds changes that no file has, and which file it belongs to. The song is
// in step with its file after a load or a save, and again whenever undo or redo bring it back
// to that state; the undo history's state numbers tell it.
#pragma once

#include <cstdint>
#include <string>

// The file the song was last loaded from or saved to: its absolute name (empty for none) and
// the time of that load or save in seconds since the epoch.
struct SongSource {
    std::string path;
    int64_t time = 0;
};

// A load or save of the song under `name` (relative to the working folder) succeeded during
// the key being handled: the song belongs to that file from now on, and the state the key
// leaves is the one in step with it.
void noteSongFileUsed(const char* name);
// After the key's undo step: settles what noteSongFileUsed noted.
void endSongStatusKey();

// The current state is the one in step with the file (the start of the program).
void markSongInStep();
// The song belongs to `source`, whatever state it is in (a recovered copy of its file).
void setSongSource(const SongSource& source);
const SongSource& songSource();

bool songHasUnsavedChanges();
