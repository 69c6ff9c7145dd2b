// SPDX-License-Identifier: GPL-2.0-or-later
// The SID, PRG and BIN files byte for byte: the cleared song packed for Gamemusic and for
// Standard with a small image, the PSID header fields for PAL and NTSC and for speed
// multipliers, the timing code, and the second chip in the header.
#include <gtest/gtest.h>

#include <cstring>

#include "packer/packed_file.h"
#include "packer/relocator.h"
#include "packer_test_support.h"
#include "support/temp_folder.h"

namespace {

// Packs a cleared song with three texts filled in, builds the output file in memory and compares
// it with a byte string put together from the helpers at the top. SetUp leaves the packed song in
// packed; packGamemusic or packStandard then puts an image in front and resolves the pointers, and
// file() turns the result into SID, PRG or BIN bytes. That order matters, because the song areas
// are placed behind the image. The last two tests check the second-chip byte on its own and the
// write to disk.
Bytes be16(int value) { return {uint8_t(value >> 8), uint8_t(value)}; }
Bytes le16(int value) { return {uint8_t(value), uint8_t(value >> 8)}; }

// The rest of the field stays zero. The text must fit into kSongNameBytes, as memcpy takes its
// whole length.
Bytes textField(const char* text) {
    Bytes field(kSongNameBytes, 0);
    std::memcpy(field.data(), text, std::strlen(text));
    return field;
}

// Entry jumps, an init whose only marker is the tempo counter, tables, author field and the
// end byte right where the code would start.
Bytes smallImage() {
    // As 6502 code: JMP $1006, JMP $1040, the marker FF 00, seven NOPs and an RTS at offset 15.
    // With 32 author bytes from offset 32 and the end byte at 64, the image is 65 bytes long, the
    // number the Standard tests work with.
    Bytes image = {0x4C, 0x06, 0x10, 0x4C, 0x40, 0x10, 0xFF, 0x00,
                   0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x60};
    image.resize(kAuthorOffset, 0x11);
    image.resize(kCodeResumeOffset, 0x00);
    image.push_back(0x00);
    return image;
}

class PackedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPackerTest();
        std::strcpy(song.name, "Tune");
        std::strcpy(song.author, "Composer");
        std::strcpy(song.copyright, "2026 Somebody");
        packed = allocatePackedSong();
        const char* message = nullptr;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-packed song.
        ASSERT_EQ(packSongData(*packed, &message), 1);
    }

    // The song owns the new buffer and frees the one before. imageSize has to change with it,
    // since the song areas start behind the image.
    void install(const Bytes& image) {
        packed->image.reset(new uint8_t[image.size()]);
        std::memcpy(packed->image.get(), image.data(), image.size());
        packed->imageSize = int(image.size());
    }

    // Laid out from address 0, the pointers are offsets into the data, so the same bytes are
    // expected at $1000, $1400 and $3000. The header is reserved as zeros first, to take up its
    // room in the layout, and filled in last.
    void packGamemusic() {
        install(Bytes(kGamemusicHeaderBytes, 0));
        resolvePointers(*packed, layoutPackedSong(*packed, 0));
        writeGamemusicHeader(*packed);
    }

    // Here the pointers are absolute: with start $1000 the areas begin at $1000 + 65 = $1041. The
    // relocator gets the same layout that the pointers were resolved with, so code and data agree.
    void packStandard(uint16_t start, int multiplier) {
        install(smallImage());
        const PackedLayout layout = layoutPackedSong(*packed, start);
        resolvePointers(*packed, layout);
        const RelocationTargets t{layout, packed->subtunes, packed->patterns, start,
                                  kDefaultSid1Address, kDefaultSid2Address, multiplier, 2, 0x0F00,
                                  packed->author};
        const char* message = nullptr;
        ASSERT_EQ(relocatePlayroutine(packed->image.get(), packed->imageSize, kPlayroutineStandard, t, &message), 1);
    }

    // info holds format, start address, multiplier, NTSC flag, chip model and second SID address,
    // in that order. Some tests build several files from one packed song, so building must leave
    // the song as it was.
    Bytes file(const PackedFileInfo& info) const {
        ByteWriter out;
        buildPackedFile(out, *packed, info);
        return out.bytes;
    }

    std::unique_ptr<PackedSong> packed;
};

TEST_F(PackedFileTest, TheClearedSongsAreasAreTheHandWorkedOnes) {
    packGamemusic();
    const Bytes data = clearedGamemusicData();
    EXPECT_EQ(clearedSongAreas(kGamemusicHeaderBytes), Bytes(data.begin() + 4, data.end()));
}

TEST_F(PackedFileTest, GamemusicPrgLoadsAtTheStartAddressWithPointersFromTheHeader) {
    packGamemusic();
    EXPECT_EQ(file({kFormatPrg, 0x1400, 1, 0, 0, 0xD500}), le16(0x1400) + clearedGamemusicData());
}

