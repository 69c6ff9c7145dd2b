// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/archive_font.h"

#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"

// Reads the built-in archive's chargen.bin entry into a buffer of kFontBytes and hands back an
// empty vector when the entry is absent or the read falls short.
std::vector<uint8_t> archiveFont() {
    std::vector<uint8_t> font(kFontBytes);
    openArchive(builtinArchive, builtinArchiveSize);
    const int handle = openEntry("chargen.bin");
    if (handle < 0) return {};
    const int read = readEntry(handle, font.data(), kFontBytes);
    closeEntry(handle);
    return read == kFontBytes ? font : std::vector<uint8_t>{};
}
