// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/packed_file.h"

#include <algorithm>

#include "song/file_io.h"

namespace {

// Turns a packed song into the bytes of one output file, collected in a ByteWriter and handed over
// to be written in one go. The packed areas are the same in every format; the format only decides
// what stands before them. A SID file gets a PSID header, a load address and, with a multiplier
// above 1, a short piece of 6502 code; a PRG gets the load address alone. The header's init
// address, the load address and the timing code must agree on where the data begins, so both
// addresses come from sidLoadAddress.
constexpr char kPsidMagic[4] = {'P', 'S', 'I', 'D'};
constexpr uint16_t kPsidVersion = 2;
constexpr uint16_t kPsidVersionTwoChips = 3;
// The play entry follows the three-byte init jump at S.
constexpr uint16_t kPlayEntryOffset = 3;
constexpr uint32_t kCiaTimingAllSongs = 0xFFFFFFFF;
// Flags: video standard in bits 2-3, chip models in bits 4-5 and 6-7 (version 3).
constexpr uint16_t kFlagNtsc = 0x0008;
constexpr uint16_t kFlagFirst6581 = 0x0010;
constexpr uint16_t kFlagFirst8580 = 0x0020;
constexpr uint16_t kFlagSecond6581 = 0x0040;
constexpr uint16_t kFlagSecond8580 = 0x0080;
constexpr int kSidModel8580 = 1;

constexpr uint8_t kLoadX = 0xA2;
constexpr uint8_t kStoreXAbsolute = 0x8E;
constexpr uint16_t kCiaTimerALow = 0xDC04;
constexpr uint16_t kCiaTimerAHigh = 0xDC05;

// High byte first, as the header fields need; the load address before the data goes through
// ByteWriter's own write16 instead.
void write16BigEndian(ByteWriter& out, uint16_t value) {
    out.writeByte(uint8_t(value >> 8));
    out.writeByte(uint8_t(value));
}

bool fastTune(const PackedFileInfo& info) { return info.speedMultiplier > 1; }

// Where the SID file's data, and its init entry, begin: the timing code sits before S.
uint16_t sidLoadAddress(const PackedFileInfo& info) {
    // With S = $1000 and a multiplier of 2 this is $0FF6, so the ten bytes of code end right
    // before S.
    return uint16_t(info.startAddress - (fastTune(info) ? kTimingCodeBytes : 0));
}

uint16_t psidFlags(const PackedFileInfo& info, bool twoChips) {
    uint16_t flags = info.ntscTiming ? kFlagNtsc : 0;
    // Only a two-chip file states a model, the same one for both chips: NTSC with two 8580s gives
    // $08 + $20 + $80 = $A8.
    if (twoChips) {
        const bool model8580 = info.sidModel == kSidModel8580;
        flags |= model8580 ? kFlagFirst8580 | kFlagSecond8580 : kFlagFirst6581 | kFlagSecond6581;
    }
    return flags;
}

int timerLatch(int ntscTiming, int speedMultiplier) {
    // The lower bound of 1 keeps a multiplier of 0 from dividing by zero. PAL at multiplier 2
    // gives 19655 / 2 = 9827.
    return (ntscTiming ? kNtscTimerCycles : kPalTimerCycles) / std::max(speedMultiplier, 1);
}

// Sets the CIA 1 timer A latch to one frame divided by the multiplier, then runs on into
// the init jump at S.
void appendTimingCode(ByteWriter& out, const PackedFileInfo& info) {
    const int latch = timerLatch(info.ntscTiming, info.speedMultiplier);
    // X carries both bytes because A holds the subtune number for init and must arrive there
    // unchanged. A latch of 9827 is $2663: $63 goes to the low register, $26 to the high one.
    const uint8_t code[kTimingCodeBytes] = {
        kLoadX, uint8_t(latch), kStoreXAbsolute, uint8_t(kCiaTimerALow), uint8_t(kCiaTimerALow >> 8),
        kLoadX, uint8_t(latch >> 8), kStoreXAbsolute, uint8_t(kCiaTimerAHigh), uint8_t(kCiaTimerAHigh >> 8),
    };
    out.writeBytes(code, sizeof code);
}

}  // namespace

