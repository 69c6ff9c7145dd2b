// SPDX-License-Identifier: GPL-2.0-or-later
// The relocation walk over the playroutine image: the image is assembled to run at $1000 and
// marked so that it can be moved to any page, pointed at the packed song areas and the two
// SID chips and given its four play parameters without an assembler.
#pragma once

#include <cstdint>

#include "packer/song_packer.h"

// Image offsets.
constexpr int kCommandTablesOffset = 0x10;   // the two jump tables, then the author field
constexpr int kAuthorOffset = 0x20;
constexpr int kCodeResumeOffset = 0x40;
constexpr int kImageAssembledAt = 0x1000;
constexpr int kDefaultSid1Address = 0xD400;
constexpr int kDefaultSid2Address = 0xD500;

constexpr uint8_t kParameterMarker = 0xFF;   // followed by one placeholder byte
constexpr int kParameterMarkers = 4;

constexpr const char* kIllegalOpcodeMessage = "ILLEGAL OPCODE FOUND IN PLAYROUTINE!";
constexpr const char* kTooManyParametersMessage = "TOO MANY PARAMETERS IN PLAYROUTINE!";

struct RelocationTargets {
    PackedLayout areas;
    int subtunes;              // c
    int patterns;              // np
    uint16_t startAddress;     // a multiple of $100
    uint16_t sid1Address;
    uint16_t sid2Address;
    int speedMultiplier;
    int hardRestartFrames;
    int hardRestartAdsr;
    const char* author;        // 32 bytes
};

// Length of the instruction with this opcode: the 151 documented NMOS opcodes and the
// parameter marker $FF; 0 for any other byte.
int opcodeLength(int opcode);

// Writes the author field, then walks the code from offset 0 (jumping over 16..63) to the
// first opcode $00 or $01, rewriting three-byte operands and the parameter markers. The
// Gamemusic kind is left alone. 1, or 0 with the message; an image that ends before the walk
// does, or whose init runs past offset 15 into the tables, counts as holding an illegal opcode.
int relocatePlayroutine(uint8_t* image, int size, int kind, const RelocationTargets& targets,
                        const char** message);
