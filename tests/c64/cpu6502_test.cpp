// SPDX-License-Identifier: GPL-2.0-or-later
// The test CPU against known 6502 behaviour: a table of small programs, each with the
// registers, flags, memory and cycle count it must end with.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mos6502_opcodes.h"
#include "c64/cpu6502.h"

namespace {

// Runs small machine-code programs on the emulated CPU and compares what they leave behind. Each
// case starts from a freshly reset CPU and memory, places its bytes, then either sets the program
// counter and single-steps with stepCpu or lets callSubroutine run a routine to its RTS. The
// table-driven test compares registers, cycles and memory; the others cover the opcode table, the
// log of writes to mapped SID ranges, and the two ways a call ends early. The one-letter flags let
// an expected P be written as a sum of bits.
constexpr uint8_t C = kFlagCarry, Z = kFlagZero, I = kFlagInterrupt, D = kFlagDecimal, B = kFlagBreak,
                  U = kFlagUnused, V = kFlagOverflow, N = kFlagNegative;

// The table fills this by position, so the order of the members is part of the table's format: a
// member added or moved here shifts the meaning of every entry.
struct Program {
    const char* what;
    uint16_t origin;
    std::vector<uint8_t> code;
    // Counts executed instructions, not those in the listing. "branch backwards" holds three but
    // runs seven: one LDX, then DEX and BNE three times each.
    int instructions;                                 // how many to run
    // May also hold code and vectors: "JSR and RTS" puts the RTS opcode at $0210, and the BRK
    // entries set the vector at $FFFE.
    std::vector<std::pair<uint16_t, uint8_t>> memory; // placed before the run
    // Expected afterwards; -1 = not checked.
    int a, x, y, p, s, pc;
    // Has no unchecked value, so each entry must state its total. For "branch backwards" that is
    // LDX 2, three DEX at 2, two taken BNE at 3 and a last BNE not taken at 2, which makes 16.
    uint64_t cycles;
    // Only the addresses listed are compared. Popped stack bytes stay in memory, so "BRK and RTI"
    // can still find the pushed flags with B set at $01FD after RTI has taken them back.
    std::vector<std::pair<uint16_t, uint8_t>> expectMemory;
};

// Lies outside what an 8-bit register or the 16-bit program counter can hold, so it cannot be
// mistaken for a real expectation.
constexpr int kAny = -1;

// Start state: A = X = Y = 0, S = $FF, P = only the unused bit.
const Program kPrograms[] = {
    {"LDA #$00 sets Z", 0x0200, {0xA9, 0x00}, 1, {}, 0x00, 0, 0, U | Z, 0xFF, 0x0202, 2, {}},
    {"LDA #$80 sets N", 0x0200, {0xA9, 0x80}, 1, {}, 0x80, 0, 0, U | N, kAny, kAny, 2, {}},
    {"ADC binary signed overflow", 0x0200, {0x18, 0xA9, 0x50, 0x69, 0x50}, 3, {}, 0xA0, 0, 0, U | N | V, kAny, kAny, 6, {}},
    {"ADC binary carry out", 0x0200, {0x38, 0xA9, 0xFF, 0x69, 0x00}, 3, {}, 0x00, 0, 0, U | Z | C, kAny, kAny, 6, {}},
    {"ADC binary negative overflow", 0x0200, {0x18, 0xA9, 0x80, 0x69, 0xFF}, 3, {}, 0x7F, 0, 0, U | V | C, kAny, kAny, 6, {}},
    {"SBC binary borrow, no overflow", 0x0200, {0x38, 0xA9, 0x50, 0xE9, 0xF0}, 3, {}, 0x60, 0, 0, U, kAny, kAny, 6, {}},
    {"SBC binary overflow", 0x0200, {0x38, 0xA9, 0x50, 0xE9, 0xB0}, 3, {}, 0xA0, 0, 0, U | N | V, kAny, kAny, 6, {}},
    {"SBC binary without carry subtracts one more", 0x0200, {0x18, 0xA9, 0x05, 0xE9, 0x03}, 3, {}, 0x01, 0, 0, U | C, kAny, kAny, 6, {}},
    // Decimal mode, NMOS flags: Z from the binary sum, N and V from the half-adjusted sum.
    {"ADC decimal 58+46", 0x0200, {0xF8, 0x18, 0xA9, 0x58, 0x69, 0x46}, 4, {}, 0x04, 0, 0, U | D | C | N | V, kAny, kAny, 8, {}},
    {"ADC decimal 99+01", 0x0200, {0xF8, 0x18, 0xA9, 0x99, 0x69, 0x01}, 4, {}, 0x00, 0, 0, U | D | C | N, kAny, kAny, 8, {}},
    {"ADC decimal 12+34+carry", 0x0200, {0xF8, 0x38, 0xA9, 0x12, 0x69, 0x34}, 4, {}, 0x47, 0, 0, U | D, kAny, kAny, 8, {}},
    {"SBC decimal 46-12", 0x0200, {0xF8, 0x38, 0xA9, 0x46, 0xE9, 0x12}, 4, {}, 0x34, 0, 0, U | D | C, kAny, kAny, 8, {}},
    {"SBC decimal 12-21 borrows", 0x0200, {0xF8, 0x38, 0xA9, 0x12, 0xE9, 0x21}, 4, {}, 0x91, 0, 0, U | D | N, kAny, kAny, 8, {}},
    {"SBC decimal 00-01", 0x0200, {0xF8, 0x38, 0xA9, 0x00, 0xE9, 0x01}, 4, {}, 0x99, 0, 0, U | D | N, kAny, kAny, 8, {}},
    {"CMP below", 0x0200, {0xA9, 0x40, 0xC9, 0x41}, 2, {}, 0x40, 0, 0, U | N, kAny, kAny, 4, {}},
    {"CPX equal", 0x0200, {0xA2, 0x10, 0xE0, 0x10}, 2, {}, 0, 0x10, 0, U | Z | C, kAny, kAny, 4, {}},
    {"CPY zero page above", 0x0200, {0xA0, 0x90, 0xC4, 0x10}, 2, {{0x10, 0x10}}, 0, 0, 0x90, U | C | N, kAny, kAny, 5, {}},
    {"ASL A carries bit 7 out", 0x0200, {0xA9, 0x81, 0x0A}, 2, {}, 0x02, 0, 0, U | C, kAny, kAny, 4, {}},
    {"ROR A takes the carry in", 0x0200, {0x38, 0xA9, 0x02, 0x6A}, 3, {}, 0x81, 0, 0, U | N, kAny, kAny, 6, {}},
    {"ROL A", 0x0200, {0x38, 0xA9, 0x80, 0x2A}, 3, {}, 0x01, 0, 0, U | C, kAny, kAny, 6, {}},
    {"LSR zero page", 0x0200, {0x46, 0x10}, 1, {{0x10, 0x01}}, 0, 0, 0, U | Z | C, kAny, kAny, 5, {{0x10, 0x00}}},
    {"INC absolute wraps", 0x0200, {0xEE, 0x00, 0x03}, 1, {{0x0300, 0xFF}}, 0, 0, 0, U | Z, kAny, kAny, 6, {{0x0300, 0x00}}},
    {"DEC absolute,X", 0x0200, {0xA2, 0x05, 0xDE, 0xFE, 0x02}, 2, {{0x0303, 0x00}}, 0, 5, 0, U | N, kAny, kAny, 9, {{0x0303, 0xFF}}},
    {"BIT copies bits 7 and 6", 0x0200, {0xA9, 0x01, 0x24, 0x10}, 2, {{0x10, 0xC0}}, 0x01, 0, 0, U | Z | N | V, kAny, kAny, 5, {}},
    {"AND, ORA, EOR", 0x0200, {0xA9, 0xF0, 0x29, 0x3C, 0x09, 0x01, 0x49, 0xFF}, 4, {}, 0xCE, 0, 0, U | N, kAny, kAny, 8, {}},
    {"branch taken in the page", 0x0200, {0xA2, 0x00, 0xF0, 0x02, 0xEA, 0xEA, 0xE8}, 3, {}, 0, 1, 0, U, kAny, 0x0207, 7, {}},
    {"branch not taken", 0x0200, {0xA2, 0x01, 0xF0, 0x02, 0xE8}, 3, {}, 0, 2, 0, U, kAny, 0x0205, 6, {}},
    {"branch taken across a page", 0x02F0, {0x18, 0x90, 0x12}, 2, {}, kAny, kAny, kAny, U, kAny, 0x0305, 6, {}},
    {"branch backwards", 0x0200, {0xA2, 0x03, 0xCA, 0xD0, 0xFD}, 7, {}, 0, 0, 0, U | Z, kAny, 0x0205, 2 + 3 * 2 + 2 * 3 + 2, {}},
    {"LDA absolute,X crossing a page", 0x0200, {0xA2, 0xFF, 0xBD, 0x01, 0x02}, 2, {{0x0300, 0x42}}, 0x42, 0xFF, 0, U, kAny, kAny, 7, {}},
    {"LDA absolute,Y in the page", 0x0200, {0xA0, 0x01, 0xB9, 0x00, 0x03}, 2, {{0x0301, 0x42}}, 0x42, 0, 1, U, kAny, kAny, 6, {}},
    {"STA absolute,X costs 5 always", 0x0200, {0xA9, 0x07, 0xA2, 0x01, 0x9D, 0x00, 0x03}, 3, {}, 7, 1, 0, U, kAny, kAny, 9, {{0x0301, 0x07}}},
    {"LDA (zp),Y crossing a page", 0x0200, {0xA0, 0x01, 0xB1, 0x20}, 2, {{0x20, 0xFF}, {0x21, 0x02}, {0x0300, 0x99}}, 0x99, 0, 1, U | N, kAny, kAny, 8, {}},
    {"STA (zp),Y", 0x0200, {0xA9, 0x11, 0xA0, 0x02, 0x91, 0x20}, 3, {{0x20, 0x00}, {0x21, 0x03}}, 0x11, 0, 2, U, kAny, kAny, 10, {{0x0302, 0x11}}},
    {"LDA (zp,X) wraps in the zero page", 0x0200, {0xA2, 0x01, 0xA1, 0xFF}, 2, {{0x00, 0x34}, {0x01, 0x12}, {0x1234, 0x55}}, 0x55, 1, 0, U, kAny, kAny, 8, {}},
    {"LDA zp,X wraps in the zero page", 0x0200, {0xA2, 0x02, 0xB5, 0xFF}, 2, {{0x01, 0x66}}, 0x66, 2, 0, U, kAny, kAny, 6, {}},
    {"LDX zp,Y and STX zp,Y", 0x0200, {0xA0, 0x01, 0xB6, 0x10, 0x96, 0x20}, 3, {{0x11, 0x77}}, 0, 0x77, 1, U, kAny, kAny, 10, {{0x21, 0x77}}},
    {"JMP (indirect) stays in its page", 0x0200, {0x6C, 0xFF, 0x03}, 1, {{0x03FF, 0x00}, {0x0300, 0x05}, {0x0400, 0x06}}, kAny, kAny, kAny, U, kAny, 0x0500, 5, {}},
    {"JSR and RTS", 0x0200, {0x20, 0x10, 0x02}, 2, {{0x0210, 0x60}}, kAny, kAny, kAny, U, 0xFF, 0x0203, 12, {{0x01FF, 0x02}, {0x01FE, 0x02}}},
    {"PHP pushes B and the unused bit", 0x0200, {0x38, 0x08, 0x68}, 3, {}, 0x31, 0, 0, U | C, 0xFF, kAny, 9, {}},
    {"PLP drops B", 0x0200, {0xA9, 0xFF, 0x48, 0x28}, 3, {}, 0xFF, 0, 0, 0xFF & ~B, 0xFF, kAny, 9, {}},
    {"BRK and RTI", 0x0200, {0x00, 0xEA, 0xE8}, 3, {{0xFFFE, 0x00}, {0xFFFF, 0x03}, {0x0300, 0x40}}, 0, 1, 0, U, 0xFF, 0x0203, 15, {{0x01FD, U | B}}},
    {"BRK sets I", 0x0200, {0x00}, 1, {{0xFFFE, 0x00}, {0xFFFF, 0x03}}, kAny, kAny, kAny, U | I, 0xFC, 0x0300, 7, {}},
    {"TXS leaves the flags, TSX sets them", 0x0200, {0xA2, 0x80, 0x9A, 0xA9, 0x01, 0xBA}, 4, {}, 1, 0x80, 0, U | N, 0x80, kAny, 8, {}},
    {"transfers", 0x0200, {0xA9, 0x00, 0xA2, 0x05, 0x8A, 0xA8, 0xC8, 0x98, 0xAA}, 7, {}, 6, 6, 6, U, kAny, kAny, 14, {}},
    {"CLV, CLC, CLD, SEI, CLI", 0x0200, {0xA9, 0x7F, 0x69, 0x01, 0xB8, 0xF8, 0xD8, 0x78, 0x58, 0x78}, 8, {}, 0x80, 0, 0, U | N | I, kAny, kAny, 16, {}},
    {"STY absolute, LDY absolute,X crossing", 0x0200, {0xA0, 0x09, 0x8C, 0x00, 0x04, 0xA2, 0x01, 0xBC, 0xFF, 0x03}, 4, {}, 0, 1, 9, U, kAny, kAny, 13, {{0x0400, 9}}},
};

// Four digits above $FF, two otherwise. Equal numbers give equal strings and different ones in the
// 16-bit range differ, so comparing the strings loses nothing while failures read like a listing.
std::string hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, value > 0xFF ? "$%04X" : "$%02X", value);
    return text;
}

