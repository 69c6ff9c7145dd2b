// SPDX-License-Identifier: GPL-2.0-or-later
// Tells when an emulated chip has gone quiet for good, so that clocking it can stop: every
// gate has been off, with no register changed that a chip at rest lets be heard, for longer
// than the slowest release set can take, and the output has stayed at one value for a
// second. From then on the chip's output stays at that value until a heard register
// changes, and all that still moves inside it that a later note can hear is the envelopes'
// rate counters, each running round its release period. So the chip can be held
// (SidChip::hold) and, on the next change, be caught up on the held time: the next note then
// starts exactly as it would have. What is not kept is the phase of a silent voice's
// oscillator, which a note restarts anyway; only a note synced or ring-modulated by a voice
// that did not play since can come out in another phase.
#pragma once

#include <cstdint>

#include "player/sid_image.h"

class ChipIdle {
public:
    // Sets the clock and sample rate the waits are counted in and forgets all history.
    void start(int clockFrequency, int sampleRate);

    // Whether the chip can be held for the chunk that is about to be rendered with `image`.
    // Never while `playing`; and for a chip that catches up by clocking (`skipsHeldTime`
    // false), not when the repeat period is so long that clocking it would cost more than a
    // fraction of a chunk.
    bool quiet(const SidImage& image, bool playing, bool skipsHeldTime) const;
    // After a rendered chunk of `count` samples whose chunk wrote `image`.
    void rendered(const SidImage& image, const int16_t* samples, int count);
    // The value held output repeats: the last rendered sample.
    int16_t heldSample() const { return lastSample_; }

    // The cycles after which the quiet chip's state repeats: the least common multiple of
    // the three voices' release periods.
    static uint64_t repeatPeriod(const SidImage& image);

    // Samples of release a chip needs at most with the release nibbles of `image`, beyond
    // which a gated-off voice is surely at zero.
    int64_t releaseSamples(const SidImage& image) const;

private:
    int clock_ = 0;
    int rate_ = 0;
    bool known_ = false;         // an image has been rendered since start
    SidImage last_ = {};         // the image the last rendered chunk wrote
    int64_t unchanged_ = 0;      // samples rendered since a heard register last changed
    int64_t steady_ = 0;         // trailing samples equal to lastSample_
    int16_t lastSample_ = 0;
};
