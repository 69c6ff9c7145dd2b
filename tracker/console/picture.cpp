// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/picture.h"

#include <algorithm>
#include <cstring>

#include "console/text_screen.h"

// Clips to the picture first: x = -3 with width 10 fills columns 0 to 6.
void fillRect(Picture& picture, int x, int y, int width, int height, uint8_t colour) {
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, picture.width);
    const int bottom = std::min(y + height, picture.height);
    // Besides skipping empty work, this keeps a negative width from becoming a huge size_t in
    // memset. An empty row range needs no test, as the loop then does not run.
    if (!picture.pixels || left >= right) return;
    for (int row = top; row < bottom; ++row)
        std::memset(picture.pixels + size_t(row) * picture.width + left, colour, size_t(right - left));
}

void drawSpan(Picture& picture, int x, int top, int bottom, uint8_t colour) {
    if (top > bottom) std::swap(top, bottom);
    // Both ends are included: 5 and 2 are swapped and fill four rows, 2 to 5.
    fillRect(picture, x, top, 1, bottom - top + 1, colour);
}

void drawText(Picture& picture, int x, int y, uint8_t foreground, uint8_t background, std::string_view text) {
    if (!picture.pixels) return;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps characters from 0x80 up from indexing before the font.
        const uint8_t* glyph = &consoleFont[static_cast<unsigned char>(text[i]) * kGlyphHeight];
        const int cellX = x + int(i) * kGlyphWidth;
        // Later cells lie further right, so the text ends here; cells off the left edge are
        // skipped pixel by pixel instead.
        if (cellX >= picture.width) break;
        for (int k = 0; k < kGlyphHeight; ++k) {
            const int row = y + k;
            if (row < 0 || row >= picture.height) continue;
            uint8_t* out = picture.pixels + size_t(row) * picture.width;
            for (int b = 0; b < kGlyphWidth; ++b) {
                const int column = cellX + b;
                if (column < 0 || column >= picture.width) continue;
                out[column] = (glyph[k] & (0x80 >> b)) ? foreground : background;
            }
        }
    }
}
