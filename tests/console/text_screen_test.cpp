// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing operations on the cell grid, and the pixels a flush renders from them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "console/video.h"
#include "console_fixture.h"

namespace {

// Draws into the global cell grid and checks which cells changed, then flushes the grid and checks
// the pixels that come out. Most drawing tests first cover the grid with a known pattern and
// afterwards count the cells that still carry it, so a write outside the intended area fails as
// surely as a missing one. The flush tests set cells, call flushScreen, and only then read the
// picture, comparing it with glyph bytes loaded separately from the font entry.
const ScreenCell& cell(int x, int y) { return textScreen.cells[y * kScreenColumns + x]; }

// Fills the screen with '.' in colour 3, so untouched cells stand out.
void dotScreen() {
    // The fill writes spaces as well as the colour, so it has to come before the dots are set.
    for (int y = 0; y < kScreenRows; ++y) fillCells(0, y, 3, kScreenColumns);
    for (ScreenCell& c : textScreen.cells) c.character = '.';
}

int untouchedCells() {
    int count = 0;
    // Character and colour must both match, so a highlight that changes just the colour also
    // counts as a touch. A test that draws '.' in colour 3 would go unnoticed.
    for (const ScreenCell& c : textScreen.cells) count += c.character == '.' && c.colour == 3;
    return count;
}

using TextScreenTest = ConsoleTest;

TEST_F(TextScreenTest, StartsClearedToSpacesInLightGrey) {
    for (const ScreenCell& c : textScreen.cells) {
        ASSERT_EQ(c.character, ' ');
        ASSERT_EQ(c.colour, kColourCleared);
    }
    EXPECT_EQ(videoWidth(), kPictureWidth);
    EXPECT_EQ(videoHeight(), kPictureHeight);
}

TEST_F(TextScreenTest, PrintCentredCentresOnTheFirstEightyColumns) {
    struct Case {
        const char* text;
        int column;
    };
    // The column is (80 - length) / 2 rounded down: 18 characters give 31, one gives 79 / 2 = 39,
    // and a full 80 give 0.
    const Case cases[] = {
        {"Sound init failed.", 31},
        {"Check that soundcard drivers are installed.", 18},   // 43 characters: 37 / 2
        {"", 40},
        {"x", 39},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 0},
    };
    for (const Case& c : cases) {
        dotScreen();
        printCentred(11, 15, c.text);
        std::string text = c.text;
        EXPECT_EQ(cellText(c.column, 11, int(text.size())), text) << c.text;
        // At column 0 the index to the left would be the last cell of the row above.
        if (c.column > 0) {
            EXPECT_EQ(cell(c.column - 1, 11).character, '.') << c.text;
        }
        EXPECT_EQ(cell(c.column + int(text.size()), 11).character, '.') << c.text;
        for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(cell(c.column + int(i), 11).colour, 15);
        EXPECT_EQ(untouchedCells(), kScreenCells - int(text.size())) << c.text;
    }
}

TEST_F(TextScreenTest, PrintTextRunsOnIntoTheNextRowAndStopsAtTheGrid) {
    dotScreen();
    // Rows have 102 columns, so A to D fill columns 98 to 101 and E and F go to columns 0 and 1 of
    // the next row.
    printText(98, 3, 14, "ABCDEF");
    EXPECT_EQ(cellText(98, 3, 4), "ABCD");
    EXPECT_EQ(cellText(0, 4, 3), "EF.");
    EXPECT_EQ(cell(0, 4).colour, 14);

    dotScreen();
    // Y lands in the very last cell of the grid and Z is dropped.
    printText(99, 27, 14, "WXYZ");
    EXPECT_EQ(cellText(99, 27, 3), "WXY");
    EXPECT_EQ(untouchedCells(), kScreenCells - 3) << "nothing written past the last cell";

    dotScreen();
    // A start left of the grid clips the text rather than shifting it: a, b and c are lost, and d
    // lands in column 0.
    printText(-3, 0, 14, "abcdef");
    EXPECT_EQ(cellText(0, 0, 4), "def.");
    EXPECT_EQ(untouchedCells(), kScreenCells - 3);

    // Characters are glyph numbers from an unsigned byte.
    printText(0, 1, 7, "\xA0\xFF");
    // Where char is signed, this byte is -96, and without going through an unsigned byte it would
    // not compare equal to 0xA0.
    EXPECT_EQ(cell(0, 1).character, 0xA0);
    EXPECT_EQ(cell(1, 1).character, 0xFF);
}