int sidFileCallCycles(int ntscTiming, int speedMultiplier) { return timerLatch(ntscTiming, speedMultiplier) + 1; }

uint8_t psidSecondSidByte(int address) {
    // The top digit must be D and the last digit 0: $D420 passes and leaves $42 as its middle
    // byte.
    if ((address & ~0x0FF0) != 0xD000) return 0;   // $Dxx0
    const int middle = (address >> 4) & 0xFF;
    if (middle & 1) return 0;
    // $D400 gives $40 and falls below the first range, so the first chip's usual address is never
    // named as a second one.
    return (middle >= 0x42 && middle <= 0x7F) || (middle >= 0xE0 && middle <= 0xFE) ? uint8_t(middle) : 0;
}

void appendPsidHeader(ByteWriter& out, const PackedSong& packed, const PackedFileInfo& info) {
    // This one byte decides the version, the model flags and the address field, which therefore
    // cannot contradict each other.
    const uint8_t secondSid = psidSecondSidByte(info.sid2Address);
    // NTSC asks for the timer even at multiplier 1; only PAL at normal speed stays on the video
    // interrupt.
    const bool speedFlags = info.ntscTiming || fastTune(info);
    out.writeBytes(kPsidMagic, sizeof kPsidMagic);
    write16BigEndian(out, secondSid ? kPsidVersionTwoChips : kPsidVersion);
    write16BigEndian(out, kPsidHeaderBytes);
    write16BigEndian(out, 0);   // the load address leads the data
    write16BigEndian(out, sidLoadAddress(info));
    write16BigEndian(out, uint16_t(info.startAddress + kPlayEntryOffset));
    write16BigEndian(out, uint8_t(packed.subtunes));
    write16BigEndian(out, 1);
    const uint32_t speed = speedFlags ? kCiaTimingAllSongs : 0;
    write16BigEndian(out, uint16_t(speed >> 16));
    write16BigEndian(out, uint16_t(speed));
    out.writeBytes(packed.name, kSongNameBytes);
    out.writeBytes(packed.author, kSongNameBytes);
    out.writeBytes(packed.copyright, kSongNameBytes);
    write16BigEndian(out, psidFlags(info, secondSid != 0));
    out.writeByte(0);   // start page
    out.writeByte(0);   // page length
    out.writeByte(secondSid);
    out.writeByte(0);
}

void appendPackedData(ByteWriter& out, const PackedSong& p) {
    out.writeBytes(p.image.get(), p.imageSize);
    out.writeBytes(p.instruments, p.instrumentCount * kPackedInstrumentBytes);
    // The first pass writes bytes 0, 2, 4 and so on, the second 1, 3, 5: the pairs w0 n0 w1 n1
    // leave as w0 w1 n0 n1.
    for (int column = 0; column < 2; ++column)
        for (int at = column; at < p.wavetableBytes; at += 2) out.writeByte(p.wavetable[at]);
    // The order of the areas has to match the layout the pointers were resolved for, or they point
    // into the wrong area.
    out.writeBytes(p.songtable, songtableBytes(p));
    out.writeBytes(p.patternTable, patternTableBytes(p));
    out.writeBytes(p.filterTable, p.filterBytes);
    out.writeBytes(p.orderlists, p.orderlistBytes);
    out.writeBytes(p.patternData, p.patternBytes);
}

void buildPackedFile(ByteWriter& out, const PackedSong& packed, const PackedFileInfo& info) {
    if (info.format == kFormatSid) {
        appendPsidHeader(out, packed, info);
        out.write16(sidLoadAddress(info));
        if (fastTune(info)) appendTimingCode(out, info);
    } else if (info.format == kFormatPrg) {
        out.write16(info.startAddress);
    }
    appendPackedData(out, packed);
}

int writePackedFile(const char* name, const PackedSong& packed, const PackedFileInfo& info) {
    ByteWriter out;
    buildPackedFile(out, packed, info);
    return writeFileAtomic(name, out.bytes.data(), out.bytes.size());
}
