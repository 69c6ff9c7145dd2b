// SPDX-License-Identifier: GPL-2.0-or-later
#include "font_source.h"

#include <cstring>
#include <sstream>

namespace {

// Turns the font's text form into a bitmap, line by line, stopping at the first error.
// parseFontSource finds a glyph header and then consumes its rows directly, so comments and empty
// lines are accepted only between glyphs. The line helpers return -1 for bad text because 0 is a
// valid glyph number and a valid empty row.
constexpr int kRowPixels = 8;
constexpr int kLastBlankControl = 32;
constexpr int kBlankSpace = 160;

// The space after '#' is required: "#note" is not skipped and fails as a glyph header.
bool isComment(const std::string& line) { return line.empty() || line.rfind("# ", 0) == 0; }

bool mustStayBlank(int glyph) { return glyph <= kLastBlankControl || glyph == kBlankSpace; }

int fail(std::string& error, int lineNumber, const std::string& message) {
    error = "line " + std::to_string(lineNumber) + ": " + message;
    return 0;
}

// The glyph number of a "glyph N ..." line, or -1.
int glyphNumber(const std::string& line) {
    std::istringstream words(line);
    std::string keyword;
    std::string number;
    words >> keyword >> number;
    // Three digits at most keep value below 1000, so it cannot overflow; "065" is read as 65, and
    // words after the number are ignored.
    if (keyword != "glyph" || number.empty() || number.size() > 3) return -1;
    int value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value < kFontSourceGlyphs ? value : -1;
}

// The byte of one pixel row, or -1.
int rowByte(const std::string& line) {
    if (line.size() != size_t(kRowPixels)) return -1;
    int value = 0;
    for (char c : line) {
        if (c != '#' && c != '.') return -1;
        // The leftmost pixel is shifted furthest: ".#.....#" gives 64 + 1 = 65.
        value = value << 1 | (c == '#');
    }
    return value;
}

}  // namespace

int parseFontSource(const std::string& text, uint8_t* font, std::string& error) {
    std::memset(font, 0, kFontSourceBytes);
    bool seen[kFontSourceGlyphs] = {};
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // getline removes only the newline, so with CR LF endings a pixel row would otherwise
        // count nine characters.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isComment(line)) continue;
        int glyph = glyphNumber(line);
        if (glyph < 0) return fail(error, lineNumber, "expected \"glyph N\" with N in 0..255");
        if (seen[glyph]) return fail(error, lineNumber, "glyph " + std::to_string(glyph) + " drawn twice");
        seen[glyph] = true;
        for (int row = 0; row < kFontSourceRows; ++row) {
            if (!std::getline(lines, line))
                return fail(error, lineNumber, "glyph " + std::to_string(glyph) + " has fewer than 16 rows");
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            int bits = rowByte(line);
            if (bits < 0) return fail(error, lineNumber, "a row is 8 pixels of '#' and '.'");
            // Such a glyph may still be listed, provided its rows are all '.'.
            if (bits && mustStayBlank(glyph))
                return fail(error, lineNumber, "glyph " + std::to_string(glyph) + " must stay blank");
            // Glyph 65, row 3 goes to byte 65 * 16 + 3 = 1043. Rows stored before a later error
            // stay in font.
            font[glyph * kFontSourceRows + row] = uint8_t(bits);
        }
    }
    return 1;
}
