// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/text_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/video.h"

namespace {

constexpr int kCentreColumns = 80;
constexpr uint16_t kSpace = ' ';
constexpr uint16_t kBoxSide = '|';
constexpr uint16_t kBoxEdge = '-';

bool rowOnScreen(int y) { return y >= 0 && y < kScreenRows; }

// Runs fn on count cells from (x, y) onwards. Cells run on from row to row; anything before
// the first or past the last cell of the grid is dropped.
template <typename Fn>
void forCells(long x, long y, long count, Fn fn) {
    long start = y * kScreenColumns + x;
    long first = start < 0 ? -start : 0;
    long last = count < kScreenCells - start ? count : kScreenCells - start;
    for (long i = first; i < last; ++i) fn(textScreen.cells[start + i], int(i));
}

void putCell(long x, long y, uint16_t character, uint16_t colour) {
    forCells(x, y, 1, [&](ScreenCell& cell, int) { cell = {character, colour}; });
}

// Each glyph byte expanded to eight mask bytes (0xFF where the pixel is set), leftmost first,
// so a glyph row becomes one 64-bit blend of foreground and background.
struct GlyphMasks {
    uint64_t mask[256];
    constexpr GlyphMasks() : mask() {
        for (int b = 0; b < 256; ++b) {
            uint64_t m = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (0x80 >> i)) m |= uint64_t(0xFF) << (i * 8);
            mask[b] = m;
        }
    }
};
constexpr GlyphMasks kGlyphMasks;

// The same for 32-bit pixels: eight masks of 0xFFFFFFFF or 0 per glyph byte.
struct PixelMasks {
    uint32_t mask[256][8];
    constexpr PixelMasks() : mask() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) mask[b][i] = (b & (0x80 >> i)) ? 0xFFFFFFFFu : 0;
    }
};
constexpr PixelMasks kPixelMasks;

// A rectangle of cells: columns [left, right), rows [top, bottom).
struct CellRect {
    int left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
};
constexpr CellRect kAllCells = {0, 0, kScreenColumns, kScreenRows};

// The cells of the rectangle straight into 32-bit pixels through the colour table: what
// converting the rendered picture pixel by pixel gives, without a lookup per pixel. pixels
// is the rectangle's top left pixel.
void renderCellPixels(uint32_t* pixels, int pitch, const uint32_t* colours, CellRect rect) {
    for (int row = rect.top; row < rect.bottom; ++row) {
        const ScreenCell* cells = &textScreen.cells[row * kScreenColumns];
        uint32_t* rowPixels = pixels + size_t(row - rect.top) * kGlyphHeight * pitch;
        for (int column = rect.left; column < rect.right; ++column) {
            const uint8_t* glyph = &consoleFont[(cells[column].character & 0xFF) * kGlyphHeight];
            uint32_t foreground = colours[cells[column].colour & 15];
            uint32_t background = colours[(cells[column].colour >> 4) & 0xFF];
            uint32_t* cellPixels = rowPixels + (column - rect.left) * kGlyphWidth;
            for (int k = 0; k < kGlyphHeight; ++k) {
                const uint32_t* mask = kPixelMasks.mask[glyph[k]];
                uint32_t* out = cellPixels + size_t(k) * pitch;
                for (int i = 0; i < kGlyphWidth; ++i) out[i] = (foreground & mask[i]) | (background & ~mask[i]);
            }
        }
    }
}
constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

static_assert(std::endian::native == std::endian::little, "pixel masks assume little-endian");

// What the window shows since the last presented flush. Only the cells that changed since
// are rendered and converted again, and a flush with none is not presented at all:
// converting and presenting the whole screen ten times a second is most of what an idle
// tracker would cost.
struct ShownScreen {
    bool valid = false;
    unsigned generation = 0;
    uint64_t frame = 0;   // framesShown() after it: any other frame shown since replaced it
    int outputWidth = 0;
    int outputHeight = 0;
    ScreenCell cells[kScreenCells];
    uint8_t font[kFontBytes];
    uint32_t colours[kPaletteEntries];
};
ShownScreen shown;

bool sameCell(const ScreenCell& a, const ScreenCell& b) { return a.character == b.character && a.colour == b.colour; }

// The cells to render again: none when the window shows them already, all of them when
// anything but cells changed.
CellRect changedCells(const uint32_t* colours) {
    int outputWidth = 0;
    int outputHeight = 0;
    videoOutputSize(&outputWidth, &outputHeight);
    if (!shown.valid || shown.generation != videoGeneration() || shown.frame != framesShown() ||
        shown.outputWidth != outputWidth || shown.outputHeight != outputHeight ||
        std::memcmp(shown.font, consoleFont, sizeof shown.font) != 0 ||
        std::memcmp(shown.colours, colours, sizeof shown.colours) != 0)
        return kAllCells;
    CellRect rect = {kScreenColumns, kScreenRows, 0, 0};
    for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column) {
            const int i = row * kScreenColumns + column;
            if (sameCell(shown.cells[i], textScreen.cells[i])) continue;
            rect = {std::min(rect.left, column), std::min(rect.top, row), std::max(rect.right, column + 1),
                    std::max(rect.bottom, row + 1)};
        }
    return rect;
}

