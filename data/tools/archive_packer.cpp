// SPDX-License-Identifier: GPL-2.0-or-later
#include "archive_packer.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the resource archive in memory and renders finished bytes as C++ source text. packArchive
// checks every name and the total size first, then allocates once and fills header, directory and
// data by offset, so a rejected input leaves the caller's archive untouched. archiveSource works
// on any bytes and does not look at their layout.
constexpr uint8_t kMagic[4] = {'D', 'A', 'T', '!'};
constexpr size_t kHeaderBytes = 8;
constexpr size_t kRecordBytes = 21;
constexpr size_t kRecordNameBytes = 13;
constexpr int kBytesPerSourceLine = 16;

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00. The caller
// must have sized out to at least at + 4 bytes.
void putLittleEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > size_t(kArchiveNameLength)) return false;
    for (char c : name)
        if (c <= ' ' || c > '~' || (c >= 'a' && c <= 'z')) return false;
    return true;
}

}  // namespace

int packArchive(const std::vector<ArchiveFile>& files, std::vector<uint8_t>& archive, std::string& error) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (!validName(files[i].name)) {
            error = "entry name \"" + files[i].name + "\" is not 1..12 upper-case characters";
            return 0;
        }
        for (size_t k = 0; k < i; ++k)
            if (files[k].name == files[i].name) {
                error = "entry name \"" + files[i].name + "\" given twice";
                return 0;
            }
    }
    // Data begins right after the directory: for two files of 10 and 5 bytes at 8 + 2 * 21 = 50,
    // giving a total of 65.
    size_t offset = kHeaderBytes + kRecordBytes * files.size();
    size_t total = offset;
    for (const ArchiveFile& file : files) total += file.bytes.size();
    // No offset, length or entry count exceeds total, so this one check covers the 32-bit casts
    // below.
    if (total > UINT32_MAX) {
        error = "archive larger than 4 GB";
        return 0;
    }

    archive.assign(total, 0);
    std::memcpy(archive.data(), kMagic, sizeof kMagic);
    putLittleEndian32(archive, 4, uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        size_t record = kHeaderBytes + kRecordBytes * i;
        putLittleEndian32(archive, record, uint32_t(offset));
        putLittleEndian32(archive, record + 4, uint32_t(files[i].bytes.size()));
        // Copies no terminator; the zero fill from assign supplies the padding and the final zero
        // byte.
        std::memcpy(&archive[record + 8], files[i].name.data(), files[i].name.size());
        static_assert(kRecordNameBytes == kArchiveNameLength + 1, "names end with a zero byte");
        // An empty file still gets its record, but as the last entry its offset equals
        // archive.size(), which must not be indexed.
        if (!files[i].bytes.empty()) std::memcpy(&archive[offset], files[i].bytes.data(), files[i].bytes.size());
        offset += files[i].bytes.size();
    }
    return 1;
}

std::string archiveSource(const std::vector<uint8_t>& archive) {
    std::string source =
        "// Generated from the files of data/ at build time.\n"
        "#include \"data/builtin_archive.h\"\n\n"
        "alignas(16) const uint8_t builtinArchive[] = {\n";
    char hex[8];
    for (size_t i = 0; i < archive.size(); ++i) {
        if (i % kBytesPerSourceLine == 0) source += "   ";
        std::snprintf(hex, sizeof hex, " 0x%02x,", archive[i]);
        source += hex;
        if (i % kBytesPerSourceLine == kBytesPerSourceLine - 1 || i + 1 == archive.size()) source += "\n";
    }
    source += "};\n\nconst size_t builtinArchiveSize = sizeof builtinArchive;\n";
    return source;
}
