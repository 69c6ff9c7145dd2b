// SPDX-License-Identifier: GPL-2.0-or-later
// A real SID player plays the exported file: the demo song written as a SID file by the
// packer, rendered by sidplayfp into a WAV file, with signal on both stereo channels; and the
// player calls the packed routine as often per second as the song's clock and multiplier ask;
// and what the packer warns of the chips' addresses and of a multiplier is what the player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "packed_c64.h"
#include "corpus.h"
#include "packer/packed_file.h"
#include "packer/play_cost.h"
#include "packer/sid_addresses.h"
#include "song/settings.h"
#include "song_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSeconds = 4;
constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";

// Puts the bytes together by hand, low byte first, so the value does not depend on the host's byte
// order. The caller makes sure that at + 3 lies inside b.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;   // interleaved
};

// The format chunk and the data chunk of a RIFF WAVE file; false when either is missing.
bool readWav(const Bytes& file, Wav& wav) {
    // The size test comes first, so neither memcmp reads past the end of a short file. Bytes 4 to
    // 7, the RIFF length, are not looked at.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    // Each chunk is a four-byte name, a four-byte length and then the body; the loop ends once
    // fewer than 8 bytes remain.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = le32(file, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds fails the read here, which keeps the
        // field reads and the copy below in bounds.
        if (body + size > file.size()) return false;
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16) {
            wav.channels = le16(file, body + 2);
            wav.rate = static_cast<int>(le32(file, body + 4));
            wav.bits = le16(file, body + 14);
            haveFormat = true;
        } else if (std::memcmp(&file[at], "data", 4) == 0 && haveFormat) {
            // Two bytes make one sample, so an odd last byte is dropped. The bytes are copied
            // unconverted, which suits 16-bit samples; the test checks wav.bits afterwards.
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), &file[body], wav.samples.size() * 2);
            return true;
        }
        // RIFF pads odd chunks to an even length: a body at 20 with size 5 puts the next chunk at
        // 26.
        at = body + size + (size & 1);
    }
    return false;
}

// From frame `from` on; the start of a render holds the click of the chips' first writes.
double channelRms(const Wav& wav, int channel, size_t from = 0) {
    double sum = 0, sumSquares = 0;
    size_t count = 0;
    const size_t step = static_cast<size_t>(wav.channels);
    for (size_t i = from * step + static_cast<size_t>(channel); i < wav.samples.size(); i += step) {
        sum += wav.samples[i];
        sumSquares += double(wav.samples[i]) * wav.samples[i];
        ++count;
    }
    if (count == 0) return 0;
    const double mean = sum / double(count);
    return std::sqrt(sumSquares / double(count) - mean * mean);
}

TEST(SidPlayer, PlaysThePackedDemoSongInStereo) {
    applyPlaySettings({1, 2});
    const CorpusSong& demo = corpusSongs().back();
    buildCorpusSong(demo);
    std::unique_ptr<PackedSong> packed;
    std::string error;
    ASSERT_EQ(packForC64(packed, kDefaultPlacement, error), 1) << error;
    TempDir dir;
    const std::string sidFile = dir.file("demo.sid");
    const std::string wavFile = dir.file("demo.wav");
    const PackedFileInfo info{kFormatSid, kDefaultPlacement.start, 1, 0, 0, kDefaultPlacement.sid2};
    ASSERT_EQ(writePackedFile(sidFile.c_str(), *packed, info), 1);
    const Bytes header = readWholeFile(sidFile);
    ASSERT_GE(header.size(), 0x7Cu);
    // The header stores its version high byte first at offset 4, so byte 5 is the low half.
    EXPECT_EQ(header[5], 3) << "a version 3 header names the second chip";

    const CommandResult run =
        runCommand({kSidPlayer, "-q", "-t" + std::to_string(kSeconds), "-w" + wavFile, sidFile}, 120);
    ASSERT_EQ(run.status, 0) << run.output;
    Wav wav;
    ASSERT_TRUE(readWav(readWholeFile(wavFile), wav)) << "no WAV file from the player";
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    // Must hold before the length check: with a rate of 0 the minimum there would be 0 and even an
    // empty file would pass.
    ASSERT_GT(wav.rate, 0);
    // Half the samples is the number of stereo frames. One second of the four may be missing, so
    // 44100 Hz needs at least 132300 frames.
    EXPECT_GE(wav.samples.size() / 2, static_cast<size_t>(wav.rate) * (kSeconds - 1)) << "a few seconds of sound";
    const double left = channelRms(wav, 0), right = channelRms(wav, 1);
    EXPECT_GT(left, 200.0) << "the first chip is heard on the left";
    EXPECT_GT(right, 200.0) << "the second chip is heard on the right";
    bool differ = false;
    for (size_t i = 0; i + 1 < wav.samples.size() && !differ; i += 2) differ = wav.samples[i] != wav.samples[i + 1];
    EXPECT_TRUE(differ) << "two chips, not one copied to both sides";
}

