// SPDX-License-Identifier: GPL-2.0-or-later
// The 151 documented NMOS 6502 opcodes: operation, addressing mode and base cycle count.
// Shared by the build-time check of the assembled playroutine and the test CPU.
#pragma once

#include <cstdint>

enum class Operation : uint8_t {
    Undocumented,
    Adc, And, Asl, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Brk, Bvc, Bvs, Clc, Cld, Cli, Clv, Cmp,
    Cpx, Cpy, Dec, Dex, Dey, Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, Nop, Ora, Pha,
    Php, Pla, Plp, Rol, Ror, Rti, Rts, Sbc, Sec, Sed, Sei, Sta, Stx, Sty, Tax, Tay, Tsx, Txa,
    Txs, Tya,
};

enum class AddressMode : uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    IndexedIndirect,   // (zp,X)
    IndirectIndexed,   // (zp),Y
    Absolute,
    AbsoluteX,
    AbsoluteY,
    Indirect,          // JMP (abs)
    Relative,
};

struct OpcodeInfo {
    Operation operation;
    AddressMode mode;
    uint8_t cycles;        // without page-crossing and branch extras
    bool pagePenalty;      // one more cycle when the indexed address crosses a page
};

inline constexpr int kDocumentedOpcodes = 151;

// Indexed by opcode byte; undocumented opcodes have Operation::Undocumented.
const OpcodeInfo& opcodeInfo(uint8_t opcode);

// Instruction length in bytes, 1 to 3.
int instructionLength(AddressMode mode);
