// SPDX-License-Identifier: GPL-2.0-or-later
// The packer dialog (F9): playroutine kind, packing and the size report, start address, the
// two SID addresses, relocation, output format, file name and the write. Strictly forward:
// Escape anywhere, an error or a close request ends it, and every way out frees the packed
// song and redraws the main screen.
#pragma once

#include "c64/c64_machine.h"
#include "packer/packed_file.h"
#include "packer/sid_addresses.h"
#include "packer/song_packer.h"

// The file dialog the packer asks for the name; fileSelector unless a test puts in another.
using PackerFileSelector = int (*)(char* name, char* filter, const char* title, int focus);
extern PackerFileSelector packerFileSelector;

constexpr int kPackerNameBytes = 60;
constexpr int kSelectorNameFocus = 2;
constexpr const char* kPackerSelectorTitle = "Save Music+Playroutine";

void runPacker();

// The start address checks for S..S + total - 1 in their order; the last failing one's
// message format (with "%04X" for S), or null when the address is usable.
const char* startAddressProblem(int start, int total);

// The packed song made ready for its start address with the packer settings: the pointers,
// then the relocation walk (Standard) or the four-byte header (Gamemusic). 1, or 0 with the
// relocator's message.
int resolvePackedSong(PackedSong& packed, int kind, const char** message);

// What the relocation takes from the settings, for packing away from the main thread.
struct RelocationSettings {
    C64Placement at;
    int speedMultiplier;
    int hardRestartFrames;
    int hardRestartAdsr;
    bool operator==(const RelocationSettings&) const = default;
};
RelocationSettings relocationSettings();
int resolvePackedSong(PackedSong& packed, int kind, const RelocationSettings& with, const char** message);

// What the file needs besides the packed song, from the settings.
PackedFileInfo packedFileInfo();

// The addresses to judge, from the settings, for a packed song of `total` bytes.
SidAddressChoice sidAddressChoice(int total);

// Where the relocated routine and the chips sit, from the settings.
C64Placement packedPlacement();

// ".sid", ".prg" or ".bin" for a packFormat value, null for another.
const char* packFormatExtension(int format);

// The packer settings brought into what the menus can show: an unknown kind becomes
// Standard, an unknown format PRG, the start address a whole page and the SID addresses
// 16-bit values.
void boundPackerSettings();