// What the address judgement says of a SID file is what a SID player makes of it: a chip it
// warns about is not heard (or the file plays one chip), a chip it lets pass is heard.
TEST(SidPlayer, TheAddressWarningsSayWhatTheSidPlayerPlays) {
    const struct {
        int sid1, sid2;
    } cases[] = {
        {0xD400, 0xD500}, {0xD420, 0xD500}, {0xD400, 0xDE00}, {0xDE00, 0xD500},
        {0xD500, 0xD400}, {0xD400, 0xD400}, {0xD400, 0xD800},
    };
    applyPlaySettings({1, 2});
    const CorpusSong& demo = corpusSongs().back();
    TempDir dir;
    for (const auto& c : cases) {
        char label[32];
        std::snprintf(label, sizeof label, "$%04X and $%04X", c.sid1, c.sid2);
        SCOPED_TRACE(label);
        buildCorpusSong(demo);
        const C64Placement at{0x1000, uint16_t(c.sid1), uint16_t(c.sid2)};
        std::unique_ptr<PackedSong> packed;
        std::string error;
        ASSERT_EQ(packForC64(packed, at, error), 1) << error;
        bool warned[2] = {false, false};
        const SidAddressChoice choice{kPlayroutineStandard, kFormatSid, at.start, packedTotalSize(*packed), 1,
                                      c.sid1, c.sid2};
        for (const SidAddressWarning& w : judgeSidAddresses(choice)) warned[w.chip] = true;

        const std::string sidFile = dir.file("chips.sid"), wavFile = dir.file("chips.wav");
        ASSERT_EQ(writePackedFile(sidFile.c_str(), *packed, {kFormatSid, at.start, 1, 0, 0, c.sid2}), 1);
        const CommandResult run = runCommand({kSidPlayer, "-q", "-t3", "-w" + wavFile, sidFile}, 120);
        ASSERT_EQ(run.status, 0) << run.output;
        Wav wav;
        ASSERT_TRUE(readWav(readWholeFile(wavFile), wav));
        const size_t settled = static_cast<size_t>(wav.rate);
        const double left = channelRms(wav, 0, settled), right = wav.channels == 2 ? channelRms(wav, 1, settled) : 0;
        const bool twoChipsHeard = wav.channels == 2 && left > 200.0 && right > 200.0;
        EXPECT_EQ(!warned[0] && !warned[1], twoChipsHeard) << wav.channels << " channels, " << left << " " << right;
        EXPECT_EQ(warned[0], left < 20.0) << left;
    }
}

// A song whose filter program flips the first chip's volume between 15 and 0 on every play
// call, forever: channel 1 starts it once with a silent note, then loops an empty pattern.
void buildVolumeFlipper() {
    resetPlayerWorld();
    setFilterStep(1, 0xF0, 0x0F, 0x00, 2);
    setFilterStep(2, 0xF0, 0x00, 0x00, 1);
    setInstrument(1, 0x00, 0x00, 0, 0, 0, 0, 1);
    setRow(0, 0, 0x30, 1);
    setOrderlist(0, 0, {0, 6}, 1);
    recountSong();
}

// The level changes of the left channel: crossings of the midpoint between its lowest and
// highest sample from `from` on. Returns the crossings and the frames of the first and last.
struct Crossings {
    int count = 0;
    size_t first = 0, last = 0;
};
Crossings levelChanges(const Wav& wav, size_t from) {
    Crossings c;
    const size_t frames = wav.samples.size() / 2;
    if (frames <= from + 1) return c;
    int low = INT16_MAX, high = INT16_MIN;
    for (size_t f = from; f < frames; ++f) {
        low = std::min<int>(low, wav.samples[2 * f]);
        high = std::max<int>(high, wav.samples[2 * f]);
    }
    const double middle = (low + high) / 2.0;
    bool above = wav.samples[2 * from] > middle;
    for (size_t f = from + 1; f < frames; ++f) {
        const bool now = wav.samples[2 * f] > middle;
        if (now == above) continue;
        above = now;
        if (c.count++ == 0) c.first = f;
        c.last = f;
    }
    return c;
}

