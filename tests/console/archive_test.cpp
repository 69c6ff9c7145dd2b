// SPDX-License-Identifier: GPL-2.0-or-later
// The datafile layer in archive mode: archives packed by the build's own packer, opened from
// memory, and the archive built into the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_packer.h"
#include "console/datafile.h"
#include "data/builtin_archive.h"

namespace {

// Packs small sets of made-up files into archive images and checks them twice: byte by byte
// against the expected layout, and through openArchive and the entry calls. Contents go in through
// pack and come back through openEntry and readWhole for comparison. The open archive, the handles
// and platformStatus are state shared by all calls, so a test opens its archive before it opens
// entries; the fixture does that with the four-entry set, and tests that look at platformStatus
// after a failed open first set it to a known value. The last test compares the archive linked
// into the program with the resource files on disk.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // i * 7 takes all 256 byte values before it repeats, and i / 256 shifts each further block by
    // one, so data taken from 256 bytes too early or too late is noticed. With seed 1, byte 0 is 1
    // and byte 256 is 1 + 1792 + 1 = 1794, stored as 2.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + i / 256);
    return bytes;
}

std::vector<uint8_t> pack(const std::vector<ArchiveFile>& files) {
    std::vector<uint8_t> archive;
    std::string error;
    // EXPECT and not ASSERT, since a fatal gtest assertion can only be used in a function that
    // returns void. After a failed pack the caller still gets whatever is in archive.
    EXPECT_EQ(packArchive(files, archive, error), 1) << error;
    return archive;
}

