// SPDX-License-Identifier: GPL-2.0-or-later
// Text cells of a screenshot against the font: which pixels of each glyph a cell must show in
// its foreground colour and which in its background colour, at a whole scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/rgb_image.h"

// Palette entries at full brightness: 6-bit 63, 42 and 21 become 255, 170 and 85.
inline constexpr Rgb kBlackRgb{0, 0, 0};
inline constexpr Rgb kWhiteRgb{255, 255, 255};
inline constexpr Rgb kGreyRgb{170, 170, 170};
inline constexpr Rgb kBlueRgb{0, 0, 170};
inline constexpr Rgb kLightGreenRgb{85, 255, 85};

struct TextCheck {
    int column;
    int row;
    const char* text;   // spaces check blank cells
    Rgb foreground = kWhiteRgb;
    Rgb background = kBlackRgb;
};

// Compares every screen pixel of the cells of each text with the font: set glyph pixels in the
// text's colour, clear ones in its background colour. Returns the first difference, or an
// empty string when everything matches.
std::string compareCells(const Image& image, int scale, const std::vector<uint8_t>& font,
                         const std::vector<TextCheck>& texts);
