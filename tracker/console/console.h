// SPDX-License-Identifier: GPL-2.0-or-later
// Bringing the console up and down: SDL, keyboard, caption, font, window, palette, cells.
#pragma once

inline constexpr const char* kWindowCaption = "Tessera Stereo";

// 1, or 0 when SDL, the font entry, the window or the cells fail. Opens "chargen.bin" and
// "palette.bin" through the datafile layer, so open the archive first.
int initConsole();
void closeConsole();