std::vector<uint8_t> readWhole(int handle) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[333];
    // Reads on from the handle's current position until readEntry returns 0 or less, so an error
    // ends the loop just as the end of the entry does. The small chunk forces several reads: 1638
    // bytes come as four of 333 and one of 306.
    for (int got; (got = readEntry(handle, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector and no error, so the caller has to check
    // for that.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t field32(const std::vector<uint8_t>& bytes, size_t at) {
    // Builds the little-endian number byte by byte, because records are 21 bytes long and their
    // fields do not fall on 4-byte boundaries. The caller must make sure that at + 3 lies inside
    // bytes.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

const std::vector<ArchiveFile> kResourceLike = {
    {"PLAYER1.BIN", pattern(1638, 1)},
    {"PLAYER2.BIN", std::vector<uint8_t>(4, 0)},
    {"CHARGEN.BIN", pattern(4096, 2)},
    {"PALETTE.BIN", pattern(768, 3)},
};

TEST(ArchivePacking, LaysOutHeaderDirectoryAndDataInEntryOrder) {
    std::vector<uint8_t> archive = pack(kResourceLike);
    ASSERT_EQ(archive.size(), 6598u);
    EXPECT_EQ(std::memcmp(archive.data(), "DAT!", 4), 0);
    EXPECT_EQ(field32(archive, 4), 4u);
    // Data starts after the 8-byte header and four 21-byte records: 8 + 84 = 92. Entries follow
    // without gaps: 92 + 1638 = 1730, + 4 = 1734, + 4096 = 5830, and the last 768 bytes end at
    // 6598.
    const uint32_t offsets[] = {92, 1730, 1734, 5830};
    for (size_t i = 0; i < kResourceLike.size(); ++i) {
        // A record is a 4-byte offset counted from the start of the archive, a 4-byte length and a
        // 13-byte name field.
        size_t record = 8 + 21 * i;
        EXPECT_EQ(field32(archive, record), offsets[i]) << kResourceLike[i].name;
        EXPECT_EQ(field32(archive, record + 4), kResourceLike[i].bytes.size()) << kResourceLike[i].name;
        char name[13];
        std::memcpy(name, &archive[record + 8], 13);
        EXPECT_EQ(name[12], 0);
        EXPECT_STREQ(name, kResourceLike[i].name.c_str());
        for (size_t k = kResourceLike[i].name.size(); k < 13; ++k) EXPECT_EQ(name[k], 0) << "padding";
    }
}

TEST(ArchivePacking, RefusesNamesTheLayerCouldNeverFind) {
    // An empty name, lower case, 13 characters where 12 is the limit, and a space. Each is packed
    // alone with one byte of data, so only the name can cause the refusal.
    const char* bad[] = {"", "lower.bin", "THIRTEEN.CHRS", "TWO WORDS"};
    for (const char* name : bad) {
        std::vector<uint8_t> archive;
        std::string error;
        EXPECT_EQ(packArchive({{name, {1}}}, archive, error), 0) << name;
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> archive;
    std::string error;
    // A lookup by name could reach only one of two equal names, so the pair is refused although
    // the contents differ.
    EXPECT_EQ(packArchive({{"SAME", {1}}, {"SAME", {2}}}, archive, error), 0);
}

TEST(ArchiveRoundTrip, EveryEntryReadsBackAsPacked) {
    std::vector<uint8_t> archive = pack(kResourceLike);
    ASSERT_EQ(openArchive(archive.data(), archive.size()), 1);
    EXPECT_EQ(platformStatus, kStatusOk);
    for (const ArchiveFile& file : kResourceLike) {
        int handle = openEntry(file.name.c_str());
        ASSERT_GE(handle, 0) << file.name;
        EXPECT_EQ(seekEntry(handle, 0, kSeekFromEnd), int(file.bytes.size()));
        // The seek to the end reported the length but also moved the position; without going back
        // to 0, readWhole would return nothing.
        EXPECT_EQ(seekEntry(handle, 0, kSeekFromStart), 0);
        EXPECT_EQ(readWhole(handle), file.bytes) << file.name;
        EXPECT_EQ(closeEntry(handle), 1);
    }
}

TEST(ArchiveRoundTrip, EmptyEntriesAndAnEmptyArchive) {
    std::vector<uint8_t> archive = pack({{"EMPTY", {}}, {"ONE", {42}}});
    ASSERT_EQ(openArchive(archive.data(), archive.size()), 1);
    int empty = openEntry("empty");
    ASSERT_GE(empty, 0);
    uint8_t byte = 0;
    EXPECT_EQ(readEntry(empty, &byte, 1), 0);
    // Position 0 is the only one an empty entry has, so the seek to 5 is clamped to it.
    EXPECT_EQ(seekEntry(empty, 5, kSeekFromStart), 0);
    int one = openEntry("one");
    ASSERT_GE(one, 0);
    EXPECT_EQ(readEntry(one, &byte, 1), 1);
    EXPECT_EQ(byte, 42);

    // An archive without entries is valid, and opening it replaces the first one, so "one" is no
    // longer found.
    std::vector<uint8_t> none = pack({});
    ASSERT_EQ(openArchive(none.data(), none.size()), 1);
    EXPECT_EQ(openEntry("one"), -1);
}

class ArchiveMode : public ::testing::Test {
protected:
    void SetUp() override {
        archive = pack(kResourceLike);
        ASSERT_EQ(openArchive(archive.data(), archive.size()), 1);
    }
    std::vector<uint8_t> archive;
};

TEST_F(ArchiveMode, NamesMatchInAnyMixOfCase) {
    for (const char* name : {"palette.bin", "PALETTE.BIN", "Palette.Bin", "pAlEtTe.bIn"}) {
        int handle = openEntry(name);
        ASSERT_GE(handle, 0) << name;
        EXPECT_EQ(seekEntry(handle, 0, kSeekFromEnd), 768) << name;
        closeEntry(handle);
    }
}

TEST_F(ArchiveMode, SeekClampsToTheEntry) {
    struct Case {
        int offset, origin, expected;
    };
    // Applied in order on one handle of the 1638-byte entry.
    const Case cases[] = {
        {0, kSeekFromEnd, 1638}, {-10, kSeekFromStart, 0}, {5000, kSeekFromStart, 1638},
        {100, kSeekFromStart, 100}, {-30, kSeekFromCurrent, 70}, {-500, kSeekFromCurrent, 0},
        {-38, kSeekFromEnd, 1600}, {10, kSeekFromEnd, 1638}, {-5000, kSeekFromEnd, 0},
        {25, 7, 25},  // an unknown origin counts from the start
        {12, -1, 12},
    };
    int handle = openEntry("player1.bin");
    ASSERT_GE(handle, 0);
    // The order matters for the relative seeks: 100 - 30 gives 70, then 70 - 500 stops at 0. The
    // last case starts from position 25, so its result of 12 shows that origin -1 is not taken as
    // the current position, which would give 37.
    for (const Case& c : cases)
        EXPECT_EQ(seekEntry(handle, c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
}

TEST_F(ArchiveMode, ReadsStopAtTheEndOfTheEntry) {
    int handle = openEntry("player2.bin");
    ASSERT_GE(handle, 0);
    // The filler differs from the entry's four zero bytes, so both the bytes copied and the first
    // one left alone can be told apart.
    std::vector<uint8_t> buffer(4096, 0xAA);
    EXPECT_EQ(readEntry(handle, buffer.data(), 4096), 4);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_EQ(buffer[4], 0xAA) << "nothing copied past the entry";
    EXPECT_EQ(readEntry(handle, buffer.data(), 4096), 0);

    int font = openEntry("chargen.bin");
    ASSERT_GE(font, 0);
    ASSERT_EQ(seekEntry(font, 4090, kSeekFromStart), 4090);
    // Only 4096 - 4090 = 6 bytes are left, so a request for 100 returns 6.
    EXPECT_EQ(readEntry(font, buffer.data(), 100), 6);
    EXPECT_EQ(std::memcmp(buffer.data(), &kResourceLike[2].bytes[4090], 6), 0);
    EXPECT_EQ(seekEntry(font, 0, kSeekFromCurrent), 4096);
}

TEST_F(ArchiveMode, SixteenHandlesAtMost) {
    std::vector<int> handles;
    for (int i = 0; i < kDatafileHandles; ++i) {
        // Even handles get the palette and odd ones the font, so handles 1 and 3 below are two
        // opens of the same entry.
        int handle = openEntry(i % 2 ? "chargen.bin" : "palette.bin");
        ASSERT_EQ(handle, i) << "lowest free handle first";
        handles.push_back(handle);
    }
    EXPECT_EQ(openEntry("palette.bin"), -1);
    EXPECT_EQ(closeEntry(5), 1);
    EXPECT_EQ(openEntry("player2.bin"), 5);
    EXPECT_EQ(openEntry("player2.bin"), -1);
    // Each handle keeps its own read position.
    uint8_t byte;
    EXPECT_EQ(seekEntry(3, 10, kSeekFromStart), 10);
    EXPECT_EQ(seekEntry(1, 20, kSeekFromStart), 20);
    EXPECT_EQ(readEntry(3, &byte, 1), 1);
    EXPECT_EQ(byte, kResourceLike[2].bytes[10]);
}

TEST_F(ArchiveMode, NoFallBackToTheDisk) {
    char folder[] = "/tmp/tessduo-archive-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/ONDISK.BIN";
    {
        std::ofstream out(path, std::ios::binary);
        out << "present";
    }
    platformStatus = kStatusOk;
    EXPECT_EQ(openEntry(path.c_str()), -1);
    // With the folder made current, the bare name exists on disk as well, so a lookup that tried
    // the disk after the archive would succeed here.
    ASSERT_EQ(chdir(folder), 0);
    EXPECT_EQ(openEntry("ONDISK.BIN"), -1);
    EXPECT_EQ(openEntry("ondisk.bin"), -1);
    EXPECT_EQ(platformStatus, kStatusOk) << "a failed open leaves the status alone";
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(ArchiveMode, UnknownAndOverlongNamesAreNotFound) {
    std::vector<uint8_t> tricky = pack({{"ABCDEFGHIJKL", {1, 2}}, {"SHORT", {3}}});
    ASSERT_EQ(openArchive(tricky.data(), tricky.size()), 1);
    platformStatus = kStatusOk;
    EXPECT_GE(openEntry("abcdefghijkl"), 0) << "twelve characters is the longest name";
    EXPECT_EQ(openEntry("abcdefghijklm"), -1) << "never shortened to a name that exists";
    // One character more and one character less than SHORT: a match on a common prefix is not
    // enough.
    EXPECT_EQ(openEntry("SHORTX"), -1);
    EXPECT_EQ(openEntry("SHOR"), -1);
    EXPECT_EQ(openEntry(""), -1);
    EXPECT_EQ(openEntry(nullptr), -1);
    EXPECT_EQ(platformStatus, kStatusOk);
}

TEST_F(ArchiveMode, BadHandlesAreRefused) {
    uint8_t byte;
    // Below the range, inside it but not open, the first number past it, and far past it.
    for (int handle : {-1, 3, 16, 1000}) {
        EXPECT_EQ(seekEntry(handle, 0, kSeekFromStart), -1) << handle;
        EXPECT_EQ(readEntry(handle, &byte, 1), -1) << handle;
        EXPECT_EQ(closeEntry(handle), -1) << handle;
    }
    int handle = openEntry("palette.bin");
    ASSERT_GE(handle, 0);
    // The handle is open here, so the refusal comes from the argument alone.
    EXPECT_EQ(readEntry(handle, &byte, -1), -1) << "negative length";
    EXPECT_EQ(readEntry(handle, nullptr, 1), -1);
    EXPECT_EQ(closeEntry(handle), 1);
    EXPECT_EQ(closeEntry(handle), -1) << "closed twice";
    EXPECT_EQ(readEntry(handle, &byte, 1), -1);
}

// Damaged archives: each a small change to a good one. None is accepted, none leaves the
// archive that was open before.
TEST_F(ArchiveMode, DamagedHeadersAreRefusedAndTheOpenArchiveStays) {
    std::vector<uint8_t> good = pack({{"A", pattern(40, 9)}, {"B", pattern(10, 8)}});
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
    };
    // The good archive is 100 bytes: the directory ends at 50, A's data at 90, B's at 100. A count
    // of 3 makes a third record out of A's data, whose offset field reads 0x1E171009. The huge
    // count is 0x80000002. B's offset becomes 0xFFFF. A's length becomes 101, ending at 151.
    // Without its last byte the block has 99 bytes, while B still needs 100.
    const Damage damages[] = {
        {"magic", [](std::vector<uint8_t>& a) { a[3] = '?'; }},
        {"shorter than the header", [](std::vector<uint8_t>& a) { a.resize(7); }},
        {"count beyond the block", [](std::vector<uint8_t>& a) { a[4] = 3; }},
        {"huge count", [](std::vector<uint8_t>& a) { a[7] = 0x80; }},
        {"offset beyond the block", [](std::vector<uint8_t>& a) { a[8 + 21] = 0xFF; a[9 + 21] = 0xFF; }},
        {"length beyond the block", [](std::vector<uint8_t>& a) { a[12] = 41 + 10 + 50; }},
        {"truncated data", [](std::vector<uint8_t>& a) { a.pop_back(); }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        EXPECT_EQ(openArchive(bad.data(), bad.size()), 0) << d.what;
        EXPECT_EQ(platformStatus, kStatusBadHeader) << d.what;
        // This name is only in the fixture's archive and not in the damaged one, so finding it
        // proves which archive is in use.
        int handle = openEntry("palette.bin");
        EXPECT_GE(handle, 0) << d.what << ": the earlier archive is still served";
        closeEntry(handle);
    }
    EXPECT_EQ(openArchive(nullptr, 100), 0);
}

TEST(BuiltinArchive, HoldsTheBuiltResourcesInOrder) {
    struct Expected {
        const char* name;
        const char* file;   // in the generated resources folder or data/
        uint32_t offset, length;
    };
    const Expected expected[] = {
        {"PLAYER1.BIN", TESSDUO_RESOURCES_DIR "/PLAYER1.BIN", 92, 1638},
        {"PLAYER2.BIN", TESSDUO_SOURCE_DIR "/data/PLAYER2.BIN", 1730, 4},
        {"CHARGEN.BIN", TESSDUO_RESOURCES_DIR "/CHARGEN.BIN", 1734, 4096},
        {"PALETTE.BIN", TESSDUO_RESOURCES_DIR "/PALETTE.BIN", 5830, 768},
    };
    std::vector<uint8_t> archive(builtinArchive, builtinArchive + builtinArchiveSize);
    ASSERT_EQ(archive.size(), 6598u);
    ASSERT_EQ(std::memcmp(archive.data(), "DAT!", 4), 0);
    ASSERT_EQ(field32(archive, 4), 4u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const size_t record = 8 + 21 * i;
        EXPECT_STREQ(reinterpret_cast<const char*>(&archive[record + 8]), expected[i].name);
        EXPECT_EQ(field32(archive, record), expected[i].offset) << expected[i].name;
        EXPECT_EQ(field32(archive, record + 4), expected[i].length) << expected[i].name;
    }

    ASSERT_EQ(openArchive(builtinArchive, builtinArchiveSize), 1);
    for (const Expected& e : expected) {
        int handle = openEntry(e.name);
        ASSERT_GE(handle, 0) << e.name;
        std::vector<uint8_t> onDisk = fileBytes(e.file);
        // Keeps a missing resource file apart from a content mismatch, since fileBytes returns
        // nothing for both a missing and an empty file.
        EXPECT_FALSE(onDisk.empty()) << e.file;
        EXPECT_EQ(readWhole(handle), onDisk) << e.name;
        closeEntry(handle);
    }
    int player2 = openEntry("player2.bin");
    EXPECT_EQ(seekEntry(player2, 0, kSeekFromEnd), 4);
    int font = openEntry("chargen.bin");
    EXPECT_EQ(seekEntry(font, 0, kSeekFromEnd), 4096);
    int palette = openEntry("palette.bin");
    EXPECT_EQ(seekEntry(palette, 0, kSeekFromEnd), 768);
}

}  // namespace
