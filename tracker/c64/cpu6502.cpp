// SPDX-License-Identifier: GPL-2.0-or-later
#include "c64/cpu6502.h"

#include <cstring>

#include "mos6502_opcodes.h"

namespace {

// Interprets 6502 instructions one at a time over a flat memory, counting cycles and logging the
// writes that land on a mapped SID chip. stepCpu looks the opcode up in a table and passes one
// Exec through resolveAddress, which consumes the operand bytes, and then execute, which does the
// work. callSubroutine repeats stepCpu until the called routine returns. The caller owns the CPU
// and memory, and both keep their state between calls; resetCpuMemory also unmaps the chips, so
// mapSid has to follow it. Within a step the cycle total moves only at the end, and write stamps
// are computed from the old total.
constexpr uint16_t kStackPage = 0x0100;
constexpr uint16_t kBreakVector = 0xFFFE;
// Where callSubroutine's RTS lands; never executed.
constexpr uint16_t kReturnTrap = 0xFFF0;
// callSubroutine pushes the return address by hand, so it adds the cost of the JSR itself.
constexpr int kJsrCycles = 6;

uint16_t word(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | high << 8); }
bool crossesPage(uint16_t from, uint16_t to) { return (from & 0xFF00) != (to & 0xFF00); }

// One instruction in progress: the CPU, its memory, the decoded opcode and its operand.
struct Exec {
    Cpu6502& cpu;
    CpuMemory& mem;
    const OpcodeInfo& info;
    // For immediate and relative modes this is the position of the operand byte inside the
    // program.
    uint16_t address = 0;   // effective address for memory modes
    // Page crossings and taken branches, on top of the table's base cycles.
    int extraCycles = 0;

    uint8_t fetch() { return readByte(mem, cpu.pc++); }
    // Memory is read afresh on each call, and the accumulator mode never touches address.
    uint8_t read() const { return info.mode == AddressMode::Accumulator ? cpu.a : readByte(mem, address); }
    // The total has not advanced yet, so the stamp is the count at the instruction's end: a
    // 4-cycle store begun at 100 is stamped 104.
    void write(uint8_t value) { writeByte(mem, address, value, cpu.cycles + info.cycles + extraCycles); }
    // Read-modify-write: the NMOS part writes the unchanged value back before the result.
    void modify(uint8_t value) {
        if (info.mode == AddressMode::Accumulator) {
            cpu.a = value;
            return;
        }
        // Both writes reach the SID log, one cycle apart: a 6-cycle INC begun at 100 logs the old
        // value at 105 and the new one at 106.
        writeByte(mem, address, readByte(mem, address), cpu.cycles + info.cycles + extraCycles - 1);
        write(value);
    }
    void setFlag(uint8_t flag, bool on) { cpu.p = static_cast<uint8_t>(on ? cpu.p | flag : cpu.p & ~flag); }
    bool flag(uint8_t f) const { return (cpu.p & f) != 0; }
    // Returns the value so that a caller can set the flags and store the result in one expression.
    uint8_t setNZ(uint8_t value) {
        setFlag(kFlagZero, value == 0);
        setFlag(kFlagNegative, (value & 0x80) != 0);
        return value;
    }
    // The stack pointer names the next free byte: push stores and then decrements, pull increments
    // and then reads. Being 8 bits wide it wraps inside page one, from $0100 to $01FF.
    void push(uint8_t value) { writeByte(mem, kStackPage | cpu.s--, value, cpu.cycles); }
    uint8_t pull() { return readByte(mem, static_cast<uint16_t>(kStackPage | ++cpu.s)); }
};

