// SPDX-License-Identifier: GPL-2.0-or-later
// The palette's text source: "entry red green blue" lines with 6-bit intensities for the
// console's sixteen colours. Entries 16..255 are filled in: a grey ramp, then a colour cube.
#pragma once

#include <cstdint>
#include <string>

constexpr int kPaletteSourceEntries = 256;
constexpr int kPaletteSourceBytes = kPaletteSourceEntries * 3;
constexpr int kConsoleColours = 16;

// Fills palette (768 bytes: red, green, blue per entry). 0 and a message on a malformed
// line, an entry outside 0..15 or given twice, an intensity above 63, or a missing entry.
int parsePaletteSource(const std::string& text, uint8_t* palette, std::string& error);
