// SPDX-License-Identifier: GPL-2.0-or-later
// encodePattern as a table of input rows and the bytes the 6502 routine reads.
#include <gtest/gtest.h>

#include <vector>

#include "packer_test_support.h"

namespace {

using ::operator+;
using Rows = std::vector<PatternRow>;

// Each one is a bare rest without instrument, command or data, so after a row whose command and
// data are 0 the encoder can gather them into a run.
Rows rests(int count) { return Rows(count, row(kNoteRest)); }

// The using declaration above keeps the Bytes version visible here; this overload would otherwise
// hide it, and fullRests needs it.
Rows operator+(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows that each carry the command with the data; neighbours differ, so each is a full row.
Rows commandRows(int command, const Bytes& data) {
    Rows rows;
    for (uint8_t d : data) rows.push_back(row(kNoteRest, 0, command, d));
    return rows;
}

// Expected bytes for commandRows, with the data given as already converted. Without an instrument
// the info byte is the command alone, and $FF closes the pattern.
Bytes fullRests(int command, const Bytes& data) {
    Bytes out;
    for (uint8_t d : data) out = out + Bytes{kNoteRest, uint8_t(command), d};
    return out + Bytes{0xFF};
}

struct Case {
    const char* what;
    Rows rows;
    Bytes expected;
    // Reached from a start value of 0, so 0 means that no row names an instrument.
    int highestInstrument;
};

// A full row is note, info and data. A row that repeats the last info and data shrinks to its note
// plus $60, so $12 becomes $72 and a rest $BF. A run of n such rests is the byte $100 - n, up to
// 64 in one byte because $BF is already the short rest. The last rest before the end byte stands
// alone: 80 rests give $C0 for 64, $F1 for 15 and $BF for the last.
std::vector<Case> cases() {
    return {
        {"32 rows with one note", Rows{row(0x30)} + rests(31), {0x30, 0x00, 0x00, 0xE2, 0xBF, 0xFF}, 0},
        {"65 empty rows after a note", Rows{row(0x18)} + rests(65), {0x18, 0x00, 0x00, 0xC0, 0xBF, 0xFF}, 0},
        {"81 rows without an end row", rests(81), {0x5F, 0x00, 0x00, 0xC0, 0xF1, 0xBF, 0xFF}, 0},
        {"two rests after a note: a run of one is a short rest",
         Rows{row(0x10)} + rests(2), {0x10, 0x00, 0x00, 0xBF, 0xBF, 0xFF}, 0},
        {"one rest after a note", Rows{row(0x10), row(kNoteRest)}, {0x10, 0x00, 0x00, 0xBF, 0xFF}, 0},
        {"a short note breaks a run", Rows{row(0x10)} + rests(3) + Rows{row(0x12)} + rests(3),
         {0x10, 0x00, 0x00, 0xFD, 0x72, 0xFE, 0xBF, 0xFF}, 0},
        {"command 7: tempos lowered, timing mark and volume kept",
         commandRows(7, {0x03, 0x83, 0xEF, 0xF0, 0xFF, 0x00, 0x02, 0x80, 0x82, 0xEE, 0x7F, 0x01, 0x81}),
         fullRests(7, {0x02, 0x82, 0xEF, 0xF0, 0xFF, 0x00, 0x02, 0x80, 0x82, 0xED, 0x7E, 0x01, 0x81}), 0},
        {"command 0: non-zero data flips bit 7; a converted row equal to the last full one is short", commandRows(0, {0x00, 0x37, 0x80, 0x00}),
         {kNoteRest, 0, 0x00, kNoteRest, 0, 0xB7, kNoteRest, 0, 0x00, 0xBF, 0xFF}, 0},
        {"command 4: nibbles swapped", commandRows(4, {0x12, 0xF0, 0x00}), fullRests(4, {0x21, 0x0F, 0x00}), 0},
        {"command 5: step number to byte offset", commandRows(5, {0x05, 0x41, 0x3F}), fullRests(5, {0x14, 0x04, 0xFC}), 0},
        {"commands 1, 2, 3 and 6 keep their data",
         Rows{row(kNoteRest, 0, 1, 0x83), row(kNoteRest, 0, 2, 0x83), row(kNoteRest, 0, 3, 0x83), row(kNoteRest, 0, 6, 0x83)},
         {kNoteRest, 1, 0x83, kNoteRest, 2, 0x83, kNoteRest, 3, 0x83, kNoteRest, 6, 0x83, 0xFF}, 0},
        {"rows without an instrument take the last one; equal info and data make short rows",
         Rows{row(0x0C, 2, 1, 0x10), row(0x0E, 0, 1, 0x10), row(0x10, 2, 1, 0x10), row(0x11, 0, 2, 0x10),
              row(kNoteKeyOff, 0, 2, 0x10), row(kNoteRest, 3, 2, 0x10), row(kNoteRest)},
         {0x0C, 0x11, 0x10, 0x6E, 0x70, 0x11, 0x12, 0x10, 0xBE, kNoteRest, 0x1A, 0x10, kNoteRest, 0x18, 0x00, 0xFF}, 3},
        {"row 0 without an instrument sets none", Rows{row(kNoteRest), row(0x00, 7), row(kNoteRest), row(kNoteRest)},
         {kNoteRest, 0, 0, 0x00, 0x38, 0x00, 0xBF, 0xBF, 0xFF}, 7},
        {"the highest instrument is 31", Rows{row(0x00, 31), row(0x01, 4)}, {0x00, 0xF8, 0x00, 0x01, 0x20, 0x00, 0xFF}, 31},
        {"note bytes above the rest pack as rests", Rows{row(0x60), row(0xA0), row(0xFE, 0, 1, 1)},
         {kNoteRest, 0, 0, 0xBF, kNoteRest, 1, 1, 0xFF}, 0},
        {"no rows", Rows{}, {0xFF}, 0},
    };
}

TEST(PatternEncodingTest, RowsPackToTheRoutinesBytes) {
    for (const Case& c : cases()) {
        uint8_t out[kMaxEncodedPattern + 16];
        // Starts again at 0 for each case, because encodePattern only raises it.
        int highest = 0;
        const int size = encodePattern(c.rows.data(), int(c.rows.size()), out, highest);
        EXPECT_EQ(Bytes(out, out + size), c.expected) << c.what;
        EXPECT_EQ(highest, c.highestInstrument) << c.what;
    }
}

// Instruments 3 and 1 leave the 9 passed in alone, so one variable can be carried from pattern to
// pattern to collect the highest.
TEST(PatternEncodingTest, TheHighestInstrumentOnlyRises) {
    const Rows rows = {row(0x00, 3), row(0x01, 1)};
    uint8_t out[kMaxEncodedPattern];
    int highest = 9;
    encodePattern(rows.data(), int(rows.size()), out, highest);
    EXPECT_EQ(highest, 9);
}

TEST(PatternEncodingTest, EveryRowFullFitsTheLargestPattern) {
    Rows rows;
    // The command changes from each row to the next, so no row can be shortened and the size is
    // three bytes a row plus the end byte.
    for (int r = 0; r < kPatternRows; ++r) rows.push_back(row(uint8_t(r), 1 + r % 31, r % 8, uint8_t(r)));
    uint8_t out[kMaxEncodedPattern + 1];
    // Guard byte just past the largest size; it changes if the encoder writes one byte too many.
    out[kMaxEncodedPattern] = 0xA5;
    int highest = 0;
    EXPECT_EQ(encodePattern(rows.data(), int(rows.size()), out, highest), kMaxEncodedPattern);
    EXPECT_EQ(out[kMaxEncodedPattern], 0xA5);
    EXPECT_EQ(highest, 31);
}

}  // namespace
