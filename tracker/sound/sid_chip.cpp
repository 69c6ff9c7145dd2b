// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sid_chip.h"

#include <sidplay/builders/resid.h>

#include <algorithm>
#include <iterator>

#include "player/sid_image.h"

namespace {

// Sample positions are kept in cycles as 16.16 fixed point.
constexpr int kFixpShift = 16;
constexpr int kFixpMask = (1 << kFixpShift) - 1;
constexpr int kFixpHalf = 1 << (kFixpShift - 1);
constexpr uint8_t kOutputBits = 16;

}  // namespace

// The chip's only clock: the builder asks it how many cycles passed since its last access.
struct SidChip::Context final : EventContext {
    event_clock_t now = 0;

    void cancel(Event*) override {}
    void schedule(Event*, event_clock_t, event_phase_t) override {}
    event_clock_t getTime(event_phase_t) const override { return now; }
    event_clock_t getTime(event_clock_t since, event_phase_t) const override { return now - since; }
    event_phase_t phase() const override { return EVENT_CLOCK_PHI1; }
};

// A SID on its own: no CPU to interrupt, no memory to read.
struct SidChip::Environment final : c64env {
    explicit Environment(Context* context) : c64env(context) {}

    void interruptIRQ(bool) override {}
    void interruptNMI() override {}
    void interruptRST() override {}
    void signalAEC(bool) override {}
    uint8_t readMemRamByte(uint_least16_t) override { return 0; }
    void sid2crc(uint8_t) override {}
    void lightpen() override {}
};

// One builder per chip, so unlocking and locking again always gives back the same chip.
struct SidChip::Builder {
    ReSIDBuilder resid{"tessduo"};
    sidemu* chip = nullptr;
};

namespace {

sid2_model_t builderModel(ChipModel model) {
    return model == ChipModel::Mos8580 ? SID2_MOS8580 : SID2_MOS6581;
}

}  // namespace

SidChip::SidChip()
    : context_(std::make_unique<Context>()),
      environment_(std::make_unique<Environment>(context_.get())),
      builder_(std::make_unique<Builder>()) {
    if (builder_->resid.create(1) == 1) {
        builder_->resid.filter(true);
        lockChip();
    }
    setSamplingParameters(sampling_.clockFrequency, sampling_.method, sampling_.sampleFrequency,
                          sampling_.passFrequency, sampling_.filterScale);
}

SidChip::~SidChip() {
    if (builder_->chip) builder_->resid.unlock(builder_->chip);
}

bool SidChip::valid() const { return builder_->chip != nullptr; }

int SidChip::setSamplingParameters(double clockFrequency, SamplingMethod method,
                                   double sampleFrequency, double passFrequency,
                                   double filterScale) {
    if (!(clockFrequency > 0.0) || !(sampleFrequency > 0.0)) return 0;
    sampling_ = {clockFrequency, method, sampleFrequency, passFrequency, filterScale};
    cyclesPerSample_ = static_cast<int>(clockFrequency / sampleFrequency * (1 << kFixpShift) + 0.5);
    sampleOffset_ = 0;
    samplePrevious_ = 0;
    return 1;
}

void SidChip::reset() {
    // The builder restarts its own count of cycles at 0 on reset, so ours does too.
    context_->now = 0;
    holding_ = false;
    std::fill(std::begin(written_), std::end(written_), 0);
    if (builder_->chip) builder_->chip->reset();
    applyMutes();
}

void SidChip::lockChip() {
    builder_->chip = builder_->resid.lock(environment_.get(), builderModel(model_));
    envelopes_.detach();
    if (!builder_->chip) return;
    // Lets the builder run all cycles since the last access in one call instead of one call
    // per cycle.
    builder_->chip->optimisation(1);
    envelopes_.attach(builder_->chip, &builder_->resid, context_.get());
    applyMutes();
}

void SidChip::applyMutes() {
    if (!builder_->chip) return;
    for (int v = 0; v < kVoicesPerChip; ++v) builder_->chip->voice(static_cast<uint_least8_t>(v), 0, muted_[v]);
}

void SidChip::mute(int voice, bool muted) {
    if (voice < 0 || voice >= kVoicesPerChip) return;
    muted_[voice] = muted;
    applyMutes();
}

void SidChip::setChipModel(ChipModel model) {
    model_ = model;
    if (!builder_->chip) return;
    // The model sets the voices' and the filter's levels, so a held chip's output no longer
    // stands at the value it repeats: it goes on being clocked. The cycles up to now still
    // run with the model they were clocked with.
    resume();
    builder_->chip->output(kOutputBits);
    builder_->resid.unlock(builder_->chip);
    lockChip();
}

