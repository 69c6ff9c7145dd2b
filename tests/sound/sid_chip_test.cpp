// SPDX-License-Identifier: GPL-2.0-or-later
// The reSID adapter against real reSID: sound comes out, the sample grid holds, the budget is
// kept, and model, method, filter and reset do what they say.
#include "sound/sid_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr double kPalClock = 985248.0;
constexpr double kRate = 44100.0;

// Voice 1 and the filter.
constexpr int kFreqLo = 0;
constexpr int kFreqHi = 1;
constexpr int kControl = 4;
constexpr int kAttackDecay = 5;
constexpr int kSustainRelease = 6;
constexpr int kCutoffLo = 21;
constexpr int kCutoffHi = 22;
constexpr int kResonanceRouting = 23;
constexpr int kModeVolume = 24;
constexpr uint8_t kSawtoothGate = 0x21;
constexpr uint8_t kLowPassVolume15 = 0x1F;

std::vector<int16_t> render(SidChip& chip, int samples) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    int produced = 0;
    while (produced < samples) {
        int budget = 1000;
        produced += chip.clock(budget, out.data() + produced, samples - produced);
    }
    return out;
}

int peakToPeak(const std::vector<int16_t>& s) {
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    return *hi - *lo;
}

double rms(const std::vector<int16_t>& s) {
    double mean = 0;
    for (int16_t v : s) mean += v;
    mean /= static_cast<double>(s.size());
    double sum = 0;
    for (int16_t v : s) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(s.size()));
}

void setUp(SidChip& chip, SamplingMethod method, ChipModel model) {
    ASSERT_TRUE(chip.valid());
    ASSERT_EQ(chip.setSamplingParameters(kPalClock, method, kRate, 20000, 0.97), 1);
    chip.reset();
    chip.setChipModel(model);
}

// A sawtooth at full sustain on voice 1, about 490 Hz.
void playSawtooth(SidChip& chip, uint8_t routing = 0) {
    chip.write(kModeVolume, kLowPassVolume15);
    chip.write(kCutoffLo, 0);
    chip.write(kCutoffHi, 0);
    chip.write(kResonanceRouting, routing);
    chip.write(kAttackDecay, 0x00);
    chip.write(kSustainRelease, 0xF0);
    chip.write(kFreqLo, 0x00);
    chip.write(kFreqHi, 0x20);
    chip.write(kControl, kSawtoothGate);
}

TEST(SidChip, SilentChipGivesFlatOutputAndSawtoothGivesSignal) {
    SidChip chip;
    setUp(chip, SamplingMethod::Fast, ChipModel::Mos6581);
    const auto silent = render(chip, 4410);
    EXPECT_LE(peakToPeak(silent), 2);

    playSawtooth(chip);
    const auto sound = render(chip, 4410);
    EXPECT_GT(peakToPeak(sound), 10000);
}

TEST(SidChip, BudgetGivesSamplesOnTheGridAndKeepsWhatIsLeft) {
    SidChip chip;
    setUp(chip, SamplingMethod::Fast, ChipModel::Mos6581);
    std::vector<int16_t> buffer(50000);

    // One second of cycles gives one second of samples, whatever the method.
    for (SamplingMethod method : {SamplingMethod::Fast, SamplingMethod::Interpolate}) {
        ASSERT_EQ(chip.setSamplingParameters(kPalClock, method, kRate, 20000, 0.97), 1);
        int produced = 0;
        for (int i = 0; i < 1000; ++i) {
            int budget = 985;
            produced += chip.clock(budget, buffer.data(), 100);
            EXPECT_EQ(budget, 0);
        }
        int rest = 248;
        produced += chip.clock(rest, buffer.data(), 100);
        EXPECT_NEAR(produced, 44100, 1);
    }

    // A full buffer stops the clock and hands back the unspent cycles.
    ASSERT_EQ(chip.setSamplingParameters(kPalClock, SamplingMethod::Fast, kRate, 20000, 0.97), 1);
    int budget = 1000;
    EXPECT_EQ(chip.clock(budget, buffer.data(), 10), 10);
    // Ten samples take 223 or 224 cycles of the 22.34 per sample.
    EXPECT_GE(budget, 1000 - 224);
    EXPECT_LE(budget, 1000 - 223);

    // Zero room: nothing spent beyond the sample point; no room, nothing written.
    budget = 1000;
    EXPECT_EQ(chip.clock(budget, buffer.data(), 0), 0);
    EXPECT_EQ(budget, 1000);
}

