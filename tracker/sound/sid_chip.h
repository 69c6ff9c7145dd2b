// SPDX-License-Identifier: GPL-2.0-or-later
// One emulated SID chip: reSID as handed out by the ReSIDBuilder, with the few operations the
// sound output needs. The builder's chip is clocked lazily against an event context that this
// class owns: moving the context's cycle counter forward is how the chip is clocked, and the
// next register write or output read first runs the chip up to that point. The two sampling
// methods are built on top of that per-cycle output.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/sid_image.h"
#include "sound/resid_envelopes.h"

enum class SamplingMethod : uint8_t { Fast, Interpolate };
enum class ChipModel : uint8_t { Mos6581, Mos8580 };

struct SamplingParameters {
    double clockFrequency = 985248.0;
    SamplingMethod method = SamplingMethod::Fast;
    double sampleFrequency = 44100.0;
    // Only resampling methods would use these two; the chip keeps them as given.
    double passFrequency = 20000.0;
    double filterScale = 0.97;
};

class SidChip {
public:
    // Creates and locks one chip as a 6581 with filter emulation on, sampling at 44100 Hz
    // from the PAL clock. valid() tells whether the builder gave a chip.
    SidChip();
    ~SidChip();
    SidChip(const SidChip&) = delete;
    SidChip& operator=(const SidChip&) = delete;

    bool valid() const;

    // 1 when taken; 0 (nothing changed) when the clock or sample frequency is not positive.
    // Starts the sample grid afresh.
    int setSamplingParameters(double clockFrequency, SamplingMethod method, double sampleFrequency,
                              double passFrequency, double filterScale);
    const SamplingParameters& samplingParameters() const { return sampling_; }

    void reset();
    // The builder fixes the model when it locks a chip, so this unlocks and locks again; the
    // chip's registers and sound go on unchanged, and a held chip is clocked again.
    void setChipModel(ChipModel model);
    ChipModel chipModel() const { return model_; }

    // Register 0..24; other numbers are ignored.
    void write(int reg, uint8_t value);
    // Runs the chip for the given number of cycles without producing samples.
    void clock(int cycles);
    // Runs the chip for at most `cycles` cycles, producing mono samples at the sample
    // frequency into buffer[0..maxSamples). Returns the number of samples produced; `cycles`
    // keeps what is left of the budget when the buffer filled first, else it becomes 0.
    int clock(int& cycles, int16_t* buffer, int maxSamples);
    // Cycles clocked since the last reset: the chip's own time.
    uint64_t cycles() const;
    // Silences voice 0..2 at its output into the filter and mixer, which go on acting on the
    // voices still heard; kept across reset and a change of model.
    void mute(int voice, bool muted);
    // Voice 0..2's envelope output as reSID has it now, 0..255; -1 where the builder's chip
    // cannot be reached (see sound/resid_envelopes.h).
    int envelopeLevel(int voice) const { return envelopes_.level(voice); }

    // Stops clocking a chip whose output stands still at `value` and whose state repeats
    // every `period` cycles: from now on clocking only counts the cycles and produces
    // `value`, on the same sample grid. The first write of a value that differs from the
    // one last written, or resume(), catches the chip up on the counted cycles and goes on
    // as if it had been clocked all along. A chip that skipsHeldTime() moves its envelope
    // counters on at once and ignores `period`, but is only held with every envelope
    // released to zero; any other is clocked for the counted cycles modulo the period.
    // While held, a write that silentAtRest() lets through changes the chip without waking
    // it: the pulse modulation of an instrument that has been released goes on writing.
    void hold(int16_t value, uint64_t period);
    void resume();
    // Whether register `reg` going from `from` to `to` cannot be heard from a chip whose
    // envelopes are all at zero: a voice's frequency, pulse width and waveform bits only
    // shape an oscillator whose output is then multiplied by zero. Gates, envelopes, filter
    // and volume are heard.
    static bool silentAtRest(int reg, uint8_t from, uint8_t to);
    // May be asked from any thread.
    bool holding() const { return holding_.load(std::memory_order_relaxed); }
    bool skipsHeldTime() const { return skipAllowed_ && envelopes_.attached(); }
    // Lets a test take the clocking way of catching up.
    void allowHeldTimeSkip(bool allowed) { skipAllowed_ = allowed; }

private:
    struct Context;
    struct Environment;
    struct Builder;
    void lockChip();
    void applyMutes();
    int16_t output();
    int clockFast(int& cycles, int16_t* buffer, int maxSamples);
    int clockInterpolate(int& cycles, int16_t* buffer, int maxSamples);

    std::unique_ptr<Context> context_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<Builder> builder_;
    SamplingParameters sampling_;
    ChipModel model_ = ChipModel::Mos6581;
    int cyclesPerSample_ = 0;  // 16.16 fixed point
    int sampleOffset_ = 0;     // 16.16 fixed point, position of the next sample point
    int16_t samplePrevious_ = 0;
    uint8_t written_[32] = {};   // the last value written to each register
    std::atomic<bool> holding_{false};
    int16_t heldValue_ = 0;
    uint64_t heldPeriod_ = 1;
    uint64_t heldCycles_ = 0;    // counted while holding, modulo heldPeriod_ unless skipping
    bool skipping_ = false;      // this hold ends by skipping the envelopes' time
    bool skipAllowed_ = true;
    bool muted_[kVoicesPerChip] = {};
    ReSidEnvelopes envelopes_;
};
