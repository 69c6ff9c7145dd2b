// SPDX-License-Identifier: GPL-2.0-or-later
// One chip per voice beside the two heard chips: each gets exactly the register writes of
// its heard chip, chunk by chunk, with the chip's other two voices muted inside reSID, so
// what it gives is that voice alone through its chip's filter and volume.
#pragma once

#include <cstdint>
#include <memory>

#include "player/sid_image.h"
#include "sound/sid_chip.h"

inline constexpr int kShadowVoices = kSidChipCount * kVoicesPerChip;

// A chip set up as `heard` is (sampling, model) that plays only voice 0..2 of it; null when
// the builder gives no chip.
std::unique_ptr<SidChip> makeVoiceChip(const SidChip& heard, int voice);

class VoiceShadows {
public:
    // Six chips after the two heard ones: voices 1 to 3 from heard[0], 4 to 6 from
    // heard[1]. False when a chip cannot be had.
    bool start(const SidChip& first, const SidChip& second, int clockFrequency, int sampleRate);
    bool started() const { return started_; }

    // One chunk of the heard chips: each shadow gets its chip's image, then `frames`
    // samples into out[voice]. Where held[chip] the heard chip repeated its last sample for
    // this chunk; its shadows then hold theirs the same way (SidChip::hold) with the chip's
    // repeat period, and wake as the heard chip does on the first heard change.
    void render(const SidImage* images, int frames, const bool* held, const uint64_t* repeatPeriods,
                int16_t* const* out);

    // The shadows' own clock, the same for all six: cycles clocked since they started.
    uint64_t cycles() const { return started_ ? chips_[0]->cycles() : 0; }

    // reSID's envelope output of the voice, 0..255, or -1 where it cannot be read.
    int envelopeLevel(int voice) const;

private:
    std::unique_ptr<SidChip> chips_[kShadowVoices];
    int16_t lastSample_[kShadowVoices] = {};
    int clock_ = 0;
    int rate_ = 0;
    bool started_ = false;
};