TEST_F(PackedFileTest, GamemusicBinIsTheDataAlone) {
    packGamemusic();
    EXPECT_EQ(file({kFormatBin, 0x1400, 1, 0, 0, 0xD500}), clearedGamemusicData());
}

// The 124-byte header for the cleared song with this song's texts.
Bytes header(int version, int init, int play, uint32_t speed, int flags, uint8_t secondSid) {
    // A load address field of 0 means in a PSID file that the data begins with its own load
    // address, so callers append it with le16. The speed is written in two halves because be16
    // keeps 16 bits. 22 bytes, three texts of 32 and 6 more bytes make 124, or 0x7C.
    return Bytes{'P', 'S', 'I', 'D'} + be16(version) + be16(0x7C) + be16(0) + be16(init) + be16(play) +
           be16(1) + be16(1) + be16(int(speed >> 16)) + be16(int(speed & 0xFFFF)) + textField("Tune") +
           textField("Composer") + textField("2026 Somebody") + be16(flags) + Bytes{0, 0, secondSid, 0};
}

TEST_F(PackedFileTest, GamemusicSid) {
    packGamemusic();
    EXPECT_EQ(file({kFormatSid, 0x1000, 1, 0, 0, 0xD500}),
              header(3, 0x1000, 0x1003, 0, 0x0050, 0x50) + le16(0x1000) + clearedGamemusicData());
}

TEST_F(PackedFileTest, StandardSidAtDoubleSpeedLeadsWithTheTimingCode) {
    packStandard(0x1000, 2);
    // The jumps stay as they were, since the image was already written for $1000; the marker FF 00
    // has become A9 06, LDA #$06.
    Bytes image = {0x4C, 0x06, 0x10, 0x4C, 0x40, 0x10, 0xA9, 0x06,
                   0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x60};
    image.resize(kAuthorOffset, 0x11);
    const Bytes author = Bytes{'C', 'o', 'm', 'p', 'o', 's', 'e', 'r'} + Bytes(24, ' ');
    image = image + author + Bytes{0x00};
    // LDX #$63, STX $DC04, LDX #$26, STX $DC05: CIA 1 timer A gets $2663 = 9827, about half of the
    // 19656 cycles of a PAL frame.
    const Bytes timing = {0xA2, 0x63, 0x8E, 0x04, 0xDC, 0xA2, 0x26, 0x8E, 0x05, 0xDC};   // 9827
    // The ten timing bytes move load and init down to $1000 - 10 = $0FF6, and the code runs on
    // from there into the init jump. Play stays at $1003.
    EXPECT_EQ(file({kFormatSid, 0x1000, 2, 0, 0, 0xD500}),
              header(3, 0x0FF6, 0x1003, 0xFFFFFFFF, 0x0050, 0x50) + le16(0x0FF6) + timing + image +
                  clearedSongAreas(0x1000 + 65));
}

TEST_F(PackedFileTest, StandardPrgAndBinCarryNoTimingCode) {
    packStandard(0x2000, 4);
    const Bytes prg = file({kFormatPrg, 0x2000, 4, 0, 0, 0xD500});
    const Bytes bin = file({kFormatBin, 0x2000, 4, 0, 0, 0xD500});
    ASSERT_EQ(prg.size(), 2 + 65 + clearedSongAreas(0).size());
    EXPECT_EQ(Bytes(prg.begin(), prg.begin() + 2), le16(0x2000));
    EXPECT_EQ(Bytes(prg.begin() + 2, prg.end()), bin);
    // Both jump targets have moved from $10xx to $20xx with the start address, and the tempo byte
    // is $0A at x4 where it was $06 at x2.
    EXPECT_EQ(Bytes(bin.begin(), bin.begin() + 8), (Bytes{0x4C, 0x06, 0x20, 0x4C, 0x40, 0x20, 0xA9, 0x0A}));
    EXPECT_EQ(Bytes(bin.begin() + 65, bin.end()), clearedSongAreas(0x2000 + 65));
}

struct HeaderCase {
    int ntsc, multiplier, sidModel, sid2;
    int version;
    uint32_t speed;
    int flags;
    uint8_t secondSid;
    Bytes timing;
};

