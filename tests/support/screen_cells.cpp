// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/screen_cells.h"

#include <sstream>

#include "console/text_screen.h"

// Walks each text character by character and glyph row by glyph row, and checks the scale x scale
// block of screen pixels that one font bit covers. The first mismatch ends the walk. The caller
// must supply cells that lie inside the image and a font with kGlyphHeight bytes for each
// character code used.
std::string compareCells(const Image& image, int scale, const std::vector<uint8_t>& font,
                         const std::vector<TextCheck>& texts) {
    for (const TextCheck& check : texts) {
        for (int i = 0; check.text[i]; ++i) {
            const int column = check.column + i;
            // Through uint8_t, so that codes above 127 do not become negative indexes where char
            // is signed.
            const uint8_t glyph = static_cast<uint8_t>(check.text[i]);
            for (int k = 0; k < kGlyphHeight; ++k) {
                const uint8_t bits = font[glyph * kGlyphHeight + k];
                for (int b = 0; b < kGlyphWidth; ++b) {
                    // The highest bit is the leftmost pixel: b = 0 tests 0x80, b = 2 tests 0x20.
                    const bool set = bits & (0x80 >> b);
                    const Rgb want = set ? check.foreground : check.background;
                    for (int sy = 0; sy < scale; ++sy) {
                        for (int sx = 0; sx < scale; ++sx) {
                            // At scale 2, font pixel b covers the offsets 2b and 2b + 1 from the
                            // cell's left edge.
                            const int x = (column * kGlyphWidth + b) * scale + sx;
                            const int y = (check.row * kGlyphHeight + k) * scale + sy;
                            const Rgb got = image.pixel(x, y);
                            if (!(got == want)) {
                                std::ostringstream what;
                                what << "'" << check.text[i] << "' at column " << column << " row "
                                     << check.row << ": pixel (" << x << ", " << y << ") is "
                                     << describe(got) << ", want " << describe(want);
                                return what.str();
                            }
                        }
                    }
                }
            }
        }
    }
    return "";
}
