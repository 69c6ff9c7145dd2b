// SPDX-License-Identifier: GPL-2.0-or-later
// The whole-C64 render against real libsidplayfp: small SID files whose init code sets up one
// voice show which chip comes out on which side, that the model, the filter curve, the
// machine's clock and the sample rate are the ones asked for, that a render is repeatable and
// exactly as long as asked, and that damaged files fail with a reason. reSID's chips and the
// C64's reSIDfp live in one program.
#include "sound/c64_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sid_chip.h"
#include "sound/sound_output.h"

namespace {

constexpr int kRate = 44100;
constexpr uint16_t kFirstChip = 0xD400;
constexpr uint16_t kSecondChip = 0xD500;
constexpr uint8_t kSecondChipByte = 0x50;   // the header's name for $D500
constexpr uint16_t kLoadAddress = 0x1000;

// SID registers of voice 1 and the filter.
constexpr uint8_t kFreqLo = 0x00, kFreqHi = 0x01, kControl = 0x04, kAttackDecay = 0x05, kSustainRelease = 0x06;
constexpr uint8_t kCutoffLo = 0x15, kCutoffHi = 0x16, kResonanceRouting = 0x17, kModeVolume = 0x18;
constexpr uint8_t kSawtoothGate = 0x21;
constexpr uint16_t kSawtoothFrequency = 0x1000;   // about 240 Hz on a PAL machine

// 6502 opcodes of the fixture's code.
constexpr uint8_t kJmp = 0x4C, kRts = 0x60, kNop = 0xEA, kLdaImmediate = 0xA9, kStaAbsolute = 0x8D;

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

struct Voice {
    uint16_t chip = kFirstChip;
    bool filtered = false;
};

// A SID file of `songs` songs: init (at the load address) writes a sawtooth on voice 1 of the
// chip, through a resonant low-pass when filtered; play returns at once. secondChipByte 0
// makes it a one-chip file (version 2).
Bytes sidFile(const Voice& voice, uint8_t secondChipByte = kSecondChipByte, int songs = 1) {
    Bytes b = {'P', 'S', 'I', 'D'};
    put16(b, secondChipByte ? 3 : 2);
    put16(b, 0x7C);
    put16(b, 0);                    // the load address leads the data
    put16(b, kLoadAddress);         // init
    put16(b, kLoadAddress + 3);     // play
    put16(b, uint16_t(songs));
    put16(b, 1);
    b.insert(b.end(), 4, 0);        // speed: the video interrupt
    b.insert(b.end(), 96, 0);       // name, author, released
    put16(b, 0x0014);               // PAL, a 6581
    b.insert(b.end(), {0, 0, secondChipByte, 0});
    b.push_back(uint8_t(kLoadAddress));
    b.push_back(uint8_t(kLoadAddress >> 8));
    b.insert(b.end(), {kJmp, uint8_t(kLoadAddress + 6), uint8_t((kLoadAddress + 6) >> 8), kRts, kNop, kNop});
    const std::pair<uint8_t, uint8_t> writes[] = {
        {kAttackDecay, 0x00},
        {kSustainRelease, 0xF0},
        {kFreqLo, uint8_t(kSawtoothFrequency)},
        {kFreqHi, uint8_t(kSawtoothFrequency >> 8)},
        {kCutoffLo, 0x00},
        {kCutoffHi, 0x20},
        {kResonanceRouting, uint8_t(voice.filtered ? 0xF1 : 0x00)},
        {kModeVolume, uint8_t(voice.filtered ? 0x1F : 0x0F)},
        {kControl, kSawtoothGate},
    };
    for (const auto& [reg, value] : writes) {
        const uint16_t address = uint16_t(voice.chip + reg);
        b.insert(b.end(), {kLdaImmediate, value, kStaAbsolute, uint8_t(address), uint8_t(address >> 8)});
    }
    b.push_back(kRts);
    return b;
}

// Keeps the frames and the progress it is given; stops after `stopAfter` writes when set.
class Recording : public RenderOutput {
public:
    int write(const uint8_t* bytes, int frames) override {
        ++writes;
        for (int i = 0; i < frames * 2; ++i)
            samples[i % 2].push_back(static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
        return stopAfter < 0 || writes < stopAfter;
    }
    void progress(int64_t frames, double fraction) override { reports.emplace_back(frames, fraction); }

    std::vector<int16_t> samples[2];   // left, right
    std::vector<std::pair<int64_t, double>> reports;
    int writes = 0;
    int stopAfter = -1;
};

C64Render seconds(double s) {
    C64Render render;
    render.sampleRate = kRate;
    render.frames = static_cast<int64_t>(s * kRate);
    return render;
}

Recording play(const Bytes& file, const C64Render& render) {
    Recording out;
    std::string error;
    EXPECT_EQ(renderOnC64(file, render, out, error), 1) << error;
    EXPECT_EQ(error, "");
    return out;
}

double rms(const std::vector<int16_t>& s, size_t from = 0) {
    if (s.size() <= from) return 0;
    double mean = 0;
    for (size_t i = from; i < s.size(); ++i) mean += s[i];
    mean /= double(s.size() - from);
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) sum += (s[i] - mean) * (s[i] - mean);
    return std::sqrt(sum / double(s.size() - from));
}

// RMS of the difference of two renders, after the first second: the chips' power-on level
// has settled by then.
double difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int rate = kRate) {
    std::vector<int16_t> d;
    for (size_t i = size_t(rate); i < std::min(a.size(), b.size()); ++i) d.push_back(int16_t(a[i] - b[i]));
    return rms(d);
}

