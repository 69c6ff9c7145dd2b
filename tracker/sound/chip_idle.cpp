// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/chip_idle.h"

#include "sound/sid_chip.h"

#include <algorithm>
#include <numeric>

namespace {

// Cycles between envelope steps for each release (and attack) nibble.
constexpr int kRatePeriods[16] = {9,   32,   63,   95,   149,  220,   267,   313,
                                  392, 977,  1954, 3126, 3907, 11720, 19532, 31251};
// A release from 255 to 0 takes this many rate periods: one per level above 93, then 2, 4,
// 8, 16 and 30 per level as the envelope falls through its exponential steps.
constexpr int kReleaseStepsFromTop = 162 * 1 + 39 * 2 + 28 * 4 + 12 * 8 + 8 * 16 + 6 * 30;
// A rate period shortened below the running rate counter first lets the counter wrap.
constexpr int kRateCounterWrap = 0x8000;
// The output must also have stayed at one value this long, so the filters have settled.
constexpr int kSteadySeconds = 1;
// About a second of cycles: the most a held chip may have to be clocked on waking up.
constexpr uint64_t kMaxRepeatPeriod = 1 << 20;

// Whether a chip at rest would sound different with `to` than with `from`.
bool heardChange(const SidImage& from, const SidImage& to) {
    for (int r = 0; r < kSidRegisterCount; ++r)
        if (!SidChip::silentAtRest(r, from.reg[r], to.reg[r])) return true;
    return false;
}

bool anyGate(const SidImage& image) {
    for (int v = 0; v < kVoicesPerChip; ++v)
        if (image.reg[voiceRegister(v, kRegControl)] & kControlGate) return true;
    return false;
}

}  // namespace

void ChipIdle::start(int clockFrequency, int sampleRate) {
    *this = ChipIdle{};
    clock_ = clockFrequency;
    rate_ = sampleRate;
}

uint64_t ChipIdle::repeatPeriod(const SidImage& image) {
    uint64_t period = 1;
    for (int v = 0; v < kVoicesPerChip; ++v)
        period = std::lcm(period, uint64_t(kRatePeriods[image.reg[voiceRegister(v, kRegSustainRelease)] & 0x0F]));
    return period;
}

int64_t ChipIdle::releaseSamples(const SidImage& image) const {
    int64_t cycles = 0;
    for (int v = 0; v < kVoicesPerChip; ++v) {
        const int release = image.reg[voiceRegister(v, kRegSustainRelease)] & 0x0F;
        cycles = std::max<int64_t>(cycles, int64_t(kRatePeriods[release]) * kReleaseStepsFromTop);
    }
    cycles += kRateCounterWrap;
    return clock_ > 0 ? cycles * rate_ / clock_ + 1 : 0;
}

bool ChipIdle::quiet(const SidImage& image, bool playing, bool skipsHeldTime) const {
    if (playing || !known_ || rate_ <= 0) return false;
    if (heardChange(last_, image) || anyGate(image)) return false;
    if (!skipsHeldTime && repeatPeriod(image) > kMaxRepeatPeriod) return false;
    return unchanged_ >= releaseSamples(image) && steady_ >= int64_t(rate_) * kSteadySeconds;
}

void ChipIdle::rendered(const SidImage& image, const int16_t* samples, int count) {
    if (!known_ || heardChange(last_, image)) unchanged_ = 0;
    last_ = image;
    known_ = true;
    unchanged_ += count;
    for (int i = 0; i < count; ++i) {
        if (samples[i] == lastSample_) {
            ++steady_;
        } else {
            lastSample_ = samples[i];
            steady_ = 1;
        }
    }
}
