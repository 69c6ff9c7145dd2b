// SPDX-License-Identifier: GPL-2.0-or-later
// A 6502: the documented NMOS instruction set with its flags (decimal mode
// included) and cycle counts, over 64 KiB of memory in which up to two SID chips are mapped.
// Every write into a SID range is recorded with the cycle it happened in. An undocumented
// opcode stops the CPU instead of guessing what it does.
#pragma once

#include <cstdint>
#include <vector>

// Status register bits.
inline constexpr uint8_t kFlagCarry = 0x01;
inline constexpr uint8_t kFlagZero = 0x02;
inline constexpr uint8_t kFlagInterrupt = 0x04;
inline constexpr uint8_t kFlagDecimal = 0x08;
inline constexpr uint8_t kFlagBreak = 0x10;
inline constexpr uint8_t kFlagUnused = 0x20;
inline constexpr uint8_t kFlagOverflow = 0x40;
inline constexpr uint8_t kFlagNegative = 0x80;

inline constexpr int kCpuSidChips = 2;
inline constexpr int kSidRangeBytes = 0x20;

struct SidWrite {
    int chip;          // 0 or 1
    uint8_t reg;       // 0..0x1F
    uint8_t value;
    uint64_t cycle;    // CPU cycle count after the writing instruction
};

struct CpuMemory {
    uint8_t bytes[0x10000];
    int sidBase[kCpuSidChips];          // -1 when the chip is not mapped
    std::vector<SidWrite> sidWrites;    // in write order
};

struct Cpu6502 {
    uint8_t a, x, y, s, p;
    uint16_t pc;
    uint64_t cycles;
    uint8_t lastOpcode;                 // the opcode of the last instruction run or refused
};

// Zeroed memory without SID chips; a CPU at PC 0 with S = $FF and only the unused flag set.
void resetCpuMemory(CpuMemory& memory);
void resetCpu(Cpu6502& cpu);
// Maps SID chip 0 or 1 at base (32 registers).
void mapSid(CpuMemory& memory, int chip, uint16_t base);

uint8_t readByte(const CpuMemory& memory, uint16_t address);
void writeByte(CpuMemory& memory, uint16_t address, uint8_t value, uint64_t cycle);

// Runs one instruction. Returns 1, or 0 (nothing changed but lastOpcode) on an undocumented
// opcode.
int stepCpu(Cpu6502& cpu, CpuMemory& memory);

// Calls the subroutine at address as a JSR would and runs until its RTS returns, at most
// maxInstructions instructions. Returns 1 when it returned, 0 on an undocumented opcode or
// when the limit was reached. The cycles of the call (the JSR that calls it included) are
// added to cpu.cycles.
int callSubroutine(Cpu6502& cpu, CpuMemory& memory, uint16_t address, int maxInstructions);