void rememberShown(const uint32_t* colours) {
    shown.valid = true;
    shown.generation = videoGeneration();
    shown.frame = framesShown();
    videoOutputSize(&shown.outputWidth, &shown.outputHeight);
    std::memcpy(shown.cells, textScreen.cells, sizeof shown.cells);
    std::memcpy(shown.font, consoleFont, sizeof shown.font);
    std::memcpy(shown.colours, colours, sizeof shown.colours);
}

void renderCellRect(uint8_t* picture, CellRect rect) {
    for (int row = rect.top; row < rect.bottom; ++row) {
        const ScreenCell* cells = &textScreen.cells[row * kScreenColumns];
        uint8_t* rowPixels = picture + row * kGlyphHeight * kPictureWidth;
        for (int column = rect.left; column < rect.right; ++column) {
            const uint8_t* glyph = &consoleFont[(cells[column].character & 0xFF) * kGlyphHeight];
            uint64_t foreground = (cells[column].colour & 15) * kEveryByte;
            uint64_t background = ((cells[column].colour >> 4) & 0xFF) * kEveryByte;
            uint8_t* pixels = rowPixels + column * kGlyphWidth;
            for (int k = 0; k < kGlyphHeight; ++k) {
                uint64_t mask = kGlyphMasks.mask[glyph[k]];
                uint64_t eight = (foreground & mask) | (background & ~mask);
                std::memcpy(pixels + k * kPictureWidth, &eight, sizeof eight);
            }
        }
    }
}

}  // namespace

void printText(int x, int y, int colour, const char* text) {
    if (!textScreen.ready || !rowOnScreen(y) || !text) return;
    forCells(x, y, long(std::strlen(text)), [&](ScreenCell& cell, int i) {
        cell = {uint16_t(static_cast<unsigned char>(text[i])), uint16_t(colour)};
    });
}

void printCentred(int y, int colour, const char* text) {
    if (!text) return;
    long offset = kCentreColumns - long(std::strlen(text));
    printText(int(offset >= 0 ? offset / 2 : (offset - 1) / 2), y, colour, text);
}

void clearCells(int x, int y, int count) { fillCells(x, y, 0, count); }

void fillCells(int x, int y, int colour, int count) {
    if (!textScreen.ready || !rowOnScreen(y)) return;
    forCells(x, y, count, [&](ScreenCell& cell, int) { cell = {kSpace, uint16_t(colour)}; });
}

void highlightCells(int x, int y, int background, int count) {
    if (!textScreen.ready || !rowOnScreen(y)) return;
    uint16_t colour = uint16_t(background * 16 + kColourWhite);
    forCells(x, y, count, [&](ScreenCell& cell, int) { cell.colour = colour; });
}

// The sides first, then the top and bottom edges over them, so the corners end up as '-'.
void drawBox(int x, int y, int colour, int width, int height) {
    if (!textScreen.ready || !rowOnScreen(y) || long(y) + height > kScreenRows) return;
    long right = long(x) + width - 1;
    long bottom = long(y) + height - 1;
    for (long row = y; row <= bottom; ++row) {
        putCell(x, row, kBoxSide, uint16_t(colour));
        putCell(right, row, kBoxSide, uint16_t(colour));
    }
    for (long row : {long(y), bottom})
        forCells(x, row, long(width), [&](ScreenCell& cell, int) { cell = {kBoxEdge, uint16_t(colour)}; });
}

void clearScreen() {
    if (!textScreen.ready) return;
    for (ScreenCell& cell : textScreen.cells) cell = {kSpace, kColourCleared};
}

void renderCells(uint8_t* picture) { renderCellRect(picture, kAllCells); }

void flushScreen() {
    if (!textScreen.ready) return;
    uint8_t* picture = videoPicture();
    if (!picture || videoWidth() != kPictureWidth || videoHeight() != kPictureHeight) {
        presentFrame();
        return;
    }
    const uint32_t* colours = pixelColours();
    const CellRect rect = changedCells(colours);
    if (rect.empty()) return;
    renderCellRect(picture, rect);
    int pitch = 0;
    const int x = rect.left * kGlyphWidth;
    const int y = rect.top * kGlyphHeight;
    const int width = (rect.right - rect.left) * kGlyphWidth;
    const int height = (rect.bottom - rect.top) * kGlyphHeight;
    if (uint32_t* pixels = lockFramePart(x, y, width, height, &pitch)) {
        renderCellPixels(pixels, pitch, colours, rect);
        const uint64_t before = framesShown();
        showFramePart(x, y, width, height);
        if (framesShown() != before) rememberShown(colours);
    }
}

std::string cellText(int x, int y, int count) {
    std::string text;
    forCells(x, y, count, [&](ScreenCell& cell, int) { text += char(cell.character & 0xFF); });
    return text;
}