// The chip's output after exactly `cycle` cycles since the reset, read from a second chip
// that runs at one sample per cycle. Each read clocks the reference chip by the distance
// from the previous read, which is how the chip under test is clocked between its own reads,
// so both go through the same steps of the emulation and give the same values.
class CycleReader {
public:
    CycleReader() {
        EXPECT_EQ(chip_.setSamplingParameters(kPalClock, SamplingMethod::Fast, kPalClock, 20000, 0.97), 1);
        chip_.reset();
    }
    SidChip& chip() { return chip_; }
    int16_t at(long cycle) {
        EXPECT_GT(cycle, now_);
        chip_.clock(static_cast<int>(cycle - now_ - 1));
        int one = 1;
        int16_t sample = 0;
        EXPECT_EQ(chip_.clock(one, &sample, 1), 1);
        now_ = cycle;
        return sample;
    }

private:
    SidChip chip_;
    long now_ = 0;
};

// A sawtooth of about 2 kHz on voice 1, so the output moves from one cycle to the next.
void playFastSawtooth(SidChip& chip) {
    chip.write(kModeVolume, 0x0F);
    chip.write(kSustainRelease, 0xF0);
    chip.write(kFreqHi, 0x80);
    chip.write(kControl, kSawtoothGate);
}

TEST(SidChip, SamplesLieOnTheSampleGridOfEachMethod) {
    // Sample j lies at (j + 1) x clock / rate cycles, in 16.16 fixed point.
    const int64_t cyclesPerSample = std::llround(kPalClock / kRate * 65536.0);
    constexpr int kSamples = 3000;
    struct Case {
        SamplingMethod method;
        int budget;  // cycles per call; the grid goes on across calls
    };
    const Case cases[] = {{SamplingMethod::Fast, 1000000},
                          {SamplingMethod::Fast, 1000},
                          {SamplingMethod::Fast, 23},
                          {SamplingMethod::Interpolate, 1000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.method == SamplingMethod::Fast ? "fast" : "interpolating")
                                        << ", " << c.budget << " cycles per call");
        SidChip chip;
        ASSERT_EQ(chip.setSamplingParameters(kPalClock, c.method, kRate, 20000, 0.97), 1);
        chip.reset();
        playFastSawtooth(chip);
        std::vector<int16_t> out(kSamples);
        int produced = 0;
        while (produced < kSamples) {
            int budget = c.budget;
            produced += chip.clock(budget, out.data() + produced, kSamples - produced);
        }

        CycleReader reference;
        playFastSawtooth(reference.chip());
        int differing = 0;
        for (int j = 0; j < kSamples; ++j) {
            const int64_t position = (j + 1) * cyclesPerSample;
            int16_t expected = 0;
            if (c.method == SamplingMethod::Fast) {
                // The output at the nearest cycle.
                expected = reference.at((position + 32768) >> 16);
            } else {
                // The outputs one cycle before and at the sample point, blended by how far
                // the exact position lies past that cycle.
                const long at = static_cast<long>(position >> 16);
                const int before = reference.at(at - 1);
                const int now = reference.at(at);
                const int64_t fraction = position & 0xFFFF;
                expected = static_cast<int16_t>(before + ((fraction * (now - before)) >> 16));
                if (before != now) ++differing;
            }
            ASSERT_EQ(out[static_cast<size_t>(j)], expected) << "sample " << j;
        }
        // The blend is really tested: most samples lie between two different outputs.
        if (c.method == SamplingMethod::Interpolate) {
            EXPECT_GT(differing, kSamples / 2);
        }
    }
}

TEST(SidChip, RejectsSamplingParametersThatCannotWork) {
    SidChip chip;
    ASSERT_TRUE(chip.valid());
    ASSERT_EQ(chip.setSamplingParameters(1022730, SamplingMethod::Interpolate, 48000, 20000, 0.97), 1);
    EXPECT_EQ(chip.setSamplingParameters(985248, SamplingMethod::Fast, 0, 20000, 0.97), 0);
    EXPECT_EQ(chip.setSamplingParameters(0, SamplingMethod::Fast, 44100, 20000, 0.97), 0);
    EXPECT_EQ(chip.samplingParameters().clockFrequency, 1022730);
    EXPECT_EQ(chip.samplingParameters().sampleFrequency, 48000);
    EXPECT_EQ(chip.samplingParameters().method, SamplingMethod::Interpolate);
}