// Periods per second of a wave that swings across the middle of its range once a period, from
// rises through a band around the middle (so the ringing of the filter is not counted), after
// the first second.
double periodsPerSecond(const std::vector<int16_t>& s, int rate) {
    const auto [lo, hi] = std::minmax_element(s.begin() + rate, s.end());
    const double middle = (*lo + *hi) / 2.0, band = (*hi - *lo) / 4.0;
    bool high = s[size_t(rate)] > middle;
    int rises = 0;
    for (size_t i = size_t(rate); i < s.size(); ++i) {
        if (!high && s[i] > middle + band) high = true, ++rises;
        else if (high && s[i] < middle - band) high = false;
    }
    return rises * double(rate) / double(s.size() - size_t(rate));
}

TEST(C64Render, EachChipComesOutOnItsOwnSide) {
    struct Case {
        const char* what;
        Voice voice;
        uint8_t secondChipByte;
        int loud;   // the side that plays; the other is silent
    } cases[] = {
        {"first chip", {kFirstChip}, kSecondChipByte, 0},
        {"second chip", {kSecondChip}, kSecondChipByte, 1},
        {"a one-chip file", {kFirstChip}, 0, 0},
    };
    for (const Case& c : cases) {
        const Recording out = play(sidFile(c.voice, c.secondChipByte), seconds(1.5));
        ASSERT_EQ(out.samples[0].size(), size_t(kRate * 3 / 2)) << c.what;
        ASSERT_EQ(out.samples[1].size(), size_t(kRate * 3 / 2)) << c.what;
        // After the first second, when the chips' power-on level has settled.
        EXPECT_GT(rms(out.samples[c.loud], kRate), 1000.0) << c.what;
        const std::vector<int16_t> quiet(out.samples[1 - c.loud].begin() + kRate, out.samples[1 - c.loud].end());
        EXPECT_EQ(quiet, std::vector<int16_t>(quiet.size(), 0)) << c.what;
    }
    const Recording oneChip = play(sidFile({kFirstChip}, 0), seconds(0.5));
    EXPECT_EQ(oneChip.samples[1], std::vector<int16_t>(oneChip.samples[1].size(), 0))
        << "no second chip: nothing at all on the right";
}

TEST(C64Render, ModelAndFilterCurveShapeOnlyTheFilteredVoice) {
    const Bytes filtered = sidFile({kFirstChip, true});
    const Bytes unfiltered = sidFile({kFirstChip, false});
    const auto left = [](const Bytes& file, int model, double curve) {
        C64Render render = seconds(2);
        render.sidModel = model;
        render.filterCurve = curve;
        return play(file, render).samples[0];
    };
    constexpr int k6581 = 0;
    const std::vector<int16_t> dark = left(filtered, k6581, 0.0);
    const std::vector<int16_t> middle = left(filtered, k6581, 0.5);
    const std::vector<int16_t> bright = left(filtered, k6581, 1.0);
    const std::vector<int16_t> newChip = left(filtered, kSidModel8580, 0.5);
    // The mixer dithers its output, so two renders differ by a step at most; the settings
    // change the sound by far more.
    const double dither = difference(left(filtered, k6581, 0.5), middle);
    EXPECT_LT(dither, 1.0) << "the same settings give the same sound";
    const double heard = 100 * std::max(dither, 1.0);
    EXPECT_GT(difference(dark, middle), heard);
    EXPECT_GT(difference(middle, bright), heard);
    EXPECT_GT(difference(middle, newChip), heard) << "the 8580 filters otherwise";
    EXPECT_LT(difference(left(unfiltered, k6581, 0.0), left(unfiltered, k6581, 1.0)), 1.0)
        << "the curve acts in the filter alone";
    EXPECT_GT(difference(left(unfiltered, k6581, 0.5), left(unfiltered, kSidModel8580, 0.5)), heard);
}

