// SPDX-License-Identifier: GPL-2.0-or-later
#include "packed_c64.h"

std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls) {
    std::vector<TraceFrame> frames;
    if (!callInit(machine, subtune)) return frames;
    for (int i = 0; i < calls; ++i) {
        if (!callPlay(machine)) break;
        frames.push_back(chipRegisters(machine));
    }
    return frames;
}
