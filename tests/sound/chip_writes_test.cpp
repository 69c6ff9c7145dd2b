// SPDX-License-Identifier: GPL-2.0-or-later
// The register write sequence of one chunk, seen through a chip that only records what it
// is asked to do. Everything else in the sound tests runs real reSID.
#include "sound/chip_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line per call: "w R V" for a write, "c N" for plain clocking, "b N M" for clocking with
// budget N into a buffer of M samples.
struct RecordingChip {
    std::vector<std::string>* log;
    char name;

    void write(int reg, uint8_t value) {
        log->push_back(std::string(1, name) + " w " + std::to_string(reg) + " " + std::to_string(value));
    }
    void clock(int cycles) { log->push_back(std::string(1, name) + " c " + std::to_string(cycles)); }
    int clock(int& cycles, int16_t* buffer, int maxSamples) {
        log->push_back(std::string(1, name) + " b " + std::to_string(cycles) + " " +
                       std::to_string(maxSamples));
        for (int i = 0; i < maxSamples; ++i) buffer[i] = static_cast<int16_t>(name);
        cycles = 0;
        return maxSamples;
    }
};

// The order both output paths use, as a plain table.
constexpr int kExpectedOrder[kSidRegisterCount] = {21, 22, 23, 24, 5,  12, 19, 6,  13,
                                                   20, 0,  7,  14, 1,  8,  15, 2,  9,
                                                   16, 3,  10, 17, 4,  11, 18};

std::vector<std::string> expectedChunk(char name, int imageIndex, int budget, int frames) {
    std::vector<std::string> lines;
    auto write = [&](int reg) {
        lines.push_back(std::string(1, name) + " w " + std::to_string(reg) + " " +
                        std::to_string(sidImages[imageIndex].reg[reg]));
    };
    for (int p = 0; p < 10; ++p) write(kExpectedOrder[p]);
    lines.push_back(std::string(1, name) + " c 4");
    for (int p = 10; p < 16; ++p) write(kExpectedOrder[p]);
    lines.push_back(std::string(1, name) + " c 4");
    for (int p = 16; p < 22; ++p) write(kExpectedOrder[p]);
    lines.push_back(std::string(1, name) + " c 4");
    for (int p = 22; p < 25; ++p) write(kExpectedOrder[p]);
    lines.push_back(std::string(1, name) + " b " + std::to_string(budget) + " " + std::to_string(frames));
    return lines;
}

TEST(ChipWrites, OrderIsFilterEnvelopesFrequenciesPulsesControls) {
    for (int p = 0; p < kSidRegisterCount; ++p) EXPECT_EQ(sidWriteOrder[p], kExpectedOrder[p]) << p;
}

TEST(ChipWrites, EachChunkWritesEveryRegisterOfBothChipsThenRendersEach) {
    for (int c = 0; c < kSidChipCount; ++c)
        for (int r = 0; r < kSidRegisterCount; ++r)
            sidImages[c].reg[r] = static_cast<uint8_t>(c * 100 + r + 1);

    struct Case {
        int frames, clock, rate, budget;
    };
    const Case cases[] = {
        {882, 985248, 44100, 19708},   // 882 x 985248 / 44100 = 19704.96
        {1, 985248, 44100, 26},        // 22.34
        {735, 1022730, 44100, 17049},  // 17045.5
        {960, 985248, 48000, 19708},   // 19704.96
        {65536, 1022730, 11025, 6079426},  // wider than 32 bits before the division
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        RecordingChip first{&log, 'L'}, second{&log, 'R'};
        std::vector<int16_t> left(static_cast<size_t>(c.frames)), right(static_cast<size_t>(c.frames));
        // Twice: the registers go out on every chunk, changed or not.
        for (int chunk = 0; chunk < 2; ++chunk) {
            log.clear();
            renderChipPair(first, second, left.data(), right.data(), c.frames, c.clock, c.rate);
            std::vector<std::string> expected = expectedChunk('L', 0, c.budget, c.frames);
            const std::vector<std::string> secondChip = expectedChunk('R', 1, c.budget, c.frames);
            expected.insert(expected.end(), secondChip.begin(), secondChip.end());
            EXPECT_EQ(log, expected) << c.frames << " frames at " << c.rate << " Hz";
        }
        EXPECT_EQ(left.front(), 'L');
        EXPECT_EQ(right.back(), 'R');
    }
}

}  // namespace
