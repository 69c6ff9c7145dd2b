// SPDX-License-Identifier: GPL-2.0-or-later
// A packed song on the 6502, as the product's comparison loads it (packer/packed_comparison.h),
// played call by call with the two chips' registers read back as trace frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "packer/packed_comparison.h"
#include "player_test_support.h"
#include "c64/c64_machine.h"

// init, then `calls` play calls, recording the registers after each.
std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls);

// The cycles of every play call of the song's subtune as play_cost measures them, the global
// song packed as --verify packs it with the packer settings, at most `calls`, through the
// song's end. Empty, with a test failure, when the song does not pack or the subtune is not
// packed.
std::vector<uint64_t> measuredPlayCalls(int subtune, int calls);