TEST(TestCpu, SmallProgramsEndWithTheirKnownState) {
    for (const Program& program : kPrograms) {
        // All entries fail at the same few source lines; the trace adds the entry's name to the
        // message.
        SCOPED_TRACE(program.what);
        CpuMemory memory;
        resetCpuMemory(memory);
        Cpu6502 cpu;
        resetCpu(cpu);
        // The code goes in before the entry's memory bytes, so a memory byte at the same address
        // would win.
        for (size_t i = 0; i < program.code.size(); ++i) memory.bytes[program.origin + i] = program.code[i];
        for (auto [address, value] : program.memory) memory.bytes[address] = value;
        // Has to follow resetCpu, so that the run starts at the entry's origin and not where the
        // reset points.
        cpu.pc = program.origin;
        // A failed ASSERT leaves the whole test, not just this entry: the final state of a program
        // that did not run through would say nothing.
        for (int i = 0; i < program.instructions; ++i) ASSERT_EQ(stepCpu(cpu, memory), 1) << "instruction " << i;
        struct Check {
            const char* name;
            int expected, actual;
        };
        // P is compared as a whole, so a flag too many fails like one missing. In "ADC decimal
        // 58+46" the low digits give 14, so 4 and a carry; the high digits give 5+4+1 = 10, so the
        // half-adjusted sum is $A4 and sets N and V, while the final result is $04 with C.
        const Check checks[] = {{"A", program.a, cpu.a}, {"X", program.x, cpu.x}, {"Y", program.y, cpu.y},
                                {"P", program.p, cpu.p}, {"S", program.s, cpu.s}, {"PC", program.pc, cpu.pc}};
        for (const Check& check : checks) {
            if (check.expected == kAny) continue;
            EXPECT_EQ(hex(check.actual), hex(check.expected)) << check.name;
        }
        // The totals count from zero, which relies on resetCpu clearing the counter.
        EXPECT_EQ(cpu.cycles, program.cycles) << "cycles";
        for (auto [address, value] : program.expectMemory)
            EXPECT_EQ(hex(memory.bytes[address]), hex(value)) << "memory " << address;
    }
}

