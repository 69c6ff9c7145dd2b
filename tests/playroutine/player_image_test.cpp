// SPDX-License-Identifier: GPL-2.0-or-later
// The assembled PLAYER1.BIN: its fixed layout, and the build-time check that refuses images
// the relocation walk or the layout would break on (a table of small damages to the real one).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "mos6502_opcodes.h"
#include "player/player.h"
#include "player_image.h"

namespace {

std::vector<uint8_t> builtImage() {
    std::ifstream in(TESSDUO_RESOURCES_DIR "/PLAYER1.BIN", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlayerImage, TheBuiltImageHasItsLayout) {
    const std::vector<uint8_t> image = builtImage();
    ASSERT_EQ(image.size(), size_t(kPlayerImageBytes));
    std::string error;
    PlayerImageWalk walk;
    ASSERT_EQ(checkPlayerImage(image, error, &walk), 1) << error;
    // JMP $1006, JMP $1040; the init routine's last instruction ends at $00F.
    const uint8_t jumps[] = {0x4C, 0x06, 0x10, 0x4C, 0x40, 0x10};
    EXPECT_TRUE(std::equal(std::begin(jumps), std::end(jumps), image.begin()));
    EXPECT_EQ(image[0x00F], 0x60) << "RTS";
    // Four markers: the first in the init path, all before the two tables' handlers.
    ASSERT_EQ(walk.markers.size(), 4u);
    EXPECT_GT(walk.markers[0], kPlayerPlayOffset);
    for (int i = 1; i < 4; ++i) EXPECT_GT(walk.markers[i], walk.markers[i - 1]);
    // The walk ends on the timing mark counter, which is 0.
    EXPECT_EQ(image[kPlayerTimingOffset], 0);
    const int last = walk.instructionStarts.back();
    EXPECT_EQ(last + instructionLength(opcodeInfo(image[last]).mode), kPlayerTimingOffset);
    // The frequency table is the tracker's.
    for (int note = 0; note < kPlayerNotes; ++note) {
        EXPECT_EQ(image[kPlayerFreqHighOffset + note], frequencyTable[note] >> 8) << note;
        EXPECT_EQ(image[kPlayerFreqLowOffset + note], frequencyTable[note] & 0xFF) << note;
    }
    // Channel variables: zero but instrument 1 (times 8) in block C.
    for (int channel = 0; channel < 6; ++channel) EXPECT_EQ(image[playerVariable(2, channel, 6)], 8);
}

TEST(PlayerImage, TheCheckRefusesWhatTheWalkOrTheLayoutCannotTake) {
    const std::vector<uint8_t> good = builtImage();
    ASSERT_EQ(good.size(), size_t(kPlayerImageBytes));
    std::string error;
    PlayerImageWalk walk;
    ASSERT_EQ(checkPlayerImage(good, error, &walk), 1) << error;
    // Instructions of the code to damage: one with a three-byte operand, one LDA #, and one
    // from the middle.
    int absolute = -1, loadImmediate = -1;
    for (int at : walk.instructionStarts) {
        if (at < kPlayerPlayOffset) continue;
        if (absolute < 0 && good[at] != kPlayerMarker && instructionLength(opcodeInfo(good[at]).mode) == 3)
            absolute = at;
        if (loadImmediate < 0 && good[at] == 0xA9) loadImmediate = at;
    }
    ASSERT_GT(absolute, 0);
    ASSERT_GT(loadImmediate, 0);
    const int someCode = walk.instructionStarts[walk.instructionStarts.size() / 2];
    walk.instructionStarts.push_back(loadImmediate);   // handed to the damages below

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, int, int, const PlayerImageWalk&);
    };
    const Damage damages[] = {
        {"one byte short", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i.pop_back(); }},
        {"init jump elsewhere", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[1] = 0x07; }},
        {"play jump elsewhere", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[4] = 0x41; }},
        {"init runs into the tables", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[0x00F] = 0xAD; }},
        {"undocumented opcode", [](std::vector<uint8_t>& i, int, int code, const PlayerImageWalk&) { i[code] = 0x02; }},
        {"opcode $00 in the code", [](std::vector<uint8_t>& i, int, int code, const PlayerImageWalk&) { i[code] = 0x00; }},
        {"opcode $01 in the code", [](std::vector<uint8_t>& i, int, int code, const PlayerImageWalk&) { i[code] = 0x01; }},
        {"a fifth marker", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk& w) {
             i[w.instructionStarts.back()] = kPlayerMarker;   // an LDA # becomes a marker
         }},
        {"a marker less", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk& w) { i[w.markers[3]] = 0xA9; }},
        {"operand outside image, data and chips",
         [](std::vector<uint8_t>& i, int abs, int, const PlayerImageWalk&) { i[abs + 2] = 0x30; }},
        {"the last instruction runs into the counter", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk& w) {
             i[w.instructionStarts[w.instructionStarts.size() - 2]] = 0xAD;   // the last one, three bytes long
         }},
        {"counter not 0", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[kPlayerTimingOffset] = 1; }},
        {"a variable not at its start value",
         [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[playerVariable(3, 5, 6)] = 1; }},
        {"instrument 0 in block C",
         [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) { i[playerVariable(2, 4, 6)] = 0; }},
        {"a start handler off its instruction", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) {
             i[kPlayerStartTableOffset + 3] = static_cast<uint8_t>(i[kPlayerStartTableOffset + 3] + 1);
         }},
        {"an effect handler off its instruction", [](std::vector<uint8_t>& i, int, int, const PlayerImageWalk&) {
             i[kPlayerEffectTableOffset + 4] = static_cast<uint8_t>(i[kPlayerEffectTableOffset + 4] + 1);
         }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad, absolute, someCode, walk);
        error.clear();
        EXPECT_EQ(checkPlayerImage(bad, error), 0) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
    }
}

}  // namespace