// Consumes the operand bytes, leaving pc at the next instruction. Branches and JSR rely on that,
// so this runs before execute.
void resolveAddress(Exec& e) {
    const AddressMode mode = e.info.mode;
    auto indexed = [&](uint16_t base, uint8_t index) {
        e.address = static_cast<uint16_t>(base + index);
        // Only opcodes marked pagePenalty in the table pay here: base $10FF with index 1 gives
        // $1100, one cycle more.
        if (e.info.pagePenalty && crossesPage(base, e.address)) ++e.extraCycles;
    };
    switch (mode) {
    case AddressMode::Implied:
    case AddressMode::Accumulator:
        break;
    case AddressMode::Immediate:
    case AddressMode::Relative:
        // No fetch: execute reads the byte through this address, and pc still moves past it.
        e.address = e.cpu.pc++;
        break;
    case AddressMode::ZeroPage:
        e.address = e.fetch();
        break;
    case AddressMode::ZeroPageX:
        // The cast keeps the sum in page zero: $F0 + $20 gives $10, not $0110.
        e.address = static_cast<uint8_t>(e.fetch() + e.cpu.x);
        break;
    case AddressMode::ZeroPageY:
        e.address = static_cast<uint8_t>(e.fetch() + e.cpu.y);
        break;
    case AddressMode::IndexedIndirect: {
        const uint8_t zp = static_cast<uint8_t>(e.fetch() + e.cpu.x);
        // The pointer's second byte wraps as well: a pointer at $FF takes its high byte from $00.
        e.address = word(readByte(e.mem, zp), readByte(e.mem, static_cast<uint8_t>(zp + 1)));
        break;
    }
    case AddressMode::IndirectIndexed: {
        const uint8_t zp = e.fetch();
        // Here Y is added after the pointer is read, so it can cross a page, unlike X in the mode
        // above.
        indexed(word(readByte(e.mem, zp), readByte(e.mem, static_cast<uint8_t>(zp + 1))), e.cpu.y);
        break;
    }
    case AddressMode::Absolute: {
        // Fetched in a statement of its own, because C++ does not fix the order in which two
        // arguments are evaluated.
        const uint8_t low = e.fetch();
        e.address = word(low, e.fetch());
        break;
    }
    case AddressMode::AbsoluteX:
    case AddressMode::AbsoluteY: {
        const uint8_t low = e.fetch();
        indexed(word(low, e.fetch()), mode == AddressMode::AbsoluteX ? e.cpu.x : e.cpu.y);
        break;
    }
    case AddressMode::Indirect: {
        const uint8_t low = e.fetch();
        const uint16_t pointer = word(low, e.fetch());
        // The NMOS part takes the high byte from the same page: JMP ($10FF) reads $1000.
        const uint16_t highAt = static_cast<uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
        e.address = word(readByte(e.mem, pointer), readByte(e.mem, highAt));
        break;
    }
    }
}

// --- Arithmetic ---------------------------------------------------------------------------

void addBinary(Exec& e, uint8_t operand) {
    const int carry = e.flag(kFlagCarry) ? 1 : 0;
    const int sum = e.cpu.a + operand + carry;
    // Overflow means both inputs share a sign that the result lacks: $50 + $50 = $A0 sets it with
    // carry clear. It needs the old A, so A is replaced last.
    e.setFlag(kFlagOverflow, (~(e.cpu.a ^ operand) & (e.cpu.a ^ sum) & 0x80) != 0);
    e.setFlag(kFlagCarry, sum > 0xFF);
    e.cpu.a = e.setNZ(static_cast<uint8_t>(sum));
}

// NMOS decimal addition: Z from the binary sum, N and V from the sum after the low digit's
// adjustment, C and A from the fully adjusted sum.
void addDecimal(Exec& e, uint8_t operand) {
    const int a = e.cpu.a;
    const int carry = e.flag(kFlagCarry) ? 1 : 0;
    e.setFlag(kFlagZero, ((a + operand + carry) & 0xFF) == 0);
    int low = (a & 0x0F) + (operand & 0x0F) + carry;
    // Carries a decimal ten into the high digit. For $58 + $46, 8 + 6 = 14 becomes $14, the sum
    // $A4, and the $60 below makes it $104: A is $04 with carry set.
    if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
    int sum = (a & 0xF0) + (operand & 0xF0) + low;
    // The high digits are taken as signed here, so that the range test below gives V.
    const int signedSum = static_cast<int8_t>(a & 0xF0) + static_cast<int8_t>(operand & 0xF0) + low;
    e.setFlag(kFlagNegative, (signedSum & 0x80) != 0);
    e.setFlag(kFlagOverflow, signedSum < -128 || signedSum > 127);
    if (sum >= 0xA0) sum += 0x60;
    e.setFlag(kFlagCarry, sum >= 0x100);
    e.cpu.a = static_cast<uint8_t>(sum);
}

