// SPDX-License-Identifier: GPL-2.0-or-later
// The three output files of a packed song: a SID music file (PSID header, load address,
// timing code for fast tunes, data), a C64 program (load address, data) and a raw binary.
#pragma once

#include <cstdint>

#include "packer/song_packer.h"
#include "song/byte_stream.h"

// packFormat values.
constexpr int kFormatSid = 0;
constexpr int kFormatPrg = 1;
constexpr int kFormatBin = 2;
constexpr int kPackFormats = 3;

constexpr int kPsidHeaderBytes = 0x7C;
constexpr int kTimingCodeBytes = 10;
// CIA 1 timer A latches of the timing code, before the division by the multiplier; the timer
// counts latch + 1 cycles. PAL: one frame of 312 lines x 63 cycles. NTSC: 1/60 s of the
// 1022727 Hz clock, the CIA default of an NTSC machine.
constexpr int kPalTimerCycles = 19655;
constexpr int kNtscTimerCycles = 17045;

// Processor cycles from one play call of the SID file to the next in a SID player: the timing
// code's timer with a multiplier above 1; else a PAL frame (the video interrupt, 312 lines of
// 63 cycles) or the timer a player starts an NTSC file with, the NTSC latch above.
int sidFileCallCycles(int ntscTiming, int speedMultiplier);

// What the file needs besides the packed areas.
struct PackedFileInfo {
    int format;            // kFormatSid, kFormatPrg or kFormatBin
    uint16_t startAddress; // S
    int speedMultiplier;   // 1..32
    int ntscTiming;
    int sidModel;          // 1 = 8580, anything else 6581
    int sid2Address;
};

// The PSID version 3 byte for the second chip at this address ($Dxx0 with xx even, $42..$7F
// or $E0..$FE), or 0 when the header cannot name it.
uint8_t psidSecondSidByte(int sid2Address);

// The 124 header bytes of the SID format.
void appendPsidHeader(ByteWriter& out, const PackedSong& packed, const PackedFileInfo& info);

// The areas in memory order; the wave and note columns split from the shared pair data.
void appendPackedData(ByteWriter& out, const PackedSong& packed);

// The whole file in the chosen format.
void buildPackedFile(ByteWriter& out, const PackedSong& packed, const PackedFileInfo& info);

// Builds the file and writes it atomically under name: 1, or 0 with nothing written.
int writePackedFile(const char* name, const PackedSong& packed, const PackedFileInfo& info);
