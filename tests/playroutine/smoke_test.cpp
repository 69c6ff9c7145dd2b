/*
 * Builds a small song on six channels, loads it in packed form into a C64Machine and records play
 * calls there. One test records the tracker's own player first and requires both traces to match
 * under a mask; the other prints bytes of the machine's memory to be read by eye. The song data
 * has to be set before loadPackedSong.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "c64_machine.h"
#include "player_test_support.h"

TEST(Smoke, Simple) {
    resetPlayerWorld();
    setInstrument(1, 0x22, 0xA9, 0x08, 0x20, 0x10, 0x40);
    setWavetable(1, {{0x41, 0x00}, {0x21, 0x0C}, {0xFF, 0x00}});
    setFilterStep(0, 0, 0, 0, 0);
    for (int c = 0; c < 6; ++c) {
        setPatternLength(c, 8);
        setRow(c, 0, 24 + c, 1, 0, 0);
        setRow(c, 2, 30 + c, 0, 0, 0);
        setRow(c, 5, kNoteKeyOff);
    }
    for (ChannelState& ch : channelStates) ch.instrument = 1;
    std::memset(filterPrograms, 0, sizeof filterPrograms);
    startPlay(kRequestPlayFromStart, 0, 0);
    std::vector<TraceFrame> tracker = recordFrames(120);
    C64Machine m;
    std::string error;
    ASSERT_EQ(loadPackedSong(m, kDefaultPlacement, error), 1) << error;
    std::vector<TraceFrame> c64 = recordPlayCalls(m, 0, 120);
    TraceMask mask = everyBit();
    // Drops the low four bits of registers 2, 9 and 16 on both chips from the comparison.
    for (int chip = 0; chip < 2; ++chip) for (int v = 0; v < 3; ++v) mask.reg[chip][7 * v + 2] = 0xF0;
    EXPECT_TRUE(sameTrace(tracker, c64, mask));
}
TEST(Smoke, Dump) {
    resetPlayerWorld();
    setInstrument(1, 0x22, 0xA9, 0x08, 0x20, 0x10, 0x40);
    for (int c = 0; c < 6; ++c) { setPatternLength(c, 8); setRow(c, 0, 24 + c, 1, 0, 0); }
    C64Machine m;
    std::string error;
    ASSERT_EQ(loadPackedSong(m, kDefaultPlacement, error), 1) << error;
    recordPlayCalls(m, 0, 3);
    // The addresses are absolute and step 7 bytes per channel, so idx of channel 5 is read at
    // 0x15A0.
    for (int c = 0; c < 6; ++c) printf("ch%d idx %d pat %d ordpos %d rowpos %d\n", c, m.memory.bytes[0x157D + 7 * c], m.memory.bytes[0x157E + 7 * c], m.memory.bytes[0x1503 + 7 * c], m.memory.bytes[0x1504 + 7 * c]);
    for (int i = 0x1666; i < 0x1666+120; ++i) printf("%02X ", m.memory.bytes[i]);
    printf("\n");
}
