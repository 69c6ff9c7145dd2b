// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over the "DAT!" archive reader. The input is taken as an archive; an input
// whose first byte is odd gets the magic put in front of the rest, so runs from an empty corpus
// reach the directory at once. The archive must open exactly when a reference reading of the
// header finds every entry inside the block. Once open, every name in the directory and a few
// others are opened (in either case), measured, read whole and in pieces; each read must give
// the bytes of the first entry of that name, and seeks must stay within the entry.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/datafile.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Entry {
    uint32_t offset, length;
    std::string name;   // up to the first NUL of its 13 bytes
};

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// False when the reader must refuse the block.
bool referenceDirectory(const std::vector<uint8_t>& block, std::vector<Entry>* entries) {
    if (block.size() < 8 || std::memcmp(block.data(), "DAT!", 4) != 0) return false;
    const uint64_t count = le32(block.data() + 4);
    if (8 + count * 21 > block.size()) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = block.data() + 8 + i * 21;
        Entry e{le32(record), le32(record + 4), {}};
        for (int k = 0; k < 13 && record[8 + k]; ++k) e.name += char(record[8 + k]);
        if (uint64_t(e.offset) + e.length > block.size()) return false;
        entries->push_back(e);
    }
    return true;
}

std::string upper(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The entry openEntry must give for a name, or null.
const Entry* referenceFind(const std::vector<Entry>& entries, const std::string& name) {
    if (name.size() > size_t(kEntryNameLength)) return nullptr;
    for (const Entry& e : entries)
        if (e.name == upper(name)) return &e;
    return nullptr;
}

void checkEntry(const std::vector<uint8_t>& block, const std::vector<Entry>& entries,
                const std::string& name, uint8_t pieceSize) {
    const Entry* want = referenceFind(entries, name);
    const int handle = openEntry(name.c_str());
    if (!want) {
        check(handle == -1);
        return;
    }
    check(handle >= 0 && handle < kDatafileHandles);
    const int length = int(want->length);
    check(seekEntry(handle, 0, kSeekFromEnd) == length);
    check(seekEntry(handle, 1, kSeekFromCurrent) == length);
    check(seekEntry(handle, -length - 5, kSeekFromEnd) == 0);
    check(seekEntry(handle, -1, 7) == 0);

    std::vector<uint8_t> whole(want->length + 1, 0xAA);
    check(readEntry(handle, whole.data(), length + 1) == length);
    check(std::memcmp(whole.data(), block.data() + want->offset, want->length) == 0);
    check(whole[want->length] == 0xAA);
    check(readEntry(handle, whole.data(), 1) == 0);

    // In pieces from the middle.
    const int middle = length / 2;
    check(seekEntry(handle, middle, kSeekFromStart) == middle);
    const int step = pieceSize % 7 + 1;
    std::vector<uint8_t> pieces;
    for (;;) {
        uint8_t piece[8];
        const int got = readEntry(handle, piece, step);
        check(got >= 0 && got <= step);
        if (got == 0) break;
        pieces.insert(pieces.end(), piece, piece + got);
    }
    check(pieces.size() == size_t(length - middle));
    check(std::memcmp(pieces.data(), block.data() + want->offset + middle, pieces.size()) == 0);
    check(closeEntry(handle) == 1);
    check(closeEntry(handle) == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> block;
    if (data[0] & 1) block.assign({'D', 'A', 'T', '!'});
    block.insert(block.end(), data + 1, data + size);

    std::vector<Entry> entries;
    const bool valid = referenceDirectory(block, &entries);
    // A refused block leaves the reader on the archive before, whose memory is gone by now:
    // nothing is read after a refusal.
    check(openArchive(block.data(), block.size()) == (valid ? 1 : 0));
    if (!valid) return 0;

    std::vector<std::string> names = {"player1.bin", "chargen.bin", "", "A", "ABCDEFGHIJKLM"};
    for (const Entry& e : entries) {
        names.push_back(e.name);
        names.push_back(lower(e.name));
    }
    for (size_t i = 0; i < names.size() && i < 64; ++i) checkEntry(block, entries, names[i], data[0] >> 1);

    // Every handle taken: the seventeenth open fails, and freeing one makes room again.
    if (!entries.empty() && referenceFind(entries, entries[0].name)) {
        int handles[kDatafileHandles];
        for (int& h : handles) {
            h = openEntry(entries[0].name.c_str());
            check(h >= 0);
        }
        check(openEntry(entries[0].name.c_str()) == -1);
        check(closeEntry(handles[3]) == 1);
        check(openEntry(entries[0].name.c_str()) == handles[3]);
        for (int h : handles) check(closeEntry(h) == 1);
    }
    check(readEntry(kDatafileHandles, nullptr, 0) == -1 && seekEntry(-1, 0, 0) == -1);
    return 0;
}
