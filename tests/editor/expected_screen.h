// SPDX-License-Identifier: GPL-2.0-or-later
// A whole TextScreen as a test expects it, built up with literal texts and attributes, and
// the comparison that names every differing cell.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "console/text_screen.h"

struct ExpectedScreen {
    ScreenCell cells[kScreenCells];

    // The cleared screen: spaces in attribute 7.
    ExpectedScreen() {
        for (ScreenCell& cell : cells) cell = {' ', 7};
    }

    ScreenCell& at(int x, int y) { return cells[y * kScreenColumns + x]; }

    // Text from (x, y) in one attribute; texts stay within their row.
    void put(int x, int y, int attr, const std::string& text) {
        ASSERT_LE(x + int(text.size()), kScreenColumns) << "expected text leaves row " << y;
        for (size_t i = 0; i < text.size(); ++i)
            at(x + int(i), y) = {uint16_t(static_cast<unsigned char>(text[i])), uint16_t(attr)};
    }

    // Recolours count cells, keeping their characters.
    void colour(int x, int y, int attr, int count) {
        for (int i = 0; i < count; ++i) at(x + i, y).colour = uint16_t(attr);
    }
};

inline std::string describeCell(const ScreenCell& cell) {
    std::ostringstream out;
    char c = cell.character >= 32 && cell.character < 127 ? char(cell.character) : '?';
    out << "'" << c << "'/" << cell.colour;
    return out.str();
}

// Compares every cell of the live screen with the expectation; a failure lists each
// differing cell as (column, row) with character and attribute, and the rows involved.
inline void expectScreen(const ExpectedScreen& expected) {
    std::ostringstream diff;
    int differences = 0;
    bool rowDiffers[kScreenRows] = {};
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenColumns; ++x) {
            const ScreenCell& want = expected.cells[y * kScreenColumns + x];
            const ScreenCell& got = textScreen.cells[y * kScreenColumns + x];
            if (want.character == got.character && want.colour == got.colour) continue;
            rowDiffers[y] = true;
            if (++differences <= 60)
                diff << "  (" << x << ", " << y << ") expected " << describeCell(want) << " got "
                     << describeCell(got) << "\n";
        }
    }
    if (differences == 0) return;
    for (int y = 0; y < kScreenRows; ++y) {
        if (!rowDiffers[y]) continue;
        std::string want, got;
        for (int x = 0; x < kScreenColumns; ++x) {
            want += char(expected.cells[y * kScreenColumns + x].character);
            got += char(textScreen.cells[y * kScreenColumns + x].character);
        }
        diff << "  row " << y << " expected |" << want << "|\n";
        diff << "  row " << y << " got      |" << got << "|\n";
    }
    ADD_FAILURE() << differences << " cells differ:\n" << diff.str();
}
