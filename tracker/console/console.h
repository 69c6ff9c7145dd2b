// SPDX-License-Identifier: GPL-2.0-or-later
// Bringing the console up and down: SDL, keyboard, caption, font, window, palette, cells.
#pragma once

inline constexpr const char* kWindowCaption = "Tessera Stereo";

// 1, or 0 when SDL, the font entry, the window or the cells fail. Opens "chargen.bin" and
// "palette.bin" through the datafile layer, so open the archive first.
int initConsole();
void closeConsole();

// Runs when the display has gone, just before the program ends (nothing can be shown or
// asked any more); null for none.
void setLostDisplayAction(void (*action)());
