// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer_test_support.h"

#include "song/settings.h"

void resetPackerTest() {
    settings = Settings{};
    resetSongAndListeners();
}

SyntheticImage syntheticImage() {
    SyntheticImage image;
    Bytes& b = image.bytes;
    b = {0x4C, 0x06, 0x10,    // JMP $1006 init
         0x4C, 0x40, 0x10,    // JMP $1040 play
         0xFF, 0x00,          // marker 0: initial tempo counter
         0x8D, 0xFD, 0x14,    // STA $14FD (timing mark counter)
         0x20, 0x50, 0x10,    // JSR $1050
         0xEA, 0x60};         // NOP, RTS: init ends at $00F
    image.initMarker = 6;
    // Jump tables: an illegal opcode and absolute operands that must stay as they are.
    const Bytes tables = {0x02, 0x8D, 0x00, 0x40, 0x8D, 0x00, 0xD4, 0xFF, 0x00, 0x02,
                          0x20, 0x00, 0x10, 0x02, 0xAD, 0x10};
    b.insert(b.end(), tables.begin(), tables.end());
    b.resize(0x40, 0x8D);   // author field: rewritten only by the author copy
    image.dataOperands = int(b.size());
    const Bytes code = {
        0xBD, 0x08, 0x40,   // LDA $4008,X  instrument table - 8 + 8
        0xB9, 0xF8, 0x40,   // LDA $40F8,Y  instrument table - 8 + $F8
        0xB9, 0x00, 0x41,   // LDA $4100,Y  wave column - 1
        0xB9, 0x00, 0x42,   // LDA $4200,Y  note column - 1
        0xB9, 0x00, 0x43,   // LDA $4300,Y  songtable lows
        0xB9, 0x00, 0x44,   // LDA $4400,Y  songtable highs
        0xB1, 0xFC,         // LDA ($FC),Y
        0xB9, 0x00, 0x45,   // LDA $4500,Y  pattern table lows
        0xB9, 0x00, 0x46,   // LDA $4600,Y  pattern table highs
        0xBD, 0x02, 0x47,   // LDA $4702,X  filter table field 2
        0xFF, 0x00,         // marker 1: row fetch comparison
        0x9D, 0x00, 0xD4,   // STA $D400,X  first chip
        0x8D, 0x18, 0xD4,   // STA $D418
        0x8D, 0x80, 0xD4,   // STA $D480    still the first chip
        0x9D, 0xED, 0xD4,   // STA $D4ED,X  second chip's voices
        0x8D, 0x18, 0xD5,   // STA $D518    second chip's filter
        0xFF, 0x00,         // marker 2: hard restart attack/decay
        0xFF, 0x00,         // marker 3: hard restart sustain/release
        0x20, 0xF0, 0x10,   // JSR $10F0
        0x6C, 0xFE, 0x10,   // JMP ($10FE)
        0x4C, 0x40, 0x10,   // JMP $1040
        0xD0, 0xF0,         // BNE
        0xA9, 0x12,         // LDA #$12
        0xAD, 0x00, 0x20,   // LDA $2000
        0x60,               // RTS
        0x00,               // end of the code
        0x8D, 0x00, 0x40,   // data after the end: never walked
    };
    image.secondMarker = image.dataOperands + 29;
    image.sidOperands = image.secondMarker + 2;
    image.lastMarkers = image.sidOperands + 15;
    image.codeOperands = image.lastMarkers + 4;
    image.end = image.codeOperands + 17;
    b.insert(b.end(), code.begin(), code.end());
    return image;
}

Bytes clearedGamemusicData() {
    Bytes data = {0x08, 0x02, 0x06, 0x06,                           // 8n, W/2, 6c, np
                  0, 0, 0, 0, 0, 0, 0, 0x01,                        // instrument 1, pair 1
                  0x00, 0xFF,                                       // wave column
                  0x00, 0x00,                                       // note column
                  0x2C, 0x2F, 0x32, 0x35, 0x38, 0x3B, 0, 0, 0, 0, 0, 0,   // orderlists at 44
                  0x3E, 0x44, 0x4A, 0x50, 0x56, 0x5C, 0, 0, 0, 0, 0, 0,   // patterns at 62
                  0x80, 0x0F, 0xFF, 0xFF};                          // step 0, funktempo - 1
    for (uint8_t c = 0; c < kChannels; ++c) data = data + Bytes{c, 0xFF, 0x00};
    // 64 rest rows: the full first row, a run of 62, the last row on its own.
    for (int p = 0; p < kChannels; ++p) data = data + Bytes{0x5F, 0x00, 0x00, 0xC2, 0xBF, 0xFF};
    return data;
}

void writeImageFile(const std::string& folder, const char* name, const Bytes& bytes) {
    writeWholeFile(folder + "/" + name, bytes);
}

// The cleared song's areas from the instrument table on, for an instrument table at `base`:
// instrument 1, the wave and note columns, songtable, pattern table, filter step 0, six
// orderlists and six patterns; the orderlists start 40 bytes after base, the patterns 58.
namespace {

// Six 16-bit pointers from first on, step bytes apart: the low bytes, then the high bytes.
Bytes pointerTable(int first, int step) {
    Bytes lows, highs;
    for (int k = 0; k < kChannels; ++k) {
        lows.push_back(uint8_t(first + step * k));
        highs.push_back(uint8_t((first + step * k) >> 8));
    }
    return lows + highs;
}

}  // namespace

Bytes clearedSongAreas(int base) {
    Bytes out = Bytes{0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0xFF, 0x00, 0x00} + pointerTable(base + 40, 3) +
                pointerTable(base + 58, 6) + Bytes{0x80, 0x0F, 0xFF, 0xFF};
    for (uint8_t c = 0; c < kChannels; ++c) out = out + Bytes{c, 0xFF, 0x00};
    for (int p = 0; p < kChannels; ++p) out = out + Bytes{0x5F, 0x00, 0x00, 0xC2, 0xBF, 0xFF};
    return out;
}