void SidChip::write(int reg, uint8_t value) {
    if (reg < 0 || reg >= kSidRegisterCount || !builder_->chip) return;
    if (holding_) {
        // Writing the value a register already holds changes nothing in the chip.
        if (written_[reg] == value) return;
        // A held chip's time stands still, so the builder applies such a write without
        // clocking first.
        if (!silentAtRest(reg, written_[reg], value)) resume();
    }
    written_[reg] = value;
    builder_->chip->write(static_cast<uint_least8_t>(reg), value);
}

void SidChip::clock(int cycles) {
    if (cycles <= 0) return;
    if (holding_ && skipping_)
        heldCycles_ += static_cast<uint64_t>(cycles);
    else if (holding_)
        heldCycles_ = (heldCycles_ + static_cast<uint64_t>(cycles)) % heldPeriod_;
    else
        context_->now += static_cast<event_clock_t>(cycles);
}

void SidChip::hold(int16_t value, uint64_t period) {
    if (holding_ || !builder_->chip) return;
    skipping_ = skipsHeldTime();
    if (skipping_ && !envelopes_.atRest()) return;
    holding_ = true;
    heldValue_ = value;
    heldPeriod_ = period > 0 ? period : 1;
    heldCycles_ = 0;
}

void SidChip::resume() {
    if (!holding_) return;
    holding_ = false;
    if (skipping_)
        envelopes_.skip(heldCycles_);
    else
        clock(static_cast<int>(heldCycles_));
    // The output stood still, so the sample one cycle before the next point is that value.
    samplePrevious_ = heldValue_;
}

bool SidChip::silentAtRest(int reg, uint8_t from, uint8_t to) {
    if (reg < 0 || reg >= kVoicesPerChip * kVoiceRegisterStride) return from == to;
    switch (reg % kVoiceRegisterStride) {
        case kRegFreqLow:
        case kRegFreqHigh:
        case kRegPulseLow:
        case kRegPulseHigh:
            return true;
        case kRegControl:
            return ((from ^ to) & kControlGate) == 0;
        default:
            return from == to;
    }
}

uint64_t SidChip::cycles() const { return static_cast<uint64_t>(context_->now); }

int16_t SidChip::output() {
    if (holding_) return heldValue_;
    if (!builder_->chip) return 0;
    return static_cast<int16_t>(builder_->chip->output(kOutputBits));
}

// Both methods follow reSID's own: the loop stops at a full buffer with the rest of the budget
// left in `cycles`, or at a budget too short for the next sample point, which is then spent
// and moves that point closer.
int SidChip::clockFast(int& cycles, int16_t* buffer, int maxSamples) {
    // Each sample is the output at the cycle nearest to its exact position.
    int produced = 0;
    for (;;) {
        const int nextOffset = sampleOffset_ + cyclesPerSample_ + kFixpHalf;
        const int step = nextOffset >> kFixpShift;
        if (step > cycles) break;
        if (produced >= maxSamples) return produced;
        clock(step);
        cycles -= step;
        sampleOffset_ = (nextOffset & kFixpMask) - kFixpHalf;
        buffer[produced++] = output();
    }
    clock(cycles);
    sampleOffset_ -= cycles << kFixpShift;
    cycles = 0;
    return produced;
}

int SidChip::clockInterpolate(int& cycles, int16_t* buffer, int maxSamples) {
    // Each sample blends the outputs one cycle before and at the sample point by how far the
    // exact position lies past that cycle.
    int produced = 0;
    for (;;) {
        const int nextOffset = sampleOffset_ + cyclesPerSample_;
        const int step = nextOffset >> kFixpShift;
        if (step > cycles) break;
        if (produced >= maxSamples) return produced;
        if (step > 0) {
            clock(step - 1);
            samplePrevious_ = output();
            clock(1);
        }
        cycles -= step;
        sampleOffset_ = nextOffset & kFixpMask;
        const int16_t sampleNow = output();
        const int64_t blend =
            (static_cast<int64_t>(sampleOffset_) * (sampleNow - samplePrevious_)) >> kFixpShift;
        buffer[produced++] = static_cast<int16_t>(samplePrevious_ + blend);
        samplePrevious_ = sampleNow;
    }
    if (cycles > 0) {
        clock(cycles - 1);
        samplePrevious_ = output();
        clock(1);
    }
    sampleOffset_ -= cycles << kFixpShift;
    cycles = 0;
    return produced;
}

int SidChip::clock(int& cycles, int16_t* buffer, int maxSamples) {
    if (cycles < 0) cycles = 0;
    if (sampling_.method == SamplingMethod::Fast) return clockFast(cycles, buffer, maxSamples);
    return clockInterpolate(cycles, buffer, maxSamples);
}