TEST(SidChip, ModelAndMethodChangeTheSamples) {
    struct Case {
        SamplingMethod method;
        ChipModel model;
    };
    const Case cases[] = {{SamplingMethod::Fast, ChipModel::Mos6581},
                          {SamplingMethod::Fast, ChipModel::Mos8580},
                          {SamplingMethod::Interpolate, ChipModel::Mos6581},
                          {SamplingMethod::Interpolate, ChipModel::Mos8580}};
    std::vector<std::vector<int16_t>> outputs;
    for (const Case& c : cases) {
        SidChip chip;
        setUp(chip, c.method, c.model);
        playSawtooth(chip);
        outputs.push_back(render(chip, 2000));
        EXPECT_GT(peakToPeak(outputs.back()), 10000);
    }
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
            EXPECT_NE(outputs[a], outputs[b]) << "cases " << a << " and " << b;

    // The same chip, model and register stream give the same samples every time.
    SidChip again;
    setUp(again, cases[0].method, cases[0].model);
    playSawtooth(again);
    EXPECT_EQ(render(again, 2000), outputs[0]);
}

TEST(SidChip, ChangingTheModelKeepsTheChipPlaying) {
    SidChip chip;
    setUp(chip, SamplingMethod::Fast, ChipModel::Mos6581);
    playSawtooth(chip);
    render(chip, 441);
    chip.setChipModel(ChipModel::Mos8580);
    EXPECT_EQ(chip.chipModel(), ChipModel::Mos8580);
    EXPECT_GT(peakToPeak(render(chip, 441)), 10000);
}

TEST(SidChip, ResetSilencesTheChip) {
    SidChip chip;
    setUp(chip, SamplingMethod::Fast, ChipModel::Mos6581);
    playSawtooth(chip);
    render(chip, 4410);
    chip.reset();
    render(chip, 4410);  // let the output filters settle
    EXPECT_LE(peakToPeak(render(chip, 4410)), 2);
}

TEST(SidChip, FilterEmulationIsOn) {
    // The same sawtooth through the low-pass filter at its lowest cutoff comes out much
    // quieter than past the filter.
    SidChip direct;
    setUp(direct, SamplingMethod::Fast, ChipModel::Mos6581);
    playSawtooth(direct, 0x00);
    render(direct, 4410);
    SidChip filtered;
    setUp(filtered, SamplingMethod::Fast, ChipModel::Mos6581);
    playSawtooth(filtered, 0x01);
    render(filtered, 4410);
    EXPECT_LT(rms(render(filtered, 4410)) * 4, rms(render(direct, 4410)));
}

TEST(SidChip, ClockingWithoutOutputRunsTheChip) {
    // A slow attack (100 ms): after 100 ms of silent clocking the voice is loud, right after
    // the gate it is not yet.
    auto levelAfter = [](int cycles) {
        SidChip chip;
        setUp(chip, SamplingMethod::Fast, ChipModel::Mos8580);
        chip.write(kModeVolume, 0x0F);
        chip.write(kAttackDecay, 0x80);
        chip.write(kSustainRelease, 0xF0);
        chip.write(kFreqHi, 0x20);
        chip.write(kControl, kSawtoothGate);
        chip.clock(cycles);
        return peakToPeak(render(chip, 100));
    };
    const int early = levelAfter(0);
    const int late = levelAfter(98525);
    EXPECT_LT(early * 4, late);
}

