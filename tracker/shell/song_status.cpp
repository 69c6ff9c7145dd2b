// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/song_status.h"

#include <climits>
#include <cstdlib>
#include <ctime>

#include "shell/undo.h"

namespace {

struct SongStatus {
    uint64_t inStepId = 0;   // undo state of the last load or save
    bool fileUsed = false;   // during the key being handled
    SongSource source;
};

SongStatus status;

// The working folder moves with the file selector, so the name is kept absolute.
std::string absoluteName(const char* name) {
    char resolved[PATH_MAX];
    if (realpath(name, resolved)) return resolved;
    return "";
}

}  // namespace

void noteSongFileUsed(const char* name) {
    status.fileUsed = true;
    status.source.path = absoluteName(name);
    status.source.time = int64_t(std::time(nullptr));
}

void endSongStatusKey() {
    if (!status.fileUsed) return;
    status.fileUsed = false;
    markSongInStep();
}

void markSongInStep() { status.inStepId = undoStateId(); }

void setSongSource(const SongSource& source) { status.source = source; }

const SongSource& songSource() { return status.source; }

bool songHasUnsavedChanges() { return undoStateId() != status.inStepId; }
