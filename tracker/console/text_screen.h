// SPDX-License-Identifier: GPL-2.0-or-later
// The 102 x 28 grid of character cells every screen is drawn into, and its drawing
// operations. Drawing only changes cells; flushScreen renders them with the 8 x 16 font into
// the video picture and presents it. Before initConsole and after closeConsole every
// operation here does nothing.
#pragma once

#include <cstdint>
#include <string>

constexpr int kScreenColumns = 102;
constexpr int kScreenRows = 28;
constexpr int kScreenCells = kScreenColumns * kScreenRows;
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kFontGlyphs = 256;
constexpr int kFontBytes = kFontGlyphs * kGlyphHeight;

// Colour attributes: background x 16 + foreground, over palette entries 0..15.
constexpr int kColourCleared = 7;       // light grey on black
constexpr int kColourWhite = 15;        // white on black
constexpr int kColourTitleBar = 31;     // white on blue

struct ScreenCell {
    uint16_t character;   // glyph number 0..255
    uint16_t colour;      // bits 0..3 foreground, bits 4..7 background
};

struct TextScreen {
    ScreenCell cells[kScreenCells];   // row by row: cell (x, y) is cells[y * 102 + x]
    uint8_t ready;                    // 1 between initConsole and closeConsole
};

inline TextScreen textScreen;
inline uint8_t consoleFont[kFontBytes];   // glyph g is bytes g * 16 .. g * 16 + 15, bit 7 left

void printText(int x, int y, int colour, const char* text);
void printCentred(int y, int colour, const char* text);   // centred on the first 80 columns
void clearCells(int x, int y, int count);
void fillCells(int x, int y, int colour, int count);
void highlightCells(int x, int y, int background, int count);
void drawBox(int x, int y, int colour, int width, int height);
void clearScreen();

// Renders the cells into the video picture and presents it. Only the cells that changed
// since the last flush are rendered again, and nothing is presented when none did; a change
// of the font, the colours, the window size, a reopening or any other frame shown in
// between renders all of them again.
void flushScreen();
// The rendering half of flushScreen alone, into a picture of 816 x 448 bytes.
void renderCells(uint8_t* picture);

// The characters of count cells from (x, y) as text (the low 8 bits of each glyph number);
// cells outside the grid are left out. For readers of the screen such as tests.
std::string cellText(int x, int y, int count);