// A held chip only counts cycles; a write of the value a register already has, or of one a
// chip at rest does not let be heard, leaves it held, the first other value wakes it, and from then on it sounds sample for sample as a
// chip that was clocked all along, both when it skips the held time and when it is clocked
// for it modulo its release periods. A change of the model, which moves the output's level,
// wakes it too; there voice 1 releases at 977 cycles a step instead of 9, so that a chip
// clocked modulo the periods has thousands of cycles to catch up, which still run with the
// old model.
TEST(SidChip, AHeldChipWakesOnTheFirstChangedWriteAsIfClockedAllAlong) {
    for (const bool changeModel : {false, true})
    for (const bool skip : {true, false})
    for (SamplingMethod method : {SamplingMethod::Fast, SamplingMethod::Interpolate}) {
        SCOPED_TRACE(method == SamplingMethod::Fast ? "fast" : "interpolate");
        SCOPED_TRACE(skip ? "skipping" : "clocking");
        SCOPED_TRACE(changeModel ? "woken by a model change" : "woken by a volume step");
        const uint8_t release = changeModel ? 0x09 : 0x00;
        const uint64_t period = changeModel ? 977 * 9 : 9;  // voices 2 and 3 release at 9
        SidChip held, clocked;
        held.allowHeldTimeSkip(skip);
        // The builder's chips are reached on this platform; without that, idle chips with
        // different release periods keep being clocked.
        ASSERT_EQ(held.skipsHeldTime(), skip);
        std::vector<int16_t> last[2];
        SidChip* chips[2] = {&held, &clocked};
        for (int k = 0; k < 2; ++k) {
            setUp(*chips[k], method, ChipModel::Mos6581);
            playSawtooth(*chips[k]);
            chips[k]->write(kSustainRelease, static_cast<uint8_t>(0xF0 | release));
            render(*chips[k], 4410);
            chips[k]->write(kControl, kSawtoothGate & ~1);
            last[k] = render(*chips[k], 44100);
        }
        ASSERT_EQ(last[0], last[1]);
        ASSERT_EQ(peakToPeak(std::vector<int16_t>(last[0].end() - 4410, last[0].end())), 0) << "released";

        held.hold(last[0].back(), period);
        EXPECT_TRUE(held.holding());
        const uint64_t before = held.cycles();
        for (SidChip* chip : chips) {
            render(*chip, 12345);
            chip->write(kModeVolume, kLowPassVolume15);  // unchanged
            // Frequency, pulse width and waveform of a voice at rest are not heard.
            chip->write(kFreqHi, 0x44);
            chip->write(3, 0x08);
            chip->write(kControl, 0x40);
            render(*chip, 4321);
        }
        EXPECT_TRUE(held.holding());
        EXPECT_EQ(held.cycles(), before);
        // A volume step is what a 6581 lets be heard on its own.
        for (SidChip* chip : chips) {
            if (changeModel)
                chip->setChipModel(ChipModel::Mos8580);
            else
                chip->write(kModeVolume, 0x18);
        }
        EXPECT_FALSE(held.holding());
        std::vector<int16_t> after[2];
        for (int k = 0; k < 2; ++k) {
            after[k] = render(*chips[k], 2000);
            // A note starts with the test bit, as the player starts every note, which puts
            // the oscillator back to its start: where it ran to over the hold is not kept.
            chips[k]->write(kFreqHi, 0x31);
            chips[k]->write(kControl, 0x09);
            const std::vector<int16_t> start = render(*chips[k], 882);
            chips[k]->write(kControl, kSawtoothGate);
            const std::vector<int16_t> note = render(*chips[k], 4410);
            after[k].insert(after[k].end(), start.begin(), start.end());
            after[k].insert(after[k].end(), note.begin(), note.end());
        }
        EXPECT_GT(peakToPeak(std::vector<int16_t>(after[1].begin(), after[1].begin() + 2000)), 0) << "the step sounds";
        const size_t first =
            static_cast<size_t>(std::mismatch(after[0].begin(), after[0].end(), after[1].begin()).first - after[0].begin());
        EXPECT_EQ(first, after[0].size()) << "first difference at sample " << first;
        EXPECT_GT(held.cycles(), before);
    }
}

// Three voices, each released with another period: 977, 3126 and 3907 cycles a step, which
// repeat together only after hours of cycles. Gives the 5 s after the release.
constexpr uint64_t kDifferentReleasesPeriod = std::lcm(std::lcm(uint64_t{977}, uint64_t{3126}), uint64_t{3907});
std::vector<int16_t> releaseWithDifferentPeriods(SidChip& chip) {
    const uint8_t releases[3] = {0x09, 0x0B, 0x0C};
    chip.write(kModeVolume, 0x0F);
    for (int v = 0; v < 3; ++v) {
        chip.write(7 * v + kFreqHi, static_cast<uint8_t>(0x10 + 8 * v));
        chip.write(7 * v + kAttackDecay, 0x00);
        chip.write(7 * v + kSustainRelease, static_cast<uint8_t>(0xF0 | releases[v]));
        chip.write(7 * v + kControl, kSawtoothGate);
    }
    render(chip, 4410);
    for (int v = 0; v < 3; ++v) chip.write(7 * v + kControl, kSawtoothGate & ~1);
    return render(chip, 5 * 44100);
}

