// SPDX-License-Identifier: GPL-2.0-or-later
// The console font's text source: "glyph N" lines, each followed by 16 rows of 8 pixels
// drawn with '#' (set) and '.' (clear). Unlisted glyphs are blank.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFontSourceGlyphs = 256;
constexpr int kFontSourceRows = 16;
constexpr int kFontSourceBytes = kFontSourceGlyphs * kFontSourceRows;

// Fills font (4096 bytes, bit 7 the leftmost pixel). 0 and a message naming the line on
// malformed input: a bad or repeated glyph number, a short glyph, a row that is not 8 pixels,
// or pixels in one of the glyphs that must stay blank (0..32 and 160).
int parseFontSource(const std::string& text, uint8_t* font, std::string& error);
