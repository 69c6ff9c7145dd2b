// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/relocator.h"

namespace {

// Walks the 6502 code of a playroutine image instruction by instruction and patches it in place
// for its new address, the packed song areas and the chosen SID chips. relocatePlayroutine finds
// each instruction's size with opcodeLength, sends absolute operands through rewriteOperand and
// turns parameter markers into real instructions with parameterInstruction. The walk depends on
// staying in step with the instruction boundaries, so the jump tables and author field are skipped
// and an unknown opcode stops it with an error. Operands are recognised by their high byte alone,
// which ties the image to fixed placeholder pages.
struct OpcodeLength {
    int opcode;
    int length;
};

constexpr int kTableEnd = 256;   // no opcode byte equals it

// The documented NMOS 6502 opcodes by mnemonic, and the parameter marker.
constexpr OpcodeLength kOpcodes[] = {
    {0x69, 2}, {0x65, 2}, {0x75, 2}, {0x6D, 3}, {0x7D, 3}, {0x79, 3}, {0x61, 2}, {0x71, 2},  // ADC
    {0x29, 2}, {0x25, 2}, {0x35, 2}, {0x2D, 3}, {0x3D, 3}, {0x39, 3}, {0x21, 2}, {0x31, 2},  // AND
    {0x0A, 1}, {0x06, 2}, {0x16, 2}, {0x0E, 3}, {0x1E, 3},                                  // ASL
    {0x90, 2}, {0xB0, 2}, {0xF0, 2}, {0x30, 2}, {0xD0, 2}, {0x10, 2}, {0x50, 2}, {0x70, 2},  // Bxx
    {0x24, 2}, {0x2C, 3},                                                                    // BIT
    {0x00, 1},                                                                               // BRK
    {0x18, 1}, {0xD8, 1}, {0x58, 1}, {0xB8, 1},                                              // CLx
    {0xC9, 2}, {0xC5, 2}, {0xD5, 2}, {0xCD, 3}, {0xDD, 3}, {0xD9, 3}, {0xC1, 2}, {0xD1, 2},  // CMP
    {0xE0, 2}, {0xE4, 2}, {0xEC, 3},                                                        // CPX
    {0xC0, 2}, {0xC4, 2}, {0xCC, 3},                                                        // CPY
    {0xC6, 2}, {0xD6, 2}, {0xCE, 3}, {0xDE, 3}, {0xCA, 1}, {0x88, 1},                        // DEC
    {0x49, 2}, {0x45, 2}, {0x55, 2}, {0x4D, 3}, {0x5D, 3}, {0x59, 3}, {0x41, 2}, {0x51, 2},  // EOR
    {0xE6, 2}, {0xF6, 2}, {0xEE, 3}, {0xFE, 3}, {0xE8, 1}, {0xC8, 1},                        // INC
    {0x4C, 3}, {0x6C, 3}, {0x20, 3},                                                        // JMP JSR
    {0xA9, 2}, {0xA5, 2}, {0xB5, 2}, {0xAD, 3}, {0xBD, 3}, {0xB9, 3}, {0xA1, 2}, {0xB1, 2},  // LDA
    {0xA2, 2}, {0xA6, 2}, {0xB6, 2}, {0xAE, 3}, {0xBE, 3},                                  // LDX
    {0xA0, 2}, {0xA4, 2}, {0xB4, 2}, {0xAC, 3}, {0xBC, 3},                                  // LDY
    {0x4A, 1}, {0x46, 2}, {0x56, 2}, {0x4E, 3}, {0x5E, 3},                                  // LSR
    {0xEA, 1},                                                                               // NOP
    {0x09, 2}, {0x05, 2}, {0x15, 2}, {0x0D, 3}, {0x1D, 3}, {0x19, 3}, {0x01, 2}, {0x11, 2},  // ORA
    {0x48, 1}, {0x08, 1}, {0x68, 1}, {0x28, 1},                                              // PHx PLx
    {0x2A, 1}, {0x26, 2}, {0x36, 2}, {0x2E, 3}, {0x3E, 3},                                  // ROL
    {0x6A, 1}, {0x66, 2}, {0x76, 2}, {0x6E, 3}, {0x7E, 3},                                  // ROR
    {0x40, 1}, {0x60, 1},                                                                    // RTI RTS
    {0xE9, 2}, {0xE5, 2}, {0xF5, 2}, {0xED, 3}, {0xFD, 3}, {0xF9, 3}, {0xE1, 2}, {0xF1, 2},  // SBC
    {0x38, 1}, {0xF8, 1}, {0x78, 1},                                                        // SEx
    {0x85, 2}, {0x95, 2}, {0x8D, 3}, {0x9D, 3}, {0x99, 3}, {0x81, 2}, {0x91, 2},             // STA
    {0x86, 2}, {0x96, 2}, {0x8E, 3},                                                        // STX
    {0x84, 2}, {0x94, 2}, {0x8C, 3},                                                        // STY
    {0xAA, 1}, {0xA8, 1}, {0xBA, 1}, {0x8A, 1}, {0x9A, 1}, {0x98, 1},                        // Txx
    {kParameterMarker, 2},
    {kTableEnd, 0},
};

constexpr uint8_t kLoadImmediate = 0xA9;
constexpr uint8_t kCompareImmediate = 0xC9;
constexpr uint8_t kFirstDataArea = 0x40;   // $40..$47 name the packed areas
constexpr uint8_t kLastDataArea = 0x47;
constexpr uint8_t kSid1Page = 0xD4;
constexpr uint8_t kSid2Page = 0xD5;
constexpr uint8_t kSid1LastRegister = 0x80;   // $D481.. are the second chip, below $D500

// An init whose last instruction runs into the jump tables breaks the layout; walking on
// would rewrite table or author bytes.
bool crossesTables(int at, int length) {
    return at < kCommandTablesOffset && at + length > kCommandTablesOffset;
}

// Both values also stand in kOpcodes as real instructions, but the walk tests for them first. Code
// in the image therefore cannot use BRK or ORA (zp,X) before its end.
bool endsWalk(uint8_t opcode) { return opcode == 0x00 || opcode == 0x01; }

// The k-th parameter marker as a two-byte immediate instruction; 0 past the fourth.
int parameterInstruction(int k, const RelocationTargets& t, uint8_t& opcode, uint8_t& operand) {
    const int tempo = 2 * t.speedMultiplier;
    const bool twoFrames = t.hardRestartFrames == 2;
    switch (k) {
    case 0: opcode = kLoadImmediate; operand = uint8_t(tempo + (twoFrames ? 2 : 1)); return 1;
    case 1: opcode = kCompareImmediate; operand = uint8_t(tempo - (twoFrames ? 0 : 1)); return 1;
    case 2: opcode = kLoadImmediate; operand = uint8_t(t.hardRestartAdsr >> 8); return 1;
    case 3: opcode = kLoadImmediate; operand = uint8_t(t.hardRestartAdsr); return 1;
    default: return 0;
    }
}

// Maps an assembled address to its final one. Pages $40 to $47 are placeholders, so the image's
// own addresses, which start at $1000, must stay below $4000. Any operand outside the placeholder
// and SID pages counts as an image address and is moved too, even a hardware register such as
// $D012.
uint16_t rewriteOperand(uint16_t operand, const RelocationTargets& t) {
    const int low = operand & 0xFF;
    const int high = operand >> 8;
    const PackedLayout& a = t.areas;
    // The order must match pages $40 to $47. Songtable and pattern table take two pages each
    // because their low bytes are stored first and their high bytes after them. With the songtable
    // at $1A00, 3 channels and 2 subtunes, $4305 becomes $1A05 and $4405 becomes $1A0B.
    const int areaBases[] = {
        a.instruments - kPackedInstrumentBytes,   // indexed by instrument x 8
        a.waveColumn - 1,                         // indexed by 1-based pair
        a.noteColumn - 1,
        a.songtable,
        a.songtable + kChannels * t.subtunes,
        a.patternTable,
        a.patternTable + t.patterns,
        a.filterTable,
    };
    if (high >= kFirstDataArea && high <= kLastDataArea) return uint16_t(areaBases[high - kFirstDataArea] + low);
    if (high == kSid1Page && low <= kSid1LastRegister) return uint16_t(operand - kDefaultSid1Address + t.sid1Address);
    // Operands from $D481 up to $D4FF keep their distance below the second chip's base: $D481 lies
    // $7F under $D500 and ends up $7F under sid2Address.
    if (high == kSid1Page || high == kSid2Page) return uint16_t(operand - kDefaultSid2Address + t.sid2Address);
    return uint16_t(operand - kImageAssembledAt + t.startAddress);
}

// Fills the whole field whatever the text length, so author must have kSongNameBytes readable
// bytes. Each zero byte becomes a space, and copying goes on after it.
void writeAuthor(uint8_t* image, const char* author) {
    for (int i = 0; i < kSongNameBytes; ++i)
        image[kAuthorOffset + i] = author[i] ? uint8_t(author[i]) : uint8_t(' ');
}

int fail(const char** message, const char* text) {
    *message = text;
    return 0;
}

}  // namespace