// NMOS decimal subtraction: every flag as in binary mode, only A is adjusted.
void subtractDecimal(Exec& e, uint8_t operand) {
    const int a = e.cpu.a;
    const int borrow = e.flag(kFlagCarry) ? 0 : 1;
    // Sets the flags but also overwrites A and carry, which is why both were saved first.
    addBinary(e, static_cast<uint8_t>(~operand));
    int low = (a & 0x0F) - (operand & 0x0F) - borrow;
    // Borrows ten from the high digit. For $42 - $13 without borrow, 2 - 3 = -1 becomes -7, and
    // $30 - 7 is $29.
    if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
    int difference = (a & 0xF0) - (operand & 0xF0) + low;
    // A result below zero wraps at one hundred: $12 - $21 gives -15, then -111, which is $91 as a
    // byte.
    if (difference < 0) difference -= 0x60;
    e.cpu.a = static_cast<uint8_t>(difference);
}

// Carry set means no borrow, that is reg >= operand unsigned. The register and V stay as they are.
void compare(Exec& e, uint8_t reg) {
    const uint8_t operand = e.read();
    e.setFlag(kFlagCarry, reg >= operand);
    e.setNZ(static_cast<uint8_t>(reg - operand));
}

void branch(Exec& e, bool taken) {
    const int8_t offset = static_cast<int8_t>(readByte(e.mem, e.address));
    if (!taken) return;
    const uint16_t target = static_cast<uint16_t>(e.cpu.pc + offset);
    // Measured from the instruction after the branch, so before pc changes: from $10F0 a jump of
    // +$20 reaches $1110 and costs two extra cycles, one within the page.
    e.extraCycles += crossesPage(e.cpu.pc, target) ? 2 : 1;
    e.cpu.pc = target;
}

// carryIn arrives by value, so a rotate still has the old carry after this function has replaced
// the flag.
uint8_t shiftLeft(Exec& e, uint8_t value, bool carryIn) {
    e.setFlag(kFlagCarry, (value & 0x80) != 0);
    return e.setNZ(static_cast<uint8_t>(value << 1 | (carryIn ? 1 : 0)));
}

uint8_t shiftRight(Exec& e, uint8_t value, bool carryIn) {
    e.setFlag(kFlagCarry, (value & 0x01) != 0);
    return e.setNZ(static_cast<uint8_t>(value >> 1 | (carryIn ? 0x80 : 0)));
}

// High byte first, so the low byte ends up at the lower address and pullWord gets it first.
void pushWord(Exec& e, uint16_t value) {
    e.push(static_cast<uint8_t>(value >> 8));
    e.push(static_cast<uint8_t>(value));
}

uint16_t pullWord(Exec& e) {
    const uint8_t low = e.pull();
    return word(low, e.pull());
}

// --- Operations ---------------------------------------------------------------------------