TEST(TestCpu, DocumentsExactlyTheNmosInstructionSet) {
    int documented = 0;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int opcode = 0; opcode < 256; ++opcode)
        if (opcodeInfo(static_cast<uint8_t>(opcode)).operation != Operation::Undocumented) ++documented;
    // The count catches an opcode missing or added, but not one swapped for another; the list
    // below checks single opcodes for that.
    EXPECT_EQ(documented, kDocumentedOpcodes);
    // A few that must be absent: the illegal NOPs, LAX, SAX, the CMOS additions, the marker.
    for (int opcode : {0x02, 0x04, 0x1A, 0x80, 0x87, 0xA3, 0xA7, 0xB2, 0xDA, 0xFF}) {
        CpuMemory memory;
        resetCpuMemory(memory);
        Cpu6502 cpu;
        resetCpu(cpu);
        memory.bytes[0x0200] = static_cast<uint8_t>(opcode);
        cpu.pc = 0x0200;
        // A refused step returns 0 and leaves the program counter on the opcode, so a caller can
        // tell where the program stopped. lastOpcode shows that the byte was really fetched.
        EXPECT_EQ(stepCpu(cpu, memory), 0) << hex(opcode);
        EXPECT_EQ(cpu.pc, 0x0200) << hex(opcode);
        EXPECT_EQ(cpu.lastOpcode, opcode);
    }
    struct Length {
        uint8_t opcode;
        int length;
    };
    // Only the first element names its type, which is enough to deduce the list's. The length
    // counts the opcode byte and its operand and follows from the addressing mode alone.
    for (Length l : {Length{0xEA, 1}, {0x0A, 1}, {0xA9, 2}, {0xB1, 2}, {0xD0, 2}, {0xAD, 3}, {0x6C, 3}, {0x20, 3}})
        EXPECT_EQ(instructionLength(opcodeInfo(l.opcode).mode), l.length) << hex(l.opcode);
}

