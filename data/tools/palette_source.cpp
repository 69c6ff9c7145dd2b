// SPDX-License-Identifier: GPL-2.0-or-later
#include "palette_source.h"

#include <sstream>

namespace {

// Turns the text form of the palette into 256 RGB triples of 6-bit intensities. parsePaletteSource
// reads it line by line, stops at the first bad line with a numbered message, and stores each
// accepted entry through setEntry. Once all sixteen console colours have been seen,
// fillHiddenEntries computes the rest, so the palette is complete only when 1 is returned.
constexpr int kMaxIntensity = 63;
constexpr int kGreyRampFirst = 16;
constexpr int kGreyRampSteps = 16;
constexpr int kCubeFirst = kGreyRampFirst + kGreyRampSteps;
constexpr int kCubeLevels = 6;
constexpr int kCubeEntries = kCubeLevels * kCubeLevels * kCubeLevels;
// 32 + 216 = 248, which leaves entries 248..255 for the last greys.
constexpr int kLastGreysFirst = kCubeFirst + kCubeEntries;

int fail(std::string& error, int lineNumber, const std::string& message) {
    error = "line " + std::to_string(lineNumber) + ": " + message;
    return 0;
}

void setEntry(uint8_t* palette, int entry, int red, int green, int blue) {
    palette[entry * 3] = uint8_t(red);
    palette[entry * 3 + 1] = uint8_t(green);
    palette[entry * 3 + 2] = uint8_t(blue);
}

// Entries the console never shows: a 16-step grey ramp, a 6 x 6 x 6 colour cube, and the
// last eight as darker greys.
void fillHiddenEntries(uint8_t* palette) {
    for (int i = 0; i < kGreyRampSteps; ++i) {
        // Multiplying before dividing keeps both ends exact: step 0 gives 0, step 1 gives 63 / 15
        // = 4, step 15 gives 63.
        int grey = i * kMaxIntensity / (kGreyRampSteps - 1);
        setEntry(palette, kGreyRampFirst + i, grey, grey, grey);
    }
    for (int i = 0; i < kCubeEntries; ++i) {
        int red = i / (kCubeLevels * kCubeLevels);
        int green = i / kCubeLevels % kCubeLevels;
        int blue = i % kCubeLevels;
        // 630 / 5 = 126 tenths per level; the + 5 below rounds, so the six levels become 0, 13,
        // 25, 38, 50 and 63.
        int step = kMaxIntensity * 10 / (kCubeLevels - 1);   // in tenths, rounded below
        setEntry(palette, kCubeFirst + i, (red * step + 5) / 10, (green * step + 5) / 10, (blue * step + 5) / 10);
    }
    for (int entry = kLastGreysFirst; entry < kPaletteSourceEntries; ++entry) {
        int grey = (entry - kLastGreysFirst + 1) * 4;
        setEntry(palette, entry, grey, grey, grey);
    }
}

}  // namespace

int parsePaletteSource(const std::string& text, uint8_t* palette, std::string& error) {
    bool seen[kConsoleColours] = {};
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int entry = -1;
        int rgb[3] = {-1, -1, -1};
        std::string extra;
        // Trying to read a fifth word rejects trailing text, even a remark after the numbers.
        if (!(fields >> entry >> rgb[0] >> rgb[1] >> rgb[2]) || (fields >> extra))
            return fail(error, lineNumber, "expected \"entry red green blue\"");
        if (entry < 0 || entry >= kConsoleColours) return fail(error, lineNumber, "entry outside 0..15");
        if (seen[entry]) return fail(error, lineNumber, "entry given twice");
        for (int value : rgb)
            if (value < 0 || value > kMaxIntensity) return fail(error, lineNumber, "intensity outside 0..63");
        seen[entry] = true;
        setEntry(palette, entry, rgb[0], rgb[1], rgb[2]);
    }
    for (int entry = 0; entry < kConsoleColours; ++entry)
        if (!seen[entry]) return fail(error, lineNumber, "entry " + std::to_string(entry) + " missing");
    fillHiddenEntries(palette);
    return 1;
}