TEST_F(PackedFileTest, HeaderFieldsForTimingAndChips) {
    packGamemusic();
    const uint16_t s = 0x3000;
    // NTSC sets the speed bits even at x1, where no timing code is written. A second SID at $D400
    // is no second chip: version 2, no model bits and a zero address byte.
    const HeaderCase cases[] = {
        {0, 1, 0, 0xD500, 3, 0, 0x0050, 0x50, {}},
        {0, 2, 0, 0xD500, 3, 0xFFFFFFFF, 0x0050, 0x50, {0xA2, 0x63, 0x8E, 0x04, 0xDC, 0xA2, 0x26, 0x8E, 0x05, 0xDC}},
        {1, 1, 0, 0xD500, 3, 0xFFFFFFFF, 0x0058, 0x50, {}},
        {1, 3, 0, 0xD500, 3, 0xFFFFFFFF, 0x0058, 0x50, {0xA2, 0x31, 0x8E, 0x04, 0xDC, 0xA2, 0x16, 0x8E, 0x05, 0xDC}},
        {0, 32, 0, 0xD500, 3, 0xFFFFFFFF, 0x0050, 0x50, {0xA2, 0x66, 0x8E, 0x04, 0xDC, 0xA2, 0x02, 0x8E, 0x05, 0xDC}},
        {0, 1, 0, 0xD400, 2, 0, 0x0000, 0x00, {}},
        {1, 1, 0, 0xD400, 2, 0xFFFFFFFF, 0x0008, 0x00, {}},
        {1, 1, 1, 0xD400, 2, 0xFFFFFFFF, 0x0008, 0x00, {}},
        {0, 1, 1, 0xDE00, 3, 0, 0x00A0, 0xE0, {}},
        {1, 1, 1, 0xD420, 3, 0xFFFFFFFF, 0x00A8, 0x42, {}},
    };
    for (const HeaderCase& c : cases) {
        // With timing code the file loads at $3000 - 10 = $2FF6, while play stays at s + 3.
        const int load = c.timing.empty() ? s : s - kTimingCodeBytes;
        const Bytes expected = header(c.version, load, s + 3, c.speed, c.flags, c.secondSid) + le16(load) +
                               c.timing + clearedGamemusicData();
        EXPECT_EQ(file({kFormatSid, s, c.multiplier, c.ntsc, c.sidModel, c.sid2}), expected)
            << "ntsc " << c.ntsc << " x" << c.multiplier << " model " << c.sidModel << " sid2 " << std::hex << c.sid2;
    }
}

// Three packed subtunes: the header names three songs and still starts at the first.
TEST_F(PackedFileTest, TheHeaderCountsThePackedSubtunes) {
    for (int s = 1; s <= 2; ++s)
        for (int c = 0; c < kChannels; ++c) {
            uint8_t* bytes = song.orderlists[s][c].bytes;
            bytes[0] = uint8_t(c);
            bytes[1] = kOrderEndMark;
            bytes[2] = 0;
        }
    // SetUp packed the song before these orderlists were written, so it has to be packed again.
    packed = allocatePackedSong();
    const char* message = nullptr;
    ASSERT_EQ(packSongData(*packed, &message), 1);
    packGamemusic();
    const Bytes sid = file({kFormatSid, 0x1000, 1, 0, 0, 0xD500});
    ASSERT_GT(sid.size(), size_t(kPsidHeaderBytes + 2 + 4));
    EXPECT_EQ(Bytes(sid.begin() + 0x0E, sid.begin() + 0x12), (Bytes{0x00, 0x03, 0x00, 0x01}));
    // The header's third byte, 6 x 3 songtable entries per half.
    EXPECT_EQ(sid[kPsidHeaderBytes + 2 + 2], 18);
}

// The byte is the middle two hex digits of the address, $D420 giving 0x42. The last digit must be
// 0 and the one before it even, within $D420-$D7E0 or $DE00-$DFE0; anything else gives 0, which
// names no second chip.
TEST(PsidSecondSidTest, OnlyAddressesTheVersion3FieldCanName) {
    const struct {
        int address;
        uint8_t byte;
    } cases[] = {
        {0xD500, 0x50}, {0xD420, 0x42}, {0xD7E0, 0x7E}, {0xDE00, 0xE0}, {0xDFE0, 0xFE},
        {0xD400, 0x00}, {0xD410, 0x00}, {0xD7F0, 0x00}, {0xD800, 0x00}, {0xDFF0, 0x00},
        {0xD510, 0x00}, {0xD501, 0x00}, {0xC500, 0x00}, {0x1D500, 0x00}, {0xD5E0, 0x5E},
    };
    for (const auto& c : cases)
        EXPECT_EQ(psidSecondSidByte(c.address), c.byte) << std::hex << c.address;
}

TEST_F(PackedFileTest, WritingGoesToTheNamedFileOrNowhere) {
    packGamemusic();
    TempDir dir;
    const PackedFileInfo info{kFormatPrg, 0x1000, 1, 0, 0, 0xD500};
    EXPECT_EQ(writePackedFile(dir.file("tune.prg").c_str(), *packed, info), 1);
    EXPECT_EQ(readWholeFile(dir.file("tune.prg")), le16(0x1000) + clearedGamemusicData());
    // The folder does not exist, so the write reports 0 and leaves nothing beside the first file.
    EXPECT_EQ(writePackedFile(dir.file("missing/tune.prg").c_str(), *packed, info), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tune.prg"});
}

}  // namespace