struct RateCase {
    int ntsc, multiplier;
    double callsPerSecond;
};
// PAL: one call per frame of 312 x 63 cycles at 985248 Hz, the timing code's latch counting
// one frame divided by the multiplier (N + 1 cycles). NTSC: 60 Hz of the 1022727 Hz clock.
constexpr double kPalClock = 985248.4, kNtscClock = 1022727.14;
const RateCase kRateCases[] = {
    {0, 1, kPalClock / 19656}, {0, 2, kPalClock / 9828}, {0, 4, kPalClock / 4914},
    {1, 1, kNtscClock / 17046}, {1, 2, kNtscClock / 8523}, {1, 4, kNtscClock / 4262},
};

// The calls a second sidplayfp makes of the volume flipper packed for this clock and
// multiplier; `warning` gets what the packer says of the routine's play calls.
double playedCallsPerSecond(const TempDir& dir, int ntsc, int multiplier, std::string* warning = nullptr) {
    constexpr int kRateSeconds = 5;
    constexpr double kSettle = 0.5;
    applyPlaySettings({multiplier, 2});
    settings.ntscTiming = ntsc;
    buildVolumeFlipper();
    std::unique_ptr<PackedSong> packed;
    std::string error;
    EXPECT_EQ(packForC64(packed, kDefaultPlacement, error), 1) << error;
    if (!packed) return 0;
    if (warning) *warning = judgePlayCost(*packed, kPlayroutineStandard, kDefaultPlacement, multiplier, ntsc);
    const std::string sidFile = dir.file("rate.sid"), wavFile = dir.file("rate.wav");
    const PackedFileInfo info{kFormatSid, kDefaultPlacement.start, multiplier, ntsc, 0, kDefaultPlacement.sid2};
    EXPECT_EQ(writePackedFile(sidFile.c_str(), *packed, info), 1);
    // The player takes the machine from the file's own flags.
    const CommandResult run =
        runCommand({kSidPlayer, "-v", "-t" + std::to_string(kRateSeconds), "-w" + wavFile, sidFile}, 120);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(ntsc ? "(NTSC)" : "(PAL)"), std::string::npos) << run.output;
    Wav wav;
    if (!readWav(readWholeFile(wavFile), wav) || wav.channels != 2) {
        ADD_FAILURE() << "no stereo WAV file";
        return 0;
    }
    const Crossings changes = levelChanges(wav, static_cast<size_t>(kSettle * wav.rate));
    EXPECT_GT(changes.count, 100);
    if (changes.count < 2) return 0;
    return (changes.count - 1) / (double(changes.last - changes.first) / wav.rate);
}

TEST(SidPlayerRate, TheRoutineIsCalledAsOftenAsTheClockAndTheMultiplierAsk) {
    TempDir dir;
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(std::string(c.ntsc ? "NTSC" : "PAL") + " x" + std::to_string(c.multiplier));
        const double rate = playedCallsPerSecond(dir, c.ntsc, c.multiplier);
        EXPECT_NEAR(rate / c.callsPerSecond, 1.0, 0.002) << rate << " calls a second";
    }
}

// The packer warns of a multiplier exactly when the SID player cannot call the routine as
// often as asked. Between x4 and x16 lie multipliers where the costliest call does not fit
// but most calls do; these ends are clear either way.
TEST(SidPlayerRate, TheMultipliersThePackerWarnsOfPlaySlower) {
    TempDir dir;
    int warned = 0, kept = 0;
    for (const int ntsc : {0, 1}) {
        for (const int multiplier : {1, 2, 4, 16, 32}) {
            SCOPED_TRACE(std::string(ntsc ? "NTSC" : "PAL") + " x" + std::to_string(multiplier));
            std::string warning;
            const double rate = playedCallsPerSecond(dir, ntsc, multiplier, &warning);
            const double asked = (ntsc ? kNtscClock / 17046 : kPalClock / 19656) * multiplier;
            const bool slower = rate < 0.98 * asked;
            EXPECT_EQ(!warning.empty(), slower) << rate << " of " << asked << " calls a second; " << warning;
            ++(warning.empty() ? kept : warned);
        }
    }
    EXPECT_GT(warned, 0);
    EXPECT_GT(kept, 0);
}

}  // namespace
