// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/voice_shadows.h"

#include "sound/chip_writes.h"

// Renders six voices separately by running one extra chip per voice, configured from a heard chip
// with its other voices muted. A successful start must come first: until then render leaves its
// output buffers untouched. Each render carries every chip's final sample into the next chunk as
// its hold level.
std::unique_ptr<SidChip> makeVoiceChip(const SidChip& heard, int voice) {
    auto chip = std::make_unique<SidChip>();
    if (!chip->valid()) return nullptr;
    const SamplingParameters& p = heard.samplingParameters();
    chip->setSamplingParameters(p.clockFrequency, p.method, p.sampleFrequency, p.passFrequency, p.filterScale);
    chip->reset();
    chip->setChipModel(heard.chipModel());
    for (int v = 0; v < kVoicesPerChip; ++v) chip->mute(v, v != voice);
    return chip;
}

bool VoiceShadows::start(const SidChip& first, const SidChip& second, int clockFrequency, int sampleRate) {
    // Cleared first, so a failure partway through the loop leaves render and envelopeLevel
    // refusing to touch missing chips.
    started_ = false;
    const SidChip* heard[kSidChipCount] = {&first, &second};
    for (int v = 0; v < kShadowVoices; ++v) {
        // With three voices per chip, v = 4 gives heard[1] and its voice 1.
        chips_[v] = makeVoiceChip(*heard[v / kVoicesPerChip], v % kVoicesPerChip);
        if (!chips_[v]) return false;
        lastSample_[v] = 0;
    }
    clock_ = clockFrequency;
    rate_ = sampleRate;
    started_ = true;
    return true;
}

void VoiceShadows::render(const SidImage* images, int frames, const bool* held, const uint64_t* repeatPeriods,
                          int16_t* const* out) {
    if (!started_ || frames <= 0) return;
    for (int v = 0; v < kShadowVoices; ++v) {
        SidChip& chip = *chips_[v];
        const int c = v / kVoicesPerChip;
        if (held[c])
            chip.hold(lastSample_[v], repeatPeriods[c]);
        else
            chip.resume();
        writeImage(chip, images[c]);
        int budget = cycleBudget(frames, clock_, rate_);
        const int produced = chip.clock(budget, out[v], frames);
        // A budget always reaches the last sample point; anything short stays at the level.
        for (int i = produced; i < frames; ++i) out[v][i] = produced > 0 ? out[v][produced - 1] : lastSample_[v];
        // Taken after the fill, so even a chunk with no produced samples keeps the earlier level.
        lastSample_[v] = out[v][frames - 1];
    }
}

int VoiceShadows::envelopeLevel(int voice) const {
    if (!started_ || voice < 0 || voice >= kShadowVoices) return -1;
    return chips_[voice]->envelopeLevel(voice % kVoicesPerChip);
}
