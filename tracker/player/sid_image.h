// SPDX-License-Identifier: GPL-2.0-or-later
// The register images the playroutine fills: the 25 write registers $00..$18 of one SID chip
// as the player last computed them. The player never talks to a chip; the output paths read
// these images after each frame and send them on.
#pragma once

#include <cstdint>

inline constexpr int kSidRegisterCount = 25;
inline constexpr int kSidChipCount = 2;
inline constexpr int kVoicesPerChip = 3;

// Voice registers, relative to the voice's base (7 x voice).
inline constexpr int kVoiceRegisterStride = 7;
inline constexpr int kRegFreqLow = 0;
inline constexpr int kRegFreqHigh = 1;
inline constexpr int kRegPulseLow = 2;
inline constexpr int kRegPulseHigh = 3;
inline constexpr int kRegControl = 4;
inline constexpr int kRegAttackDecay = 5;
inline constexpr int kRegSustainRelease = 6;

// Chip-wide registers.
inline constexpr int kRegCutoffLow = 0x15;
inline constexpr int kRegCutoff = 0x16;
inline constexpr int kRegResonanceRouting = 0x17;
inline constexpr int kRegFilterModeVolume = 0x18;

// Control register bits.
inline constexpr uint8_t kControlGate = 0x01;
inline constexpr uint8_t kControlSync = 0x02;
inline constexpr uint8_t kControlRing = 0x04;
inline constexpr uint8_t kControlTest = 0x08;
inline constexpr uint8_t kControlTriangle = 0x10;
inline constexpr uint8_t kControlSawtooth = 0x20;
inline constexpr uint8_t kControlPulse = 0x40;
inline constexpr uint8_t kControlNoise = 0x80;

struct SidImage {
    uint8_t reg[kSidRegisterCount];
};

// Both chips' registers at one moment: the tracker's images after a frame, or a C64's chips
// after a play call.
struct RegisterFrame {
    uint8_t reg[kSidChipCount][kSidRegisterCount];
};

// The bits of each register that a comparison of two frames looks at.
struct RegisterMask {
    uint8_t reg[kSidChipCount][kSidRegisterCount];
};

// sidImages[0] belongs to channels 1..3 and the first chip, sidImages[1] to channels 4..6
// and the second chip. Written by the player and the test-note code under PlayerGuard; the
// output paths read them under the same guard.
extern SidImage sidImages[kSidChipCount];

// Register number of a voice register of voice 0..2.
constexpr int voiceRegister(int voice, int reg) { return voice * kVoiceRegisterStride + reg; }
