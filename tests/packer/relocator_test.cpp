// SPDX-License-Identifier: GPL-2.0-or-later
// The relocation walk on a synthetic image built here: operands into the image, the eight
// data areas, both chips and the four parameters, at $1000 and at other pages, and the two
// errors. Expected bytes are worked out by hand from the rewrite rules.
#include <gtest/gtest.h>

#include <cstring>

#include "packer/relocator.h"
#include "packer_test_support.h"

namespace {

// Classic decoding of the documented NMOS opcodes by their bit groups aaabbbcc, kept apart
// from the packer's mnemonic table: the length, or 0 for an undocumented byte.
int documentedLength(int op) {
    const int b = (op >> 2) & 7, c = op & 3;
    if (c == 1) {   // ORA AND EOR ADC STA LDA CMP SBC
        if (op == 0x89) return 0;
        return b == 3 || b == 6 || b == 7 ? 3 : 2;
    }
    if (c == 2) {   // ASL ROL LSR ROR STX LDX DEC INC and the implied ones among them
        if (b == 0) return op == 0xA2 ? 2 : 0;
        if (b == 1) return 2;
        if (b == 2) return 1;   // accumulator shifts, TXA TAX DEX NOP
        if (b == 3) return 3;
        if (b == 5) return 2;
        if (b == 6) return op == 0x9A || op == 0xBA ? 1 : 0;
        if (b == 7) return op == 0x9E ? 0 : 3;
        return 0;
    }
    if (c == 0) {
        if (b == 4) return 2;                          // branches
        if (b == 2 || b == 6) return 1;   // stack, flags, DEY TAY INY INX TYA
        switch (op) {
        case 0x00: case 0x40: case 0x60: return 1;     // BRK RTI RTS
        case 0x20: return 3;                           // JSR
        case 0x24: case 0x84: case 0xA4: case 0xC4: case 0xE4: return 2;   // BIT STY LDY CPY CPX zp
        case 0xA0: case 0xC0: case 0xE0: return 2;     // LDY CPY CPX immediate
        case 0x94: case 0xB4: return 2;                // STY LDY zp,X
        case 0x2C: case 0x4C: case 0x6C: case 0x8C: case 0xAC: case 0xCC: case 0xEC: return 3;
        case 0xBC: return 3;                           // LDY abs,X
        default: return 0;
        }
    }
    return 0;
}

TEST(RelocatorTest, OpcodeLengthsAreTheDocumentedOpcodesAndTheMarker) {
    int documented = 0;
    for (int op = 0; op < 256; ++op) {
        int expected = documentedLength(op);
        if (op == kParameterMarker) expected = 2;
        else if (expected) ++documented;
        EXPECT_EQ(opcodeLength(op), expected) << "opcode " << std::hex << op;
    }
    EXPECT_EQ(documented, 151);
    EXPECT_EQ(opcodeLength(256), 0);
}

const char kAuthor[kSongNameBytes] = "Ann Author";

RelocationTargets targetsAt(uint16_t start) {
    RelocationTargets t{};
    t.areas = PackedLayout{0x1234, 0x1300, 0x1340, 0x1380, 0x13A0, 0x13C0, 0x1400, 0x1500};
    t.subtunes = 3;
    t.patterns = 0x20;
    t.startAddress = start;
    t.sid1Address = kDefaultSid1Address;
    t.sid2Address = kDefaultSid2Address;
    t.speedMultiplier = 1;
    t.hardRestartFrames = 2;
    t.hardRestartAdsr = 0x0F00;
    t.author = kAuthor;
    return t;
}

struct Relocated {
    Bytes bytes;
    int result;
    const char* message;
};

Relocated relocate(Bytes bytes, const RelocationTargets& t, int kind = kPlayroutineStandard) {
    Relocated r{std::move(bytes), 0, nullptr};
    r.result = relocatePlayroutine(r.bytes.data(), int(r.bytes.size()), kind, t, &r.message);
    return r;
}

Bytes at(const Bytes& b, int offset, int count) { return Bytes(b.begin() + offset, b.begin() + offset + count); }

// The bytes the walk must leave alone: the jump tables and what follows the end byte.
void expectUnwalkedBytesKept(const SyntheticImage& image, const Bytes& relocated) {
    EXPECT_EQ(at(relocated, kCommandTablesOffset, 16), at(image.bytes, kCommandTablesOffset, 16));
    const int after = image.end;
    EXPECT_EQ(at(relocated, after, 4), at(image.bytes, after, 4));
}

void expectAuthorField(const Bytes& relocated) {
    Bytes author(kSongNameBytes, ' ');
    std::memcpy(author.data(), "Ann Author", 10);
    EXPECT_EQ(at(relocated, kAuthorOffset, kSongNameBytes), author);
}

TEST(RelocatorTest, AtItsOwnAddressOnlyTheDataAreasAndParametersChange) {
    const SyntheticImage image = syntheticImage();
    const Relocated r = relocate(image.bytes, targetsAt(0x1000));
    ASSERT_EQ(r.result, 1);
    // Entry jumps, init and every operand inside the image as assembled.
    EXPECT_EQ(at(r.bytes, 0, 6), at(image.bytes, 0, 6));
    EXPECT_EQ(at(r.bytes, image.initMarker, 10), (Bytes{0xA9, 0x04, 0x8D, 0xFD, 0x14, 0x20, 0x50, 0x10, 0xEA, 0x60}));
    EXPECT_EQ(at(r.bytes, image.dataOperands, 29),
              (Bytes{0xBD, 0x34, 0x12,    // $1234 - 8 + 8
                     0xB9, 0x24, 0x13,    // $1234 - 8 + $F8 = $1324: the carry
                     0xB9, 0xFF, 0x12,    // $1300 - 1
                     0xB9, 0x3F, 0x13,    // $1340 - 1
                     0xB9, 0x80, 0x13,    // $1380
                     0xB9, 0x92, 0x13,    // $1380 + 6 x 3
                     0xB1, 0xFC,
                     0xB9, 0xA0, 0x13,    // $13A0
                     0xB9, 0xC0, 0x13,    // $13A0 + $20
                     0xBD, 0xC2, 0x13}));  // $13C0 + 2
    EXPECT_EQ(at(r.bytes, image.secondMarker, 2), (Bytes{0xC9, 0x02}));
    EXPECT_EQ(at(r.bytes, image.sidOperands, 15), at(image.bytes, image.sidOperands, 15));
    EXPECT_EQ(at(r.bytes, image.lastMarkers, 4), (Bytes{0xA9, 0x0F, 0xA9, 0x00}));
    EXPECT_EQ(at(r.bytes, image.codeOperands, 18), at(image.bytes, image.codeOperands, 18));
    expectUnwalkedBytesKept(image, r.bytes);
    expectAuthorField(r.bytes);
}

TEST(RelocatorTest, AnotherPageMovesTheImageAndTheChips) {
    const SyntheticImage image = syntheticImage();
    RelocationTargets t = targetsAt(0xC300);
    t.sid1Address = 0xD420;
    t.sid2Address = 0xDE00;
    t.speedMultiplier = 2;
    t.hardRestartFrames = 1;
    t.hardRestartAdsr = 0x1A2B;
    const Relocated r = relocate(image.bytes, t);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(at(r.bytes, 0, 6), (Bytes{0x4C, 0x06, 0xC3, 0x4C, 0x40, 0xC3}));
    EXPECT_EQ(at(r.bytes, image.initMarker, 10), (Bytes{0xA9, 0x05, 0x8D, 0xFD, 0xC7, 0x20, 0x50, 0xC3, 0xEA, 0x60}));
    EXPECT_EQ(at(r.bytes, image.secondMarker, 2), (Bytes{0xC9, 0x03}));
    EXPECT_EQ(at(r.bytes, image.sidOperands, 15),
              (Bytes{0x9D, 0x20, 0xD4,    // $D420 + 0
                     0x8D, 0x38, 0xD4,    // $D420 + $18
                     0x8D, 0xA0, 0xD4,    // $D420 + $80
                     0x9D, 0xED, 0xDD,    // $DE00 - $13
                     0x8D, 0x18, 0xDE}));  // $DE00 + $18
    EXPECT_EQ(at(r.bytes, image.lastMarkers, 4), (Bytes{0xA9, 0x1A, 0xA9, 0x2B}));
    EXPECT_EQ(at(r.bytes, image.codeOperands, 18),
              (Bytes{0x20, 0xF0, 0xC3, 0x6C, 0xFE, 0xC3, 0x4C, 0x40, 0xC3, 0xD0, 0xF0, 0xA9, 0x12,
                     0xAD, 0x00, 0xD3, 0x60, 0x00}));
    expectUnwalkedBytesKept(image, r.bytes);
    expectAuthorField(r.bytes);
}

TEST(RelocatorTest, AddressesWrapAtSixteenBits) {
    SyntheticImage image = syntheticImage();
    RelocationTargets t = targetsAt(0xFF00);
    t.areas.instruments = 0xFFF0;
    const Relocated r = relocate(image.bytes, t);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(at(r.bytes, 0, 3), (Bytes{0x4C, 0x06, 0xFF}));
    // $FFF0 - 8 + 8 and $FFF0 - 8 + $F8 = $100E0.
    EXPECT_EQ(at(r.bytes, image.dataOperands, 6), (Bytes{0xBD, 0xF0, 0xFF, 0xB9, 0xE0, 0x00}));
    // $2000 - $1000 + $FF00 = $10F00.
    EXPECT_EQ(at(r.bytes, image.codeOperands + 13, 3), (Bytes{0xAD, 0x00, 0x0F}));
}

TEST(RelocatorTest, FaultyImagesFailWithTheirMessages) {
    const SyntheticImage image = syntheticImage();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    Bytes fifthMarker = image.bytes;
    fifthMarker[image.codeOperands + 11] = 0xFF;    // LDA #$12 becomes a fifth marker
    Bytes illegal = image.bytes;
    illegal[image.codeOperands + 9] = 0x02;         // BNE becomes an undocumented opcode
    Bytes noEnd = image.bytes;
    noEnd.resize(image.end);                        // the code runs to the end of the image
    Bytes splitInstruction = image.bytes;
    splitInstruction.resize(image.codeOperands + 2);   // JSR without its high byte
    Bytes longInit = image.bytes;
    longInit[14] = 0x8D;                            // NOP RTS become STA $xx60, running into the tables
    const Case cases[] = {
        {"an init that runs into the jump tables", longInit, kIllegalOpcodeMessage},
        {"a fifth parameter marker", fifthMarker, kTooManyParametersMessage},
        {"an illegal opcode", illegal, kIllegalOpcodeMessage},
        {"no end byte", noEnd, kIllegalOpcodeMessage},
        {"an instruction cut off by the image end", splitInstruction, kIllegalOpcodeMessage},
        {"an image shorter than its header", Bytes(0x30, 0xEA), kIllegalOpcodeMessage},
        {"an empty image", Bytes{}, kIllegalOpcodeMessage},
    };
    for (const Case& c : cases) {
        const Relocated r = relocate(c.bytes, targetsAt(0x1000));
        EXPECT_EQ(r.result, 0) << c.what;
        EXPECT_STREQ(r.message, c.message) << c.what;
    }
}

TEST(RelocatorTest, GamemusicIsNeverWalked) {
    const Bytes faulty = {0x02, 0xFF, 0xFF, 0xFF};
    const Relocated r = relocate(faulty, targetsAt(0x2000), kPlayroutineGamemusic);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.bytes, faulty);
}

TEST(RelocatorTest, TheWalkStopsAtOpcodeOne) {
    SyntheticImage image = syntheticImage();
    image.bytes[image.codeOperands] = 0x01;   // ORA ($zp,X) ends the walk like BRK
    const Relocated r = relocate(image.bytes, targetsAt(0x2000));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(at(r.bytes, image.codeOperands, 18), at(image.bytes, image.codeOperands, 18));
    EXPECT_EQ(at(r.bytes, image.lastMarkers, 4), (Bytes{0xA9, 0x0F, 0xA9, 0x00}));
}

}  // namespace
