// SPDX-License-Identifier: GPL-2.0-or-later
// The font as the tracker reads it: the chargen.bin entry of the built-in archive. Inline, so
// that only the tests that use it link the console and the resources.
#pragma once

#include <cstdint>
#include <vector>

#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"

// kFontBytes bytes, or empty when the entry is missing or short. Opens the built-in archive.
inline std::vector<uint8_t> archiveFont() {
    std::vector<uint8_t> font(kFontBytes);
    openArchive(builtinArchive, builtinArchiveSize);
    const int handle = openEntry("chargen.bin");
    if (handle < 0) return {};
    const int read = readEntry(handle, font.data(), kFontBytes);
    closeEntry(handle);
    return read == kFontBytes ? font : std::vector<uint8_t>{};
}
