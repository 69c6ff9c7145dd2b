// SPDX-License-Identifier: GPL-2.0-or-later
// Exported SID files in a real SID player (sidplayfp, rendering to a WAV file): a relocated
// routine that sounds one voice on one chip is heard on that chip's side only, because the
// header names the second chip; at double speed the timing code runs play twice per frame;
// an NTSC song plays on an NTSC machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "packer/packed_file.h"
#include "packer/relocator.h"
#include "packer_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";
constexpr int kPlayerSeconds = 120;
constexpr size_t kSettleFrames = 44100;

// A routine assembled at $1000: init sets both chips' volume; play sounds voice 1 of one
// chip ($D4xx or $D5xx as assembled) with a sawtooth and counts its calls at $10F0.
Bytes toneImage(uint8_t chipPage) {
    Bytes image = {0x4C, 0x06, 0x10, 0x4C, 0x40, 0x10,
                   0xEA, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x8D, 0x18, 0xD5, 0x60};   // init
    image.resize(kCodeResumeOffset, 0x00);
    const Bytes play = {0xA9, 0x00, 0x8D, 0x05, chipPage,   // attack/decay 0
                        0xA9, 0xF0, 0x8D, 0x06, chipPage,   // sustain 15
                        0xA9, 0x20, 0x8D, 0x01, chipPage,   // frequency high
                        0xA9, 0x21, 0x8D, 0x04, chipPage,   // sawtooth, gate
                        0xEE, 0xF0, 0x10,                   // INC $10F0
                        0x60, 0x00};
    image.insert(image.end(), play.begin(), play.end());
    return image;
}

// Play raises the first chip's voice 1 frequency high byte by one each call, so the pitch
// grows with the number of play calls.
Bytes sweepImage() {
    Bytes image = toneImage(0xD4);
    image.resize(kCodeResumeOffset);
    const Bytes play = {0xEE, 0xF0, 0x10,         // INC $10F0
                        0xAD, 0xF0, 0x10,         // LDA $10F0
                        0x8D, 0x01, 0xD4,         // STA $D401 frequency high
                        0xA9, 0x00, 0x8D, 0x05, 0xD4, 0xA9, 0xF0, 0x8D, 0x06, 0xD4,
                        0xA9, 0x21, 0x8D, 0x04, 0xD4, 0x60, 0x00};
    image.insert(image.end(), play.begin(), play.end());
    return image;
}

// Sign changes of the left channel around its mean over frames [from, to).
int crossings(const Bytes& wav, size_t from, size_t to) {
    auto sample = [&](size_t frame) { return double(int16_t(wav[44 + 4 * frame] | wav[45 + 4 * frame] << 8)); };
    if (wav.size() < 44 + 4 * to) return -1;
    double mean = 0;
    for (size_t f = from; f < to; ++f) mean += sample(f);
    mean /= double(to - from);
    int count = 0;
    for (size_t f = from + 1; f < to; ++f) count += (sample(f - 1) < mean) != (sample(f) < mean);
    return count;
}

struct Channels {
    double left = 0, right = 0;
    int channels = 0;
};

// Standard deviation of each channel of a 16-bit PCM WAV file from its second second on: the
// volume write of init makes a click that takes most of the first second to settle.
Channels loudness(const Bytes& wav) {
    Channels c;
    if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) != 0) return c;
    c.channels = wav[22] | wav[23] << 8;
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0)
        at += 8 + (wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | size_t(wav[at + 7]) << 24);
    at += 8 + kSettleFrames * 2 * size_t(c.channels);
    double sums[2] = {0, 0}, squares[2] = {0, 0};
    size_t frames = 0;
    const size_t frameBytes = 2 * size_t(c.channels);
    for (; c.channels >= 1 && at + frameBytes <= wav.size(); at += frameBytes, ++frames) {
        for (int ch = 0; ch < c.channels && ch < 2; ++ch) {
            const double v = int16_t(wav[at + 2 * ch] | wav[at + 2 * ch + 1] << 8);
            sums[ch] += v;
            squares[ch] += v * v;
        }
    }
    if (frames == 0) return c;
    const double n = double(frames);
    c.left = std::sqrt(squares[0] / n - (sums[0] / n) * (sums[0] / n));
    c.right = std::sqrt(squares[1] / n - (sums[1] / n) * (sums[1] / n));
    return c;
}

class SidPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPackerTest();
        packed = allocatePackedSong();
        const char* message = nullptr;
        ASSERT_EQ(packSongData(*packed, &message), 1);
    }

    // Packs the image at $1000 with the chips at $D400 and sid2, writes the SID file and
    // renders three seconds of it into WAV bytes.
    Bytes render(const Bytes& image, int sid2, int multiplier, const std::string& name, int ntsc = 0) {
        packed->image.reset(new uint8_t[image.size()]);
        std::memcpy(packed->image.get(), image.data(), image.size());
        packed->imageSize = int(image.size());
        const PackedLayout layout = layoutPackedSong(*packed, 0x1000);
        resolvePointers(*packed, layout);
        const RelocationTargets t{layout, packed->subtunes, packed->patterns, 0x1000, 0xD400,
                                  uint16_t(sid2), multiplier, 2, 0x0F00, packed->author};
        const char* message = nullptr;
        EXPECT_EQ(relocatePlayroutine(packed->image.get(), packed->imageSize, kPlayroutineStandard, t, &message), 1);
        const std::string sid = dir.file(name + ".sid"), wav = dir.file(name + ".wav");
        EXPECT_EQ(writePackedFile(sid.c_str(), *packed, {kFormatSid, 0x1000, multiplier, ntsc, 0, sid2}), 1);
        const CommandResult r = runCommand({kSidPlayer, "-v", "-t3", "-w" + wav, sid}, kPlayerSeconds);
        EXPECT_EQ(r.status, 0) << r.output;
        playerOutput = r.output;
        return readWholeFile(wav);
    }

    Channels play(uint8_t chipPage, int sid2, const std::string& name) {
        return loudness(render(toneImage(chipPage), sid2, 1, name));
    }

    std::unique_ptr<PackedSong> packed;
    TempDir dir;
    std::string playerOutput;   // what the player printed about the last file
};

TEST_F(SidPlayerTest, TheSecondChipIsHeardOnTheRight) {
    const Channels c = play(0xD5, 0xD500, "second");
    ASSERT_EQ(c.channels, 2);
    EXPECT_GT(c.right, 300.0) << c.left;
    EXPECT_LT(c.left, c.right / 20);
}

TEST_F(SidPlayerTest, TheFirstChipIsHeardOnTheLeft) {
    const Channels c = play(0xD4, 0xD500, "first");
    ASSERT_EQ(c.channels, 2);
    EXPECT_GT(c.left, 300.0) << c.right;
    EXPECT_LT(c.right, c.left / 20);
}

TEST_F(SidPlayerTest, TheSecondChipAtAnotherAddressToo) {
    const Channels c = play(0xD5, 0xDE00, "moved");
    ASSERT_EQ(c.channels, 2);
    EXPECT_GT(c.right, 300.0) << c.left;
    EXPECT_LT(c.left, c.right / 20);
}

// The pitch after 1.0 to 1.2 seconds follows the number of play calls: at double speed the
// timing code before init has the player call play twice as often.
TEST_F(SidPlayerTest, DoubleSpeedCallsPlayTwiceAsOften) {
    const Bytes single = render(sweepImage(), 0xD500, 1, "single");
    const Bytes twice = render(sweepImage(), 0xD500, 2, "twice");
    const int one = crossings(single, 44100, 52920), two = crossings(twice, 44100, 52920);
    ASSERT_GT(one, 100);
    EXPECT_NEAR(double(two) / one, 2.0, 0.25) << one << " and " << two << " crossings";
}

// The header's video standard bits make the player run the machine the song was made for.
TEST_F(SidPlayerTest, NtscSongsPlayOnAnNtscMachine) {
    render(toneImage(0xD4), 0xD500, 1, "pal");
    EXPECT_NE(playerOutput.find("(PAL)"), std::string::npos) << playerOutput;
    render(toneImage(0xD4), 0xD500, 1, "ntsc", 1);
    EXPECT_NE(playerOutput.find("(NTSC)"), std::string::npos) << playerOutput;
}

}  // namespace