// A note on each voice with attack 1, started with the test bit, one voice after the other
// so each note's start is heard on its own.
void startNotesWithAttack1(SidChip& chip) {
    for (int v = 0; v < 3; ++v) {
        chip.write(7 * v + kAttackDecay, 0x10);
        chip.write(7 * v + kControl, 0x09);
    }
}
std::vector<int16_t> playNotesOneAfterTheOther(SidChip& chip) {
    std::vector<int16_t> out;
    for (int v = 0; v < 3; ++v) {
        const std::vector<int16_t> part = render(chip, 882 + 123 * v);
        out.insert(out.end(), part.begin(), part.end());
        chip.write(7 * v + kControl, kSawtoothGate);
    }
    const std::vector<int16_t> notes = render(chip, 4410);
    out.insert(out.end(), notes.begin(), notes.end());
    return out;
}

size_t firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// Voices released with different periods: their rate counters, which decide when a new
// note's envelope takes its first step, repeat together only after hours of cycles, so a
// skipping chip sets each on by itself. The notes after the hold take attack 1, whose first
// step waits for the counter to wrap round when it stands above 32: any counter out of
// place moves a note by up to 33 ms. Also across a change of the chip model while held.
TEST(SidChip, AHeldChipWithDifferentReleasesOnItsVoicesSkipsTheHeldTimeExactly) {
    for (const bool changeModel : {false, true})
    for (const int heldSamples : {1, 98765, 441000}) {
        SCOPED_TRACE(testing::Message() << "held " << heldSamples << " samples" << (changeModel ? ", model changed" : ""));
        SidChip held, clocked;
        SidChip* chips[2] = {&held, &clocked};
        std::vector<int16_t> before[2];
        for (int k = 0; k < 2; ++k) {
            setUp(*chips[k], SamplingMethod::Interpolate, ChipModel::Mos8580);
            before[k] = releaseWithDifferentPeriods(*chips[k]);
        }
        ASSERT_EQ(peakToPeak(std::vector<int16_t>(before[0].end() - 4410, before[0].end())), 0) << "released";

        held.hold(before[0].back(), 9);
        ASSERT_TRUE(held.holding());
        render(held, heldSamples);
        render(clocked, heldSamples);
        std::vector<int16_t> after[2];
        // The other model's voice and filter levels step the output, and the held chip
        // must let that step be heard as the clocked one does.
        constexpr int kAfterModelChange = 2205;
        if (changeModel)
            for (int k = 0; k < 2; ++k) {
                chips[k]->setChipModel(ChipModel::Mos6581);
                after[k] = render(*chips[k], kAfterModelChange);
            }
        for (int k = 0; k < 2; ++k) {
            startNotesWithAttack1(*chips[k]);
            EXPECT_FALSE(chips[k]->holding());
            const std::vector<int16_t> notes = playNotesOneAfterTheOther(*chips[k]);
            after[k].insert(after[k].end(), notes.begin(), notes.end());
        }
        EXPECT_GT(peakToPeak(after[1]), 10000) << "the notes sound";
        if (changeModel) {
            EXPECT_GT(peakToPeak(std::vector<int16_t>(after[1].begin(), after[1].begin() + kAfterModelChange)), 1000)
                << "the model change is heard";
        }
        const size_t first = firstDifference(after[0], after[1]);
        EXPECT_EQ(first, after[0].size()) << "first difference at sample " << first;
    }
}

