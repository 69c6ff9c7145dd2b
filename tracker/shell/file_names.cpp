// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/file_names.h"

#include <cstring>

namespace {

constexpr const char* kSongFilter = "*.sng";
constexpr const char* kInstrumentFilter = "*.ins";

// Taking the array by reference makes sizeof give 60, not a pointer's size. Clearing first and
// copying at most 59 bytes keeps the text terminated.
void setText(char (&buffer)[kFileNameBytes], const char* text) {
    memset(buffer, 0, sizeof buffer);
    strncpy(buffer, text, sizeof buffer - 1);
}

}  // namespace

void setFileDefaults() {
    setText(songFileName, "");
    setText(instrumentFileName, "");
    setText(songFileFilter, kSongFilter);
    setText(instrumentFileFilter, kInstrumentFilter);
}
