// SPDX-License-Identifier: GPL-2.0-or-later
// A packed song on the 6502: the global song packed by the real packer with the playroutine
// image of the built-in archive, relocated for a start address and two SID addresses with the
// current settings, loaded from its PRG file bytes; the two chips' registers read back as a
// trace frame of the tracker's player tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "packer/song_packer.h"
#include "player_test_support.h"
#include "c64/c64_machine.h"

// Packs the global song with the Standard playroutine from the built-in archive, resolves its
// pointers and relocates it for the placement with the current settings. 1, or 0 with a
// message.
int packForC64(std::unique_ptr<PackedSong>& packed, const C64Placement& at, std::string& error);

// packForC64, then the PRG file's bytes into fresh memory. 1, or 0 with a message.
int loadPackedSong(C64Machine& machine, const C64Placement& at, std::string& error);

// Registers $00-$18 of both chips as last written (0 until written).
TraceFrame chipRegisters(const C64Machine& machine);

// init, then `calls` play calls, recording the registers after each.
std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls);
