// SPDX-License-Identifier: GPL-2.0-or-later
// The layout of the assembled playroutine image PLAYER1.BIN, and the build-time check that
// refuses an image the packer's relocation walk could not handle or that breaks the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPlayerImageBytes = 1638;
inline constexpr int kPlayerAssembledAt = 0x1000;
inline constexpr int kPlayerInitOffset = 0x006;
inline constexpr int kPlayerPlayOffset = 0x040;
inline constexpr int kPlayerStartTableOffset = 0x010;
inline constexpr int kPlayerEffectTableOffset = 0x018;
inline constexpr int kPlayerTableEntries = 8;
inline constexpr int kPlayerAuthorOffset = 0x020;
inline constexpr int kPlayerAuthorBytes = 32;
inline constexpr int kPlayerTimingOffset = 0x4FD;
inline constexpr int kPlayerBlocksOffset = 0x4FE;
inline constexpr int kPlayerBlockBytes = 42;
inline constexpr int kPlayerBlocks = 4;
inline constexpr int kPlayerChannelStride = 7;
inline constexpr int kPlayerFreqHighOffset = 0x5A6;
inline constexpr int kPlayerFreqLowOffset = 0x606;
inline constexpr int kPlayerNotes = 96;
inline constexpr int kPlayerParameterMarkers = 4;
inline constexpr uint8_t kPlayerMarker = 0xFF;

// Offset of block 0..3 (A to D) byte `field` of channel 0..5.
constexpr int playerVariable(int block, int channel, int field) {
    return kPlayerBlocksOffset + block * kPlayerBlockBytes + channel * kPlayerChannelStride + field;
}

// What the instruction walk found in a well-formed image.
struct PlayerImageWalk {
    std::vector<int> instructionStarts;  // offsets, in order
    std::vector<int> markers;            // offsets of the parameter markers, in order
};

// Walks the code as the relocation walk does (from 0, jumping from 16 to 64, up to the first
// opcode $00 or $01) and checks everything the layout promises. 1, or 0 with a message.
int checkPlayerImage(const std::vector<uint8_t>& image, std::string& error, PlayerImageWalk* walk = nullptr);
