// SPDX-License-Identifier: GPL-2.0-or-later
// A packed song on the 6502, as the product's comparison loads it (packer/packed_comparison.h),
// played call by call with the two chips' registers read back as trace frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "packer/packed_comparison.h"
#include "player_test_support.h"
#include "c64/c64_machine.h"

// init, then `calls` play calls, recording the registers after each.
std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls);
