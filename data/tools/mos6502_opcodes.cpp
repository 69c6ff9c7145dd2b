// SPDX-License-Identifier: GPL-2.0-or-later
#include "mos6502_opcodes.h"

#include <array>

namespace {

using Op = Operation;
using M = AddressMode;

// Tells how a 6502 opcode decodes: operation, addressing mode, base cycle count and whether
// crossing a page costs more. The rows are kept in mnemonic order for reading, and buildTable
// spreads them at compile time into a 256-entry table indexed by opcode, so opcodeInfo is one
// array read with no search and no start-up order to respect. Opcodes without a row stay marked
// Undocumented. Instruction length is not stored, because instructionLength derives it from the
// addressing mode alone.
struct Row {
    uint8_t opcode;
    Op operation;
    M mode;
    // The count before any extra cycles. Branches are listed with 2, the cost when not taken; a
    // taken branch costs one more, and another if it lands on a different page, and neither is
    // recorded here.
    uint8_t cycles;
    // Set for indexed reads, where the extra cycle depends on the address: Lda AbsoluteX is 4 with
    // the flag, so 5 when the index carries into the next page. Indexed stores and
    // read-modify-write operations take the longer time regardless, so it is already in their
    // count: Sta AbsoluteX is 5 without the flag.
    bool pagePenalty;
};

constexpr bool P = true;   // page-crossing penalty
// Reads as an empty last column in the rows, which leaves the P entries standing out.
constexpr bool _ = false;

// The documented instruction set, one row per opcode.
constexpr Row kRows[] = {
    {0x69, Op::Adc, M::Immediate, 2, _}, {0x65, Op::Adc, M::ZeroPage, 3, _},
    {0x75, Op::Adc, M::ZeroPageX, 4, _}, {0x6D, Op::Adc, M::Absolute, 4, _},
    {0x7D, Op::Adc, M::AbsoluteX, 4, P}, {0x79, Op::Adc, M::AbsoluteY, 4, P},
    {0x61, Op::Adc, M::IndexedIndirect, 6, _}, {0x71, Op::Adc, M::IndirectIndexed, 5, P},

    {0x29, Op::And, M::Immediate, 2, _}, {0x25, Op::And, M::ZeroPage, 3, _},
    {0x35, Op::And, M::ZeroPageX, 4, _}, {0x2D, Op::And, M::Absolute, 4, _},
    {0x3D, Op::And, M::AbsoluteX, 4, P}, {0x39, Op::And, M::AbsoluteY, 4, P},
    {0x21, Op::And, M::IndexedIndirect, 6, _}, {0x31, Op::And, M::IndirectIndexed, 5, P},

    {0x0A, Op::Asl, M::Accumulator, 2, _}, {0x06, Op::Asl, M::ZeroPage, 5, _},
    {0x16, Op::Asl, M::ZeroPageX, 6, _}, {0x0E, Op::Asl, M::Absolute, 6, _},
    {0x1E, Op::Asl, M::AbsoluteX, 7, _},

    {0x90, Op::Bcc, M::Relative, 2, _}, {0xB0, Op::Bcs, M::Relative, 2, _},
    {0xF0, Op::Beq, M::Relative, 2, _}, {0x30, Op::Bmi, M::Relative, 2, _},
    {0xD0, Op::Bne, M::Relative, 2, _}, {0x10, Op::Bpl, M::Relative, 2, _},
    {0x50, Op::Bvc, M::Relative, 2, _}, {0x70, Op::Bvs, M::Relative, 2, _},

    {0x24, Op::Bit, M::ZeroPage, 3, _}, {0x2C, Op::Bit, M::Absolute, 4, _},
    {0x00, Op::Brk, M::Implied, 7, _},
    {0x18, Op::Clc, M::Implied, 2, _}, {0xD8, Op::Cld, M::Implied, 2, _},
    {0x58, Op::Cli, M::Implied, 2, _}, {0xB8, Op::Clv, M::Implied, 2, _},

    {0xC9, Op::Cmp, M::Immediate, 2, _}, {0xC5, Op::Cmp, M::ZeroPage, 3, _},
    {0xD5, Op::Cmp, M::ZeroPageX, 4, _}, {0xCD, Op::Cmp, M::Absolute, 4, _},
    {0xDD, Op::Cmp, M::AbsoluteX, 4, P}, {0xD9, Op::Cmp, M::AbsoluteY, 4, P},
    {0xC1, Op::Cmp, M::IndexedIndirect, 6, _}, {0xD1, Op::Cmp, M::IndirectIndexed, 5, P},

    {0xE0, Op::Cpx, M::Immediate, 2, _}, {0xE4, Op::Cpx, M::ZeroPage, 3, _},
    {0xEC, Op::Cpx, M::Absolute, 4, _},
    {0xC0, Op::Cpy, M::Immediate, 2, _}, {0xC4, Op::Cpy, M::ZeroPage, 3, _},
    {0xCC, Op::Cpy, M::Absolute, 4, _},

    {0xC6, Op::Dec, M::ZeroPage, 5, _}, {0xD6, Op::Dec, M::ZeroPageX, 6, _},
    {0xCE, Op::Dec, M::Absolute, 6, _}, {0xDE, Op::Dec, M::AbsoluteX, 7, _},
    {0xCA, Op::Dex, M::Implied, 2, _}, {0x88, Op::Dey, M::Implied, 2, _},

    {0x49, Op::Eor, M::Immediate, 2, _}, {0x45, Op::Eor, M::ZeroPage, 3, _},
    {0x55, Op::Eor, M::ZeroPageX, 4, _}, {0x4D, Op::Eor, M::Absolute, 4, _},
    {0x5D, Op::Eor, M::AbsoluteX, 4, P}, {0x59, Op::Eor, M::AbsoluteY, 4, P},
    {0x41, Op::Eor, M::IndexedIndirect, 6, _}, {0x51, Op::Eor, M::IndirectIndexed, 5, P},

    {0xE6, Op::Inc, M::ZeroPage, 5, _}, {0xF6, Op::Inc, M::ZeroPageX, 6, _},
    {0xEE, Op::Inc, M::Absolute, 6, _}, {0xFE, Op::Inc, M::AbsoluteX, 7, _},
    {0xE8, Op::Inx, M::Implied, 2, _}, {0xC8, Op::Iny, M::Implied, 2, _},

    {0x4C, Op::Jmp, M::Absolute, 3, _}, {0x6C, Op::Jmp, M::Indirect, 5, _},
    {0x20, Op::Jsr, M::Absolute, 6, _},

    {0xA9, Op::Lda, M::Immediate, 2, _}, {0xA5, Op::Lda, M::ZeroPage, 3, _},
    {0xB5, Op::Lda, M::ZeroPageX, 4, _}, {0xAD, Op::Lda, M::Absolute, 4, _},
    {0xBD, Op::Lda, M::AbsoluteX, 4, P}, {0xB9, Op::Lda, M::AbsoluteY, 4, P},
    {0xA1, Op::Lda, M::IndexedIndirect, 6, _}, {0xB1, Op::Lda, M::IndirectIndexed, 5, P},

    {0xA2, Op::Ldx, M::Immediate, 2, _}, {0xA6, Op::Ldx, M::ZeroPage, 3, _},
    {0xB6, Op::Ldx, M::ZeroPageY, 4, _}, {0xAE, Op::Ldx, M::Absolute, 4, _},
    {0xBE, Op::Ldx, M::AbsoluteY, 4, P},
    {0xA0, Op::Ldy, M::Immediate, 2, _}, {0xA4, Op::Ldy, M::ZeroPage, 3, _},
    {0xB4, Op::Ldy, M::ZeroPageX, 4, _}, {0xAC, Op::Ldy, M::Absolute, 4, _},
    {0xBC, Op::Ldy, M::AbsoluteX, 4, P},

    {0x4A, Op::Lsr, M::Accumulator, 2, _}, {0x46, Op::Lsr, M::ZeroPage, 5, _},
    {0x56, Op::Lsr, M::ZeroPageX, 6, _}, {0x4E, Op::Lsr, M::Absolute, 6, _},
    {0x5E, Op::Lsr, M::AbsoluteX, 7, _},
    {0xEA, Op::Nop, M::Implied, 2, _},

    {0x09, Op::Ora, M::Immediate, 2, _}, {0x05, Op::Ora, M::ZeroPage, 3, _},
    {0x15, Op::Ora, M::ZeroPageX, 4, _}, {0x0D, Op::Ora, M::Absolute, 4, _},
    {0x1D, Op::Ora, M::AbsoluteX, 4, P}, {0x19, Op::Ora, M::AbsoluteY, 4, P},
    {0x01, Op::Ora, M::IndexedIndirect, 6, _}, {0x11, Op::Ora, M::IndirectIndexed, 5, P},

    {0x48, Op::Pha, M::Implied, 3, _}, {0x08, Op::Php, M::Implied, 3, _},
    {0x68, Op::Pla, M::Implied, 4, _}, {0x28, Op::Plp, M::Implied, 4, _},

    {0x2A, Op::Rol, M::Accumulator, 2, _}, {0x26, Op::Rol, M::ZeroPage, 5, _},
    {0x36, Op::Rol, M::ZeroPageX, 6, _}, {0x2E, Op::Rol, M::Absolute, 6, _},
    {0x3E, Op::Rol, M::AbsoluteX, 7, _},
    {0x6A, Op::Ror, M::Accumulator, 2, _}, {0x66, Op::Ror, M::ZeroPage, 5, _},
    {0x76, Op::Ror, M::ZeroPageX, 6, _}, {0x6E, Op::Ror, M::Absolute, 6, _},
    {0x7E, Op::Ror, M::AbsoluteX, 7, _},

    {0x40, Op::Rti, M::Implied, 6, _}, {0x60, Op::Rts, M::Implied, 6, _},

    {0xE9, Op::Sbc, M::Immediate, 2, _}, {0xE5, Op::Sbc, M::ZeroPage, 3, _},
    {0xF5, Op::Sbc, M::ZeroPageX, 4, _}, {0xED, Op::Sbc, M::Absolute, 4, _},
    {0xFD, Op::Sbc, M::AbsoluteX, 4, P}, {0xF9, Op::Sbc, M::AbsoluteY, 4, P},
    {0xE1, Op::Sbc, M::IndexedIndirect, 6, _}, {0xF1, Op::Sbc, M::IndirectIndexed, 5, P},

    {0x38, Op::Sec, M::Implied, 2, _}, {0xF8, Op::Sed, M::Implied, 2, _},
    {0x78, Op::Sei, M::Implied, 2, _},

    {0x85, Op::Sta, M::ZeroPage, 3, _}, {0x95, Op::Sta, M::ZeroPageX, 4, _},
    {0x8D, Op::Sta, M::Absolute, 4, _}, {0x9D, Op::Sta, M::AbsoluteX, 5, _},
    {0x99, Op::Sta, M::AbsoluteY, 5, _}, {0x81, Op::Sta, M::IndexedIndirect, 6, _},
    {0x91, Op::Sta, M::IndirectIndexed, 6, _},
    {0x86, Op::Stx, M::ZeroPage, 3, _}, {0x96, Op::Stx, M::ZeroPageY, 4, _},
    {0x8E, Op::Stx, M::Absolute, 4, _},
    {0x84, Op::Sty, M::ZeroPage, 3, _}, {0x94, Op::Sty, M::ZeroPageX, 4, _},
    {0x8C, Op::Sty, M::Absolute, 4, _},

    {0xAA, Op::Tax, M::Implied, 2, _}, {0xA8, Op::Tay, M::Implied, 2, _},
    {0xBA, Op::Tsx, M::Implied, 2, _}, {0x8A, Op::Txa, M::Implied, 2, _},
    {0x9A, Op::Txs, M::Implied, 2, _}, {0x98, Op::Tya, M::Implied, 2, _},
};

// Stops the build when a row is lost or added. It compares only the number of rows, so each opcode
// byte must also be kept unique: of two rows with the same byte, buildTable keeps the later one.
static_assert(sizeof kRows / sizeof kRows[0] == kDocumentedOpcodes);

// Being constexpr, it can fill kTable during compilation; the whole array is returned by value
// because a constant expression needs a finished object.
constexpr std::array<OpcodeInfo, 256> buildTable() {
    std::array<OpcodeInfo, 256> table{};
    // Value-initialisation alone would leave each operation at the enumerator numbered 0, which
    // need not be Undocumented, so the marker is set explicitly. Opcode 0x02, for example, has no
    // row and keeps this entry with 0 cycles.
    for (OpcodeInfo& info : table) info = OpcodeInfo{Op::Undocumented, M::Implied, 0, false};
    // The row's position does not matter, only its opcode: 0xBD lands at table[0xBD] as Lda,
    // AbsoluteX, 4 cycles with the penalty. A uint8_t index cannot leave the 256 entries.
    for (const Row& row : kRows) table[row.opcode] = OpcodeInfo{row.operation, row.mode, row.cycles, row.pagePenalty};
    return table;
}

constexpr std::array<OpcodeInfo, 256> kTable = buildTable();

}  // namespace

// Every uint8_t value has an entry, so no range check is needed; callers tell undocumented opcodes
// by the operation. The reference points into static storage and stays valid for the whole run.
const OpcodeInfo& opcodeInfo(uint8_t opcode) { return kTable[opcode]; }

// Counts the opcode byte as well as the operand, so adding the result to an instruction's address
// gives the address of the next one.
int instructionLength(AddressMode mode) {
    switch (mode) {
    // Undocumented entries carry Implied too and therefore count as one byte. Brk also gives 1,
    // although the processor pushes a return address two bytes past the opcode.
    case M::Implied:
    case M::Accumulator:
        return 1;
    // These modes carry a 16-bit address after the opcode, 1 + 2 bytes; indexing changes the
    // address used, not the length.
    case M::Absolute:
    case M::AbsoluteX:
    case M::AbsoluteY:
    case M::Indirect:
        return 3;
    // The modes left have a single operand byte: an immediate value, a zero-page address (indexed
    // or used as a pointer) or a branch displacement. A mode added to the enum would also get 2
    // here unless it is given its own case.
    default:
        return 2;
    }
}