// While held, a write that a chip at rest can let be heard (a gate, an envelope, the filter,
// the volume) wakes it at once, and one it cannot (a silent voice's frequency, pulse width
// or waveform bits) goes in without waking it. Either way the chip comes out of the hold as
// one clocked all along: the writes' own sound, then the notes after them.
TEST(SidChip, AHeldChipWakesOnAWriteThatCanBeHeardAndTakesTheOthersWhileHeld) {
    struct Case {
        const char* what;
        int reg;
        uint8_t value;
        bool wakes;
    };
    const Case cases[] = {
        {"gate of voice 2", 7 + kControl, 0x41, true},
        {"release of voice 3", 14 + kSustainRelease, 0xF5, true},
        {"attack and decay of voice 1", kAttackDecay, 0x44, true},
        {"cutoff", kCutoffHi, 0x80, true},
        {"resonance and routing", kResonanceRouting, 0xF1, true},
        {"volume", kModeVolume, 0x1A, true},
        {"frequency of voice 2", 7 + kFreqHi, 0x30, false},
        {"pulse width of voice 3", 14 + 2, 0x55, false},
        {"triangle and ring modulation on voice 1", kControl, 0x14, false},
        {"noise, test bit and sync on voice 3", 14 + kControl, 0x8A, false},
    };
    for (const bool skip : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(skip ? "skipping" : "clocking");
        SidChip held, clocked;
        held.allowHeldTimeSkip(skip);
        SidChip* chips[2] = {&held, &clocked};
        std::vector<int16_t> before[2], after[2];
        for (int k = 0; k < 2; ++k) {
            setUp(*chips[k], SamplingMethod::Fast, ChipModel::Mos8580);
            before[k] = releaseWithDifferentPeriods(*chips[k]);
        }
        held.hold(before[0].back(), kDifferentReleasesPeriod);
        ASSERT_TRUE(held.holding());
        for (int k = 0; k < 2; ++k) {
            render(*chips[k], 12345);
            chips[k]->write(c.reg, c.value);
            if (k == 0) {
                EXPECT_EQ(held.holding(), !c.wakes);
            }
            after[k] = render(*chips[k], 5432);
            startNotesWithAttack1(*chips[k]);
            const std::vector<int16_t> notes = playNotesOneAfterTheOther(*chips[k]);
            after[k].insert(after[k].end(), notes.begin(), notes.end());
        }
        EXPECT_GT(peakToPeak(after[1]), 10000) << "the notes sound";
        const size_t first = firstDifference(after[0], after[1]);
        EXPECT_EQ(first, after[0].size()) << "first difference at sample " << first;
    }
}

// Only a chip whose envelopes have all come to rest at zero, where time moves nothing but
// their rate counters round their periods, is held when it skips.
TEST(SidChip, ASkippingChipIsNotHeldBeforeItsEnvelopesRest) {
    struct Case {
        const char* what;
        void (*act)(SidChip&);
        bool sounds;  // what is not at rest yet can be heard
    };
    const Case cases[] = {
        {"a voice still releasing, over 24 s",
         [](SidChip& chip) {
             chip.write(kSustainRelease, 0xFF);
             chip.write(kControl, kSawtoothGate);
             render(chip, 4410);
             chip.write(kControl, kSawtoothGate & ~1);
             render(chip, 44100);
         },
         true},
        // The counter runs on to its wrap-around at 0x8000 before the release takes a step.
        {"a rate counter above the release period it was just given",
         [](SidChip& chip) { chip.write(kSustainRelease, 0x00); }, false},
        // Released before the attack's first step, the envelope goes from 0 to the top.
        {"a gate shorter than the attack's first step",
         [](SidChip& chip) {
             chip.write(kAttackDecay, 0xF0);
             chip.write(kControl, kSawtoothGate);
             chip.clock(5);
             chip.write(kControl, kSawtoothGate & ~1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SidChip chip;
        setUp(chip, SamplingMethod::Fast, ChipModel::Mos6581);
        ASSERT_TRUE(chip.skipsHeldTime());
        chip.write(kModeVolume, 0x0F);
        chip.write(kSustainRelease, 0x0F);
        chip.write(kFreqHi, 0x20);
        render(chip, 44100);
        c.act(chip);
        chip.hold(0, 9);
        EXPECT_FALSE(chip.holding());
        if (c.sounds) {
            EXPECT_GT(peakToPeak(render(chip, 4410)), 1000) << "still sounding";
        } else {
            render(chip, 1500);  // past the wrap-around
            chip.hold(0, 9);
            EXPECT_TRUE(chip.holding());
        }
    }
}

}  // namespace