int opcodeLength(int opcode) {
    for (const OpcodeLength* entry = kOpcodes; entry->opcode != kTableEnd; ++entry)
        if (entry->opcode == opcode) return entry->length;
    return 0;
}

// Patches as it goes, so a failure leaves the image partly rewritten and unfit for use. It must
// also run only once per image, since moved operands would be moved again and the markers are
// gone.
int relocatePlayroutine(uint8_t* image, int size, int kind, const RelocationTargets& targets,
                        const char** message) {
    if (kind == kPlayroutineGamemusic) return 1;
    // Guarantees room for the author field, which is written before the walk makes its own bounds
    // checks.
    if (size < kCodeResumeOffset) return fail(message, kIllegalOpcodeMessage);
    writeAuthor(image, targets.author);
    int parameters = 0;
    for (int at = 0;;) {
        // Offset $10 is reached exactly or not at all, because crossesTables rejects an
        // instruction that would step over it.
        if (at == kCommandTablesOffset) at = kCodeResumeOffset;
        if (at >= size) return fail(message, kIllegalOpcodeMessage);
        const uint8_t opcode = image[at];
        if (endsWalk(opcode)) return 1;
        const int length = opcodeLength(opcode);
        // Rejecting length 0 also keeps the loop moving forward, and the size test covers the
        // operand bytes read and written below.
        if (length == 0 || at + length > size || crossesTables(at, length))
            return fail(message, kIllegalOpcodeMessage);
        // The marker and its placeholder byte are replaced by an instruction of the same two
        // bytes, so the code after it does not shift. A fifth marker is an error, while fewer than
        // four pass.
        if (opcode == kParameterMarker) {
            if (!parameterInstruction(parameters++, targets, image[at], image[at + 1]))
                return fail(message, kTooManyParametersMessage);
        }
        // The three-byte instructions are the ones with a 16-bit address, low byte first. Branches
        // are relative and stay valid because the code moves as one block.
        if (length == 3) {
            const uint16_t operand = uint16_t(image[at + 1] | image[at + 2] << 8);
            const uint16_t moved = rewriteOperand(operand, targets);
            image[at + 1] = uint8_t(moved);
            image[at + 2] = uint8_t(moved >> 8);
        }
        at += length;
    }
}
