// SPDX-License-Identifier: GPL-2.0-or-later
// The text sources of the font and the palette, and the files the build made from them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_source.h"
#include "palette_source.h"

namespace {

// Runs the font and palette parsers on small hand-written sources, then holds the build's binary
// resources against what the same parsers make of the data files. Paths go through the two
// whole-file readers, which give an empty result when a file cannot be opened, so a missing
// resource shows up as a failed size or content comparison. The parsers return 1 on success and 0
// on refusal; their output buffers start uninitialised here, so the success checks come before the
// bytes are read.
std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks neither the glyph number nor the row widths, so the malformed cases can be built with it
// too. Each result ends in a newline, which lets two of them be joined into one source.
std::string glyphText(int glyph, const char* rows[16]) {
    std::string text = "glyph " + std::to_string(glyph) + "\n";
    for (int i = 0; i < 16; ++i) text += std::string(rows[i]) + "\n";
    return text;
}

// Rows 1 to 8 move a single pixel from left to right, so each bit is tested alone. The last row is
// not blank, which shows that all sixteen rows are read.
const char* kSample[16] = {"........", "#.......", ".#......", "..#.....", "...#....", "....#...",
                           ".....#..", "......#.", ".......#", "########", "#.#.#.#.", "........",
                           "........", "........", "........", "##....##"};

TEST(FontSource, RowsBecomeBytesWithTheLeftPixelInBitSeven) {
    uint8_t font[kFontSourceBytes];
    std::string error;
    ASSERT_EQ(parseFontSource("# a comment\n\n" + glyphText(65, kSample), font, error), 1) << error;
    // Row 1, "#.......", is 0x80 and row 8, ".......#", is 0x01. The last row, "##....##", is 0x80
    // + 0x40 + 0x02 + 0x01 = 0xC3.
    const uint8_t expected[16] = {0, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02,
                                  0x01, 0xFF, 0xAA, 0, 0, 0, 0, 0xC3};
    for (int row = 0; row < 16; ++row) EXPECT_EQ(font[65 * 16 + row], expected[row]) << row;
    // Glyph 65 takes bytes 1040 to 1055. The zeros elsewhere must come from the parser, as the
    // buffer was never cleared.
    for (int i = 0; i < kFontSourceBytes; ++i) {
        if (i / 16 != 65) {
            ASSERT_EQ(font[i], 0) << "glyph " << i / 16 << " not listed, so blank";
        }
    }
}

TEST(FontSource, MalformedSourcesAreRefused) {
    // Only the second row is wrong here and in the next table, so nothing else can cause the
    // refusal.
    const char* shortRows[16] = {"........", "#......", ".#......", "..#.....", "...#....", "....#...",
                                 ".....#..", "......#.", ".......#", "########", "#.#.#.#.", "........",
                                 "........", "........", "........", "........"};
    const char* oddPixel[16] = {"........", "#..x....", ".#......", "..#.....", "...#....", "....#...",
                                ".....#..", "......#.", ".......#", "########", "#.#.#.#.", "........",
                                "........", "........", "........", "........"};
    struct Case {
        const char* what;
        std::string text;
    };
    // The sample rows are accepted for glyph 65 above, so with glyphs 256, -1, 0, 32 and 160 it is
    // the number that gets them refused.
    const Case cases[] = {
        {"row of 7 pixels", glyphText(65, shortRows)},
        {"stray character", glyphText(65, oddPixel)},
        {"glyph 256", glyphText(256, kSample)},
        {"glyph -1", glyphText(-1, kSample)},
        {"drawn twice", glyphText(65, kSample) + glyphText(65, kSample)},
        {"too few rows", "glyph 66\n........\n"},
        {"pixels in glyph 0", glyphText(0, kSample)},
        {"pixels in the space", glyphText(32, kSample)},
        {"pixels in glyph 160", glyphText(160, kSample)},
        {"no glyph line", "........\n"},
    };
    for (const Case& c : cases) {
        uint8_t font[kFontSourceBytes];
        std::string error;
        EXPECT_EQ(parseFontSource(c.text, font, error), 0) << c.what;
        // A refusal must also say where in the source it happened.
        EXPECT_NE(error.find("line "), std::string::npos) << c.what;
    }
}

TEST(FontSource, TheConsoleFontDrawsEveryPrintableCharacter) {
    uint8_t font[kFontSourceBytes];
    std::string error;
    ASSERT_EQ(parseFontSource(textOf(TESSDUO_SOURCE_DIR "/data/font.txt"), font, error), 1) << error;
    // Counts the pixels set in a glyph's sixteen bytes, so 0 means blank.
    auto setPixels = [&](int glyph) {
        int count = 0;
        for (int row = 0; row < 16; ++row)
            for (int bit = 0; bit < 8; ++bit) count += (font[glyph * 16 + row] >> bit) & 1;
        return count;
    };
    for (int glyph = 0; glyph <= 32; ++glyph) EXPECT_EQ(setPixels(glyph), 0) << glyph;
    EXPECT_EQ(setPixels(160), 0);
    // At least three pixels are wanted, so a stray dot or two does not pass for a drawn character.
    for (int glyph = 33; glyph <= 126; ++glyph) EXPECT_GT(setPixels(glyph), 2) << char(glyph);
    // Distinct shapes, so no two characters read alike.
    for (int a = 33; a <= 126; ++a)
        for (int b = a + 1; b <= 126; ++b)
            EXPECT_NE(std::string(font + a * 16, font + a * 16 + 16), std::string(font + b * 16, font + b * 16 + 16))
                << char(a) << " and " << char(b);
    // The build's CHARGEN.BIN is this font.
    EXPECT_EQ(bytesOf(TESSDUO_RESOURCES_DIR "/CHARGEN.BIN"), std::vector<uint8_t>(font, font + kFontSourceBytes));
}

TEST(PaletteSource, ConsoleColoursAsGivenAndTheRestFilledIn) {
    // Red, green and blue in steps of 21, from 0 to 63. Entry 6 has green 21 rather than 42, which
    // makes it brown instead of dark yellow.
    const uint8_t console[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    std::vector<uint8_t> built = bytesOf(TESSDUO_RESOURCES_DIR "/PALETTE.BIN");
    // 256 entries of three bytes. This has to stop the test on a short file, because the loops
    // below index without a check.
    ASSERT_EQ(built.size(), 768u);
    for (int entry = 0; entry < 16; ++entry)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(built[entry * 3 + k], console[entry][k]) << entry << "/" << k;
    for (int i = 0; i < 768; ++i) EXPECT_LE(built[i], 63) << "6-bit intensities only";

    uint8_t parsed[kPaletteSourceBytes];
    std::string error;
    ASSERT_EQ(parsePaletteSource(textOf(TESSDUO_SOURCE_DIR "/data/palette.txt"), parsed, error), 1) << error;
    // Compares all 768 bytes, so the entries after the first sixteen, which the table above does
    // not cover, are checked too.
    EXPECT_EQ(built, std::vector<uint8_t>(parsed, parsed + kPaletteSourceBytes));
}

TEST(PaletteSource, MalformedSourcesAreRefused) {
    // Every entry but the given one, which each case then writes in its own way.
    auto allBut = [](int skipped) {
        std::string text;
        for (int i = 0; i < 16; ++i)
            if (i != skipped) text += std::to_string(i) + " 1 2 3\n";
        return text;
    };
    // No entry has the number -1, so nothing is skipped and all sixteen lines are present.
    const std::string all = allBut(-1);
    struct Case {
        const char* what;
        std::string text;
    };
    // A case that adds a line starts from the full set, and one that alters a line leaves that
    // entry out first. Otherwise a duplicate or a missing entry could be the reason for the
    // refusal.
    const Case cases[] = {
        {"entry missing", "0 0 0 0\n"},
        {"entry 16", all + "16 0 0 0\n"},
        {"entry twice", all + "3 0 0 0\n"},
        {"intensity 64", allBut(0) + "0 64 0 0\n"},
        {"negative", allBut(0) + "0 -1 0 0\n"},
        {"three numbers", allBut(4) + "4 1 2\n"},
        {"words", allBut(4) + "4 one two three\n"},
        {"extra field", allBut(4) + "4 1 2 3 4\n"},
        {"number with trailing letters", allBut(4) + "4 1 2 3x\n"},
    };
    for (const Case& c : cases) {
        uint8_t palette[kPaletteSourceBytes];
        std::string error;
        EXPECT_EQ(parsePaletteSource(c.text, palette, error), 0) << c.what;
    }
    // The unaltered set must be accepted, which proves that the refusals above come from the
    // changed line.
    uint8_t palette[kPaletteSourceBytes];
    std::string error;
    EXPECT_EQ(parsePaletteSource(all, palette, error), 1) << error;
}

}  // namespace