void execute(Exec& e) {
    Cpu6502& c = e.cpu;
    switch (e.info.operation) {
    case Operation::Undocumented: break;
    case Operation::Adc:
        if (e.flag(kFlagDecimal)) addDecimal(e, e.read());
        else addBinary(e, e.read());
        break;
    // A - M - borrow equals A + ~M + carry: $05 - $03 with carry set is $05 + $FC + 1 = $102, so A
    // is 2 and carry stays set for no borrow.
    case Operation::Sbc:
        if (e.flag(kFlagDecimal)) subtractDecimal(e, e.read());
        else addBinary(e, static_cast<uint8_t>(~e.read()));
        break;
    case Operation::And: c.a = e.setNZ(c.a & e.read()); break;
    case Operation::Ora: c.a = e.setNZ(c.a | e.read()); break;
    case Operation::Eor: c.a = e.setNZ(c.a ^ e.read()); break;
    case Operation::Asl: e.modify(shiftLeft(e, e.read(), false)); break;
    case Operation::Rol: e.modify(shiftLeft(e, e.read(), e.flag(kFlagCarry))); break;
    case Operation::Lsr: e.modify(shiftRight(e, e.read(), false)); break;
    case Operation::Ror: e.modify(shiftRight(e, e.read(), e.flag(kFlagCarry))); break;
    case Operation::Inc: e.modify(e.setNZ(static_cast<uint8_t>(e.read() + 1))); break;
    case Operation::Dec: e.modify(e.setNZ(static_cast<uint8_t>(e.read() - 1))); break;
    case Operation::Bit: {
        const uint8_t value = e.read();
        // Only Z depends on A; N and V copy bits 7 and 6 of the operand.
        e.setFlag(kFlagZero, (c.a & value) == 0);
        e.setFlag(kFlagNegative, (value & 0x80) != 0);
        e.setFlag(kFlagOverflow, (value & 0x40) != 0);
        break;
    }
    case Operation::Bcc: branch(e, !e.flag(kFlagCarry)); break;
    case Operation::Bcs: branch(e, e.flag(kFlagCarry)); break;
    case Operation::Bne: branch(e, !e.flag(kFlagZero)); break;
    case Operation::Beq: branch(e, e.flag(kFlagZero)); break;
    case Operation::Bpl: branch(e, !e.flag(kFlagNegative)); break;
    case Operation::Bmi: branch(e, e.flag(kFlagNegative)); break;
    case Operation::Bvc: branch(e, !e.flag(kFlagOverflow)); break;
    case Operation::Bvs: branch(e, e.flag(kFlagOverflow)); break;
    case Operation::Brk:
        pushWord(e, static_cast<uint16_t>(c.pc + 1));  // the byte after BRK is skipped
        // Pushed before the interrupt flag is set, so RTI brings the earlier state back. The break
        // bit is set only in the pushed copy.
        e.push(c.p | kFlagBreak | kFlagUnused);
        c.p |= kFlagInterrupt;
        c.pc = word(readByte(e.mem, kBreakVector), readByte(e.mem, kBreakVector + 1));
        break;
    case Operation::Rti:
        c.p = static_cast<uint8_t>((e.pull() & ~kFlagBreak) | kFlagUnused);
        c.pc = pullWord(e);
        break;
    case Operation::Jsr:
        // Pushes the address of JSR's own last byte, and RTS adds the one: a JSR at $1000 pushes
        // $1002 and execution resumes at $1003. RTI adds nothing.
        pushWord(e, static_cast<uint16_t>(c.pc - 1));
        c.pc = e.address;
        break;
    case Operation::Rts: c.pc = static_cast<uint16_t>(pullWord(e) + 1); break;
    case Operation::Jmp: c.pc = e.address; break;
    case Operation::Clc: e.setFlag(kFlagCarry, false); break;
    case Operation::Sec: e.setFlag(kFlagCarry, true); break;
    case Operation::Cld: e.setFlag(kFlagDecimal, false); break;
    case Operation::Sed: e.setFlag(kFlagDecimal, true); break;
    case Operation::Cli: e.setFlag(kFlagInterrupt, false); break;
    case Operation::Sei: e.setFlag(kFlagInterrupt, true); break;
    case Operation::Clv: e.setFlag(kFlagOverflow, false); break;
    case Operation::Cmp: compare(e, c.a); break;
    case Operation::Cpx: compare(e, c.x); break;
    case Operation::Cpy: compare(e, c.y); break;
    case Operation::Dex: c.x = e.setNZ(static_cast<uint8_t>(c.x - 1)); break;
    case Operation::Dey: c.y = e.setNZ(static_cast<uint8_t>(c.y - 1)); break;
    case Operation::Inx: c.x = e.setNZ(static_cast<uint8_t>(c.x + 1)); break;
    case Operation::Iny: c.y = e.setNZ(static_cast<uint8_t>(c.y + 1)); break;
    case Operation::Lda: c.a = e.setNZ(e.read()); break;
    case Operation::Ldx: c.x = e.setNZ(e.read()); break;
    case Operation::Ldy: c.y = e.setNZ(e.read()); break;
    case Operation::Sta: e.write(c.a); break;
    case Operation::Stx: e.write(c.x); break;
    case Operation::Sty: e.write(c.y); break;
    case Operation::Nop: break;
    case Operation::Pha: e.push(c.a); break;
    case Operation::Php: e.push(c.p | kFlagBreak | kFlagUnused); break;
    case Operation::Pla: c.a = e.setNZ(e.pull()); break;
    case Operation::Plp: c.p = static_cast<uint8_t>((e.pull() & ~kFlagBreak) | kFlagUnused); break;
    case Operation::Tax: c.x = e.setNZ(c.a); break;
    case Operation::Tay: c.y = e.setNZ(c.a); break;
    case Operation::Txa: c.a = e.setNZ(c.x); break;
    case Operation::Tya: c.a = e.setNZ(c.y); break;
    case Operation::Tsx: c.x = e.setNZ(c.s); break;
    // Unlike the other transfers, this one leaves the flags alone.
    case Operation::Txs: c.s = c.x; break;
    }
}

}  // namespace

