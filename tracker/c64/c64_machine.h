// SPDX-License-Identifier: GPL-2.0-or-later
// A packed playroutine on the 6502: the program's bytes in fresh memory at its start address,
// the two SID chips mapped at their addresses, init and play called as a C64 program calls
// them, with the cycles of each call counted.
#pragma once

#include <cstdint>

#include "c64/cpu6502.h"

struct C64Placement {
    uint16_t start;
    uint16_t sid1;
    uint16_t sid2;
    bool operator==(const C64Placement&) const = default;
};

inline constexpr C64Placement kDefaultPlacement{0x1000, 0xD400, 0xD500};

struct C64Machine {
    CpuMemory memory;
    Cpu6502 cpu;
    C64Placement at;
    int loadedBytes;    // program bytes from the start address on
};

// Fresh memory holding `size` bytes at the start address, both chips mapped. 0 when the bytes
// do not fit below $10000.
int loadProgram(C64Machine& machine, const C64Placement& at, const uint8_t* bytes, int size);

// Init with the subtune in A at the start address, then play at start + 3; each returns 1
// when the routine came back within a bound far above any sound call, and play adds its
// cycles (the JSR and RTS included) to *cycles when given.
int callInit(C64Machine& machine, int subtune);
int callPlay(C64Machine& machine, uint64_t* cycles = nullptr);
