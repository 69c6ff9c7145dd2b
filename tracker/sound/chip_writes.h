// SPDX-License-Identifier: GPL-2.0-or-later
// How a register image reaches a chip. Both output paths send all 25 registers in one order:
// filter and volume first, the envelopes of all three voices before any frequency or pulse
// register, and the three control registers (gate and waveform) last. The emulated chips
// also get 4 cycles between the groups, so the control registers land 12 cycles after the
// envelopes.
//
// Written for any chip with write(reg, value), clock(cycles) and clock(budget, buffer, max),
// so the sequence can be checked against a recording chip.
#pragma once

#include <cstdint>

#include "player/player_lock.h"
#include "player/sid_image.h"

inline constexpr uint8_t sidWriteOrder[kSidRegisterCount] = {
    kRegCutoffLow, kRegCutoff, kRegResonanceRouting, kRegFilterModeVolume,
    voiceRegister(0, kRegAttackDecay), voiceRegister(1, kRegAttackDecay), voiceRegister(2, kRegAttackDecay),
    voiceRegister(0, kRegSustainRelease), voiceRegister(1, kRegSustainRelease), voiceRegister(2, kRegSustainRelease),
    voiceRegister(0, kRegFreqLow), voiceRegister(1, kRegFreqLow), voiceRegister(2, kRegFreqLow),
    voiceRegister(0, kRegFreqHigh), voiceRegister(1, kRegFreqHigh), voiceRegister(2, kRegFreqHigh),
    voiceRegister(0, kRegPulseLow), voiceRegister(1, kRegPulseLow), voiceRegister(2, kRegPulseLow),
    voiceRegister(0, kRegPulseHigh), voiceRegister(1, kRegPulseHigh), voiceRegister(2, kRegPulseHigh),
    voiceRegister(0, kRegControl), voiceRegister(1, kRegControl), voiceRegister(2, kRegControl),
};

// Positions in sidWriteOrder where the emulated chip is clocked before going on: after the
// envelopes, the frequencies and the pulse widths.
inline constexpr int kWriteGroupEnds[] = {10, 16, 22};
inline constexpr int kCyclesBetweenWriteGroups = 4;
// Cycles given beyond the exact length of a chunk, so the last sample point is always reached.
inline constexpr int kExtraBudgetCycles = 4;

// frameCount x clock / rate + 4, rounded down; computed wide so that long chunks cannot
// overflow.
inline int cycleBudget(int frameCount, int clockFrequency, int sampleRate) {
    if (sampleRate <= 0) return 0;
    return static_cast<int>(static_cast<int64_t>(frameCount) * clockFrequency / sampleRate) +
           kExtraBudgetCycles;
}

template <class Chip>
void writeImage(Chip& chip, const SidImage& image) {
    int position = 0;
    for (int groupEnd : kWriteGroupEnds) {
        for (; position < groupEnd; ++position)
            chip.write(sidWriteOrder[position], image.reg[sidWriteOrder[position]]);
        chip.clock(kCyclesBetweenWriteGroups);
    }
    for (; position < kSidRegisterCount; ++position)
        chip.write(sidWriteOrder[position], image.reg[sidWriteOrder[position]]);
}

// Writes each image into its chip under the player lock and renders frameCount samples of
// each: the first chip into left, then the second into right. Cycles left in a budget once
// frameCount samples exist are dropped.
template <class Chip>
void renderChipPair(Chip& first, Chip& second, int16_t* left, int16_t* right, int frameCount,
                    int clockFrequency, int sampleRate) {
    Chip* chips[kSidChipCount] = {&first, &second};
    int16_t* buffers[kSidChipCount] = {left, right};
    for (int c = 0; c < kSidChipCount; ++c) {
        {
            PlayerGuard guard;
            writeImage(*chips[c], sidImages[c]);
        }
        int budget = cycleBudget(frameCount, clockFrequency, sampleRate);
        chips[c]->clock(budget, buffers[c], frameCount);
    }
}