TEST(C64Render, MachineClockAndSampleRateAreTheOnesAsked) {
    const Bytes file = sidFile({kFirstChip});
    const double palHz = kSawtoothFrequency * c64ClockHz(0) / 16777216.0;
    const double ntscHz = kSawtoothFrequency * c64ClockHz(1) / 16777216.0;
    struct Case {
        int ntsc, rate;
        double hz;
    } cases[] = {{0, 44100, palHz}, {1, 44100, ntscHz}, {0, 22050, palHz}, {1, 48000, ntscHz}};
    for (const Case& c : cases) {
        C64Render render;
        render.ntscTiming = c.ntsc;
        render.sampleRate = c.rate;
        render.frames = 3 * c.rate;
        const Recording out = play(file, render);
        ASSERT_EQ(out.samples[0].size(), size_t(3 * c.rate));
        // One period more or less over the two seconds counted.
        EXPECT_NEAR(periodsPerSecond(out.samples[0], c.rate), c.hz, 1.0) << "NTSC " << c.ntsc << " at " << c.rate;
    }
    EXPECT_NEAR(c64ClockHz(0), 985248.6, 0.1);
    EXPECT_NEAR(c64ClockHz(1), 1022727.3, 0.1);
}

TEST(C64Render, WritesExactlyTheFramesAskedAndReportsProgress) {
    for (int64_t frames : {int64_t(1), int64_t(4095), int64_t(4096), int64_t(10000)}) {
        C64Render render = seconds(0);
        render.frames = frames;
        const Recording out = play(sidFile({kFirstChip}), render);
        EXPECT_EQ(int64_t(out.samples[0].size()), frames);
        ASSERT_FALSE(out.reports.empty());
        EXPECT_EQ(out.reports.back().first, frames);
        EXPECT_DOUBLE_EQ(out.reports.back().second, 1.0);
        for (size_t i = 1; i < out.reports.size(); ++i) EXPECT_GT(out.reports[i].second, out.reports[i - 1].second);
    }
    const Recording none = play(sidFile({kFirstChip}), seconds(0));
    EXPECT_TRUE(none.samples[0].empty());
}

TEST(C64Render, AnOutputThatStopsEndsTheRenderWithoutAReason) {
    Recording out;
    out.stopAfter = 2;
    std::string error = "left over";
    EXPECT_EQ(renderOnC64(sidFile({kFirstChip}), seconds(5), out, error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(out.writes, 2);
}

TEST(C64Render, DamagedFilesAndMissingSubtunesFailWithAReason) {
    const Bytes good = sidFile({kFirstChip}, kSecondChipByte, 2);
    struct Case {
        const char* what;
        Bytes file;
        int subtune;
    } cases[] = {
        {"empty", {}, 0},
        {"not a SID file", Bytes(good.size(), 'x'), 0},
        {"header cut short", Bytes(good.begin(), good.begin() + 60), 0},
        {"no data after the header", Bytes(good.begin(), good.begin() + 0x7C), 0},
        {"a subtune beyond the file's", good, 2},
        {"a negative subtune", good, -1},
    };
    for (const Case& c : cases) {
        C64Render render = seconds(0.2);
        render.subtune = c.subtune;
        Recording out;
        std::string error;
        EXPECT_EQ(renderOnC64(c.file, render, out, error), 0) << c.what;
        EXPECT_NE(error, "") << c.what;
        EXPECT_TRUE(out.samples[0].empty()) << c.what;
    }
    C64Render second = seconds(0.2);
    second.subtune = 1;
    EXPECT_GT(rms(play(good, second).samples[0]), 1000.0) << "the file's last subtune plays";
}

// reSID's builder and libsidplayfp both name a class ReSIDBuilder: the program must keep
// reSID's for its own chips.
TEST(C64Render, TheTrackersReSidChipsStillSoundBesideTheC64) {
    const auto sawtooth = [] {
        SidChip chip;
        EXPECT_TRUE(chip.valid());
        chip.setSamplingParameters(985248, SamplingMethod::Fast, kRate, 20000, 0.97);
        chip.reset();
        chip.write(kModeVolume, 0x0F);
        chip.write(kSustainRelease, 0xF0);
        chip.write(kFreqHi, 0x10);
        chip.write(kControl, kSawtoothGate);
        std::vector<int16_t> out(kRate / 4);
        for (int produced = 0; produced < int(out.size());) {
            int budget = 1000;
            produced += chip.clock(budget, out.data() + produced, int(out.size()) - produced);
        }
        return rms(out, out.size() / 2);
    };
    EXPECT_GT(sawtooth(), 1000.0) << "before a C64 render";
    EXPECT_GT(rms(play(sidFile({kFirstChip}), seconds(0.5)).samples[0], kRate / 10), 1000.0);
    EXPECT_GT(sawtooth(), 1000.0) << "after it";
}

}  // namespace
