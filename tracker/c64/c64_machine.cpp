// SPDX-License-Identifier: GPL-2.0-or-later
#include "c64/c64_machine.h"

#include <cstring>

namespace {

// About 1.4 million cycles: seventy PAL frames.
constexpr int kInstructionLimit = 200000;
constexpr int kPlayOffset = 3;

}  // namespace

int loadProgram(C64Machine& machine, const C64Placement& at, const uint8_t* bytes, int size) {
    // Checked before anything changes, so a refused load leaves the machine as it was. A start of
    // $1000 takes at most $F000 bytes, the last one at $FFFF.
    if (size < 0 || at.start + size > 0x10000) return 0;
    resetCpuMemory(machine.memory);
    if (size > 0) std::memcpy(machine.memory.bytes + at.start, bytes, static_cast<size_t>(size));
    // Mapped after the memory reset, which unmaps both chips.
    mapSid(machine.memory, 0, at.sid1);
    mapSid(machine.memory, 1, at.sid2);
    resetCpu(machine.cpu);
    machine.at = at;
    machine.loadedBytes = size;
    return 1;
}

int callInit(C64Machine& machine, int subtune) {
    machine.cpu.a = static_cast<uint8_t>(subtune);
    return callSubroutine(machine.cpu, machine.memory, machine.at.start, kInstructionLimit);
}

int callPlay(C64Machine& machine, uint64_t* cycles) {
    const uint64_t before = machine.cpu.cycles;
    const int ok = callSubroutine(machine.cpu, machine.memory, static_cast<uint16_t>(machine.at.start + kPlayOffset),
                                  kInstructionLimit);
    // Added to the caller's total even when the call failed, so the caller sets the starting value
    // and can sum several calls.
    if (cycles) *cycles += machine.cpu.cycles - before;
    return ok;
}