void resetCpuMemory(CpuMemory& memory) {
    std::memset(memory.bytes, 0, sizeof memory.bytes);
    // -1 marks a chip as unmapped, which no 16-bit address can equal.
    for (int& base : memory.sidBase) base = -1;
    memory.sidWrites.clear();
}

void resetCpu(Cpu6502& cpu) { cpu = Cpu6502{0, 0, 0, 0xFF, kFlagUnused, 0, 0, 0}; }

void mapSid(CpuMemory& memory, int chip, uint16_t base) {
    if (chip >= 0 && chip < kCpuSidChips) memory.sidBase[chip] = base;
}

// A SID address gives back the last byte stored there; no chip is modelled.
uint8_t readByte(const CpuMemory& memory, uint16_t address) { return memory.bytes[address]; }

void writeByte(CpuMemory& memory, uint16_t address, uint8_t value, uint64_t cycle) {
    // Stored as plain memory even on a chip. If the ranges overlap, the write is logged once for
    // each chip.
    memory.bytes[address] = value;
    for (int chip = 0; chip < kCpuSidChips; ++chip) {
        const int base = memory.sidBase[chip];
        if (base >= 0 && address >= base && address < base + kSidRangeBytes)
            memory.sidWrites.push_back(SidWrite{chip, static_cast<uint8_t>(address - base), value, cycle});
    }
}

int stepCpu(Cpu6502& cpu, CpuMemory& memory) {
    const uint8_t opcode = readByte(memory, cpu.pc);
    // Recorded before the check, so after a stop the caller can see the opcode; pc still points at
    // it and no cycles are added.
    cpu.lastOpcode = opcode;
    const OpcodeInfo& info = opcodeInfo(opcode);
    if (info.operation == Operation::Undocumented) return 0;
    ++cpu.pc;
    Exec e{cpu, memory, info};
    resolveAddress(e);
    execute(e);
    cpu.cycles += info.cycles + e.extraCycles;
    return 1;
}

int callSubroutine(Cpu6502& cpu, CpuMemory& memory, uint16_t address, int maxInstructions) {
    const uint8_t stack = cpu.s;
    // RTS adds one to what it pulls, so $FFEF is pushed to land on the trap at $FFF0.
    writeByte(memory, kStackPage | cpu.s--, static_cast<uint8_t>((kReturnTrap - 1) >> 8), cpu.cycles);
    writeByte(memory, kStackPage | cpu.s--, static_cast<uint8_t>(kReturnTrap - 1), cpu.cycles);
    cpu.cycles += kJsrCycles;
    cpu.pc = address;
    for (int i = 0; i < maxInstructions; ++i) {
        if (!stepCpu(cpu, memory)) return 0;
        // Requiring the original stack level as well rejects a routine that reaches the trap
        // address with its stack unbalanced.
        if (cpu.pc == kReturnTrap && cpu.s == stack) return 1;
    }
    // The limit bounds a routine that never returns. After either failure the stack pointer and pc
    // stay where the routine left them.
    return 0;
}