TEST_F(TextScreenTest, RowsOutsideTheGridChangeNothing) {
    dotScreen();
    // The rows directly before and after the grid, and two far away.
    for (int row : {-1, 28, 1000, -1000}) {
        printText(0, row, 15, "text");
        printCentred(row, 15, "text");
        clearCells(0, row, 10);
        fillCells(0, row, 5, 10);
        highlightCells(0, row, 2, 10);
        drawBox(0, row, 15, 10, 1);
    }
    EXPECT_EQ(untouchedCells(), kScreenCells);
}

TEST_F(TextScreenTest, CellOperations) {
    dotScreen();
    printText(10, 5, 7, "abcde");
    highlightCells(10, 5, 1, 3);
    // 31 is 0x1F: background 1 in the upper bits and foreground 15 in the low four, in place of
    // the old 7.
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(cell(x, 5).colour, 31) << x;
    EXPECT_EQ(cellText(10, 5, 5), "abcde") << "highlighting keeps the characters";
    EXPECT_EQ(cell(13, 5).colour, 7);
    EXPECT_EQ(cell(9, 5).colour, 3);

    clearCells(20, 6, 4);
    // Cleared cells get colour 0, unlike clearScreen, which leaves 7.
    for (int x = 20; x < 24; ++x) EXPECT_EQ(cell(x, 6).colour, 0);
    EXPECT_EQ(cellText(19, 6, 6), ".    .");

    // Columns 100 and 101 take two of the five cells, and the other three are columns 0 to 2 of
    // row 8.
    fillCells(100, 7, 0x4E, 5);
    EXPECT_EQ(cellText(100, 7, 5), "     ");
    EXPECT_EQ(cell(2, 8).colour, 0x4E);
    EXPECT_EQ(cell(3, 8).character, '.');

    // Counted afresh, since the steps above have already changed cells. Zero and negative counts
    // must leave this number as it is.
    int before = untouchedCells();
    fillCells(0, 9, 5, 0);
    fillCells(0, 9, 5, -4);
    highlightCells(0, 9, 5, -1);
    EXPECT_EQ(untouchedCells(), before);

    fillCells(0, 0, 0x11, 1 << 30);
    EXPECT_EQ(untouchedCells(), 0) << "a huge count fills to the end of the grid and no further";
}

TEST_F(TextScreenTest, DrawBoxPutsEdgesOverSides) {
    dotScreen();
    // The arguments after the position are colour, width and height. Two edges of 5 and two sides
    // of 2 make the 14 changed cells; the inside keeps its dots.
    drawBox(2, 3, 11, 5, 4);
    const char* expected[] = {"..-----..", "..|...|..", "..|...|..", "..-----..", "........."};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(cellText(0, 3 + row, 9), expected[row]) << row;
    EXPECT_EQ(cell(2, 3).colour, 11);
    EXPECT_EQ(cell(6, 5).colour, 11);
    EXPECT_EQ(untouchedCells(), kScreenCells - 14);

    dotScreen();
    // With a height of 2 the box is just its two edges, 3 + 3 cells, and no sides.
    drawBox(0, 26, 15, 3, 2);
    EXPECT_EQ(cellText(0, 26, 4), "---.");
    EXPECT_EQ(cellText(0, 27, 4), "---.");
    EXPECT_EQ(untouchedCells(), kScreenCells - 6) << "a box reaching exactly row 27 is drawn";
}

TEST_F(TextScreenTest, DrawBoxPastTheLastRowDrawsNothing) {
    dotScreen();
    // A box that does not fit is left out whole, not clipped: from row 27 a height of 2 would need
    // row 28.
    drawBox(0, 27, 15, 10, 2);
    drawBox(0, 0, 15, 10, 29);
    drawBox(0, 20, 15, 10, 1 << 30);
    EXPECT_EQ(untouchedCells(), kScreenCells);
}

TEST_F(TextScreenTest, ClearScreenBlanksEveryCell) {
    dotScreen();
    printText(0, 0, 15, "text");
    clearScreen();
    for (const ScreenCell& c : textScreen.cells) {
        ASSERT_EQ(c.character, ' ');
        ASSERT_EQ(c.colour, 7);
    }
}

