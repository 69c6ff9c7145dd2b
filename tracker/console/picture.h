// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing into an 8-bit picture of palette entries (the scope window's): filled
// rectangles, vertical spans and text in the console font. Everything is clipped to the
// picture, so no drawing reaches outside it.
#pragma once

#include <cstdint>
#include <string_view>

struct Picture {
    uint8_t* pixels = nullptr;   // width x height, rows of width bytes
    int width = 0;
    int height = 0;
};

void fillRect(Picture& picture, int x, int y, int width, int height, uint8_t colour);
// Pixels x, top..bottom (either order) in the colour.
void drawSpan(Picture& picture, int x, int top, int bottom, uint8_t colour);
// The text from pixel (x, y) in 8 x 16 glyphs of the console font: set pixels in
// foreground, clear ones in background.
void drawText(Picture& picture, int x, int y, uint8_t foreground, uint8_t background, std::string_view text);
