// SPDX-License-Identifier: GPL-2.0-or-later
// Packs named files into a "DAT!" archive: magic, entry count, 21-byte directory records
// (offset from the magic, length, zero-padded 13-byte name), then the data in entry order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveFile {
    std::string name;              // upper case, 1..12 characters
    std::vector<uint8_t> bytes;
};

constexpr int kArchiveNameLength = 12;

// 0 and a message on a name that is empty, too long, repeated or not upper case.
int packArchive(const std::vector<ArchiveFile>& files, std::vector<uint8_t>& archive, std::string& error);

// C++ source defining builtinArchive and builtinArchiveSize (data/builtin_archive.h).
std::string archiveSource(const std::vector<uint8_t>& archive);