TEST_F(TextScreenTest, NothingIsDrawnOnceTheConsoleIsClosed) {
    // Closing also zeroes the grid. The cells below must hold 0 rather than a space, so even
    // clearScreen has to do nothing.
    closeConsole();
    EXPECT_EQ(textScreen.ready, 0);
    printText(0, 0, 15, "text");
    fillCells(0, 1, 15, 10);
    clearScreen();
    drawBox(0, 2, 15, 5, 5);
    for (const ScreenCell& c : textScreen.cells) {
        ASSERT_EQ(c.character, 0);
        ASSERT_EQ(c.colour, 0);
    }
    uint8_t* picture = videoPicture();
    ASSERT_NE(picture, nullptr);
    // A marker: zeroed cells have colour 0 for both foreground and background, so a flush that did
    // render would turn this pixel to 0.
    picture[0] = 99;
    flushScreen();
    EXPECT_EQ(picture[0], 99) << "a flush does nothing either";
}

// Flushed pixels, checked against the font as the archive holds it.
class FlushTest : public ConsoleTest {
protected:
    // A failed assertion here keeps the test body from running, so no test reads a font that is
    // missing or short.
    void SetUp() override {
        ConsoleTest::SetUp();
        int handle = openEntry("chargen.bin");
        ASSERT_GE(handle, 0);
        font.resize(kFontBytes);
        ASSERT_EQ(readEntry(handle, font.data(), kFontBytes), kFontBytes);
        closeEntry(handle);
    }
    // One byte per pixel, row after row. Cell (40, 9) starts at x = 320, y = 144.
    int pixel(int x, int y) const { return videoPicture()[y * kPictureWidth + x]; }
    // Sixteen bytes per glyph, with column 0 in bit 7.
    bool glyphBit(int glyph, int row, int column) const { return font[glyph * 16 + row] & (0x80 >> column); }
    std::vector<uint8_t> font;
};

TEST_F(FlushTest, ClearedScreenFlushesBlack) {
    // Filled with another value first, so the zeros below can come only from the flush.
    std::fill(videoPicture(), videoPicture() + kPictureWidth * kPictureHeight, 77);
    clearScreen();
    flushScreen();
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) ASSERT_EQ(videoPicture()[i], 0) << i;
}

TEST_F(FlushTest, GlyphPixelsTakeForegroundAndBackground) {
    struct Case {
        int colour, set, clear;
    };
    // The low four bits are the foreground and everything above them the background: 0x2A5 gives 5
    // and 0x2A, so a background may exceed 15.
    const Case cases[] = {{0x1F, 15, 1}, {0xF1, 1, 15}, {0x07, 7, 0}, {0x2A5, 5, 0x2A}};
    for (const Case& c : cases) {
        clearScreen();
        // Set directly in the grid, which keeps the drawing functions out of this test.
        textScreen.cells[9 * kScreenColumns + 40] = {'A', uint16_t(c.colour)};
        flushScreen();
        int setCount = 0;
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 8; ++column) {
                bool set = glyphBit('A', row, column);
                setCount += set;
                ASSERT_EQ(pixel(40 * 8 + column, 9 * 16 + row), set ? c.set : c.clear)
                    << "colour " << c.colour << " row " << row << " column " << column;
            }
        // A blank glyph would pass the loop without ever testing the foreground.
        EXPECT_GT(setCount, 10);
        EXPECT_EQ(pixel(40 * 8 - 1, 9 * 16), 0) << "the cell to the left stays black";
        EXPECT_EQ(pixel(41 * 8, 9 * 16 + 15), 0) << "the cell to the right stays black";
        EXPECT_EQ(pixel(40 * 8, 10 * 16), 0) << "the cell below stays black";
    }
}

// Every cell, glyph and colour at once, against the rendering rule pixel by pixel.
TEST_F(FlushTest, EveryCellRendersAtItsPlace) {
    // The fixed seed gives the same cells on every run, so a failure can be repeated.
    std::mt19937 random(2856);
    for (ScreenCell& c : textScreen.cells) c = {uint16_t(random() % 256), uint16_t(random() % 256)};
    flushScreen();
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) {
            const ScreenCell& screenCell = cell(c, r);
            for (int k = 0; k < 16; ++k) {
                int b = font[screenCell.character * 16 + k];
                for (int i = 0; i < 8; ++i) {
                    // Bit 7 is the leftmost pixel, so i = 0 shifts by 7.
                    int expected = (b >> (7 - i)) & 1 ? screenCell.colour & 15 : screenCell.colour >> 4;
                    ASSERT_EQ(pixel(c * 8 + i, r * 16 + k), expected) << "cell " << c << "," << r;
                }
            }
        }
}

}  // namespace