TEST(TestCpu, SidRangesRecordEveryWriteInOrder) {
    CpuMemory memory;
    resetCpuMemory(memory);
    mapSid(memory, 0, 0xD400);
    mapSid(memory, 1, 0xDE00);
    Cpu6502 cpu;
    resetCpu(cpu);
    // LDA #$1F; STA $D418; LDX #$05; STA $DE00,X; INC $D401; STA $D420 (outside); RTS
    const uint8_t code[] = {0xA9, 0x1F, 0x8D, 0x18, 0xD4, 0xA2, 0x05, 0x9D, 0x00, 0xDE,
                            0xEE, 0x01, 0xD4, 0x8D, 0x20, 0xD4, 0x60};
    for (size_t i = 0; i < sizeof code; ++i) memory.bytes[0x1000 + i] = code[i];
    // Gives the INC a known old value, so its two writes, $41 and then $42, can be told apart in
    // the log.
    memory.bytes[0xD401] = 0x41;
    // The last argument limits the instructions; the routine needs far fewer, so a 1 here means it
    // came back through its RTS.
    ASSERT_EQ(callSubroutine(cpu, memory, 0x1000, 100), 1);
    // The return address pushed for the call has been popped again.
    EXPECT_EQ(cpu.s, 0xFF);
    // JSR 6 + 2 + 4 + 2 + 5 + 6 + 4 + RTS 6.
    EXPECT_EQ(cpu.cycles, 35u);
    struct Expected {
        int chip, reg, value;
    };
    // The read-modify-write writes the old value before the new one, as the NMOS part does.
    const Expected expected[] = {{0, 0x18, 0x1F}, {1, 0x05, 0x1F}, {0, 0x01, 0x41}, {0, 0x01, 0x42}};
    // Must be an ASSERT: the loop below indexes the log by the expected count and would read past
    // the end of a shorter one.
    ASSERT_EQ(memory.sidWrites.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(memory.sidWrites[i].chip, expected[i].chip) << i;
        EXPECT_EQ(memory.sidWrites[i].reg, expected[i].reg) << i;
        EXPECT_EQ(memory.sidWrites[i].value, expected[i].value) << i;
    }
    // The writes come from two different instructions, so the later one must carry a strictly
    // higher cycle stamp.
    EXPECT_LT(memory.sidWrites[0].cycle, memory.sidWrites[1].cycle);
    // $D420 is the first address past the range at $D400. A still holds $1F, since neither LDX nor
    // INC changes it; the size check above shows that this store was not logged.
    EXPECT_EQ(memory.bytes[0xD420], 0x1F) << "plain memory outside the 32 registers";
}

TEST(TestCpu, CallsStopAtAnUndocumentedOpcodeOrTheInstructionLimit) {
    CpuMemory memory;
    resetCpuMemory(memory);
    Cpu6502 cpu;
    resetCpu(cpu);
    memory.bytes[0x1000] = 0xEA;
    memory.bytes[0x1001] = 0xFF;
    // The NOP runs and the next opcode is refused, so the call reports 0 with the program counter
    // left at $1001.
    EXPECT_EQ(callSubroutine(cpu, memory, 0x1000, 100), 0);
    EXPECT_EQ(cpu.pc, 0x1001);
    EXPECT_EQ(cpu.lastOpcode, 0xFF);

    // The refused call never reached an RTS, so the CPU is reset before the next one; the memory
    // can stay, as the second routine lies elsewhere.
    resetCpu(cpu);
    // A jump to itself uses only documented opcodes and never returns, so nothing but the limit of
    // 50 instructions can end this call.
    memory.bytes[0x2000] = 0x4C;  // JMP $2000
    memory.bytes[0x2001] = 0x00;
    memory.bytes[0x2002] = 0x20;
    EXPECT_EQ(callSubroutine(cpu, memory, 0x2000, 50), 0);
}

}  // namespace
