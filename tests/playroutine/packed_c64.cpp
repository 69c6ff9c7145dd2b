// SPDX-License-Identifier: GPL-2.0-or-later
#include "packed_c64.h"

#include <gtest/gtest.h>

#include "packer/packer_dialog.h"
#include "packer/play_cost.h"

namespace {

// Collects the cycle count of each reported play call, in the order reported; measures() accepts a
// single packed index.
class CallRecorder : public PlayCallWatch {
public:
    explicit CallRecorder(int packedSubtune) : only_(packedSubtune) {}
    bool measures(int k) override { return k == only_; }
    // Stores without checking the subtune, so it relies on measures() to keep the others out.
    void played(const C64Machine&, int, int, uint64_t cycles) override { cycles_.push_back(cycles); }
    std::vector<uint64_t> cycles_;

private:
    int only_;
};

}  // namespace

// A failed init gives an empty list and a failed play call ends it early, so callers detect
// failure by a size below `calls`.
std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls) {
    std::vector<TraceFrame> frames;
    if (!callInit(machine, subtune)) return frames;
    for (int i = 0; i < calls; ++i) {
        if (!callPlay(machine)) break;
        frames.push_back(chipRegisters(machine));
    }
    return frames;
}

std::vector<uint64_t> measuredPlayCalls(int subtune, int calls) {
    std::unique_ptr<PackedSong> packed;
    std::string error;
    if (!packForC64(packed, packedPlacement(), error)) {
        ADD_FAILURE() << error;
        return {};
    }
    int packedSubtune = -1;
    // Packed indices can differ from song numbers: with subtuneNumbers {0, 2}, subtune 2 gives
    // index 1, which the recorder must be given.
    for (int k = 0; k < packed->subtunes; ++k)
        if (packed->subtuneNumbers[k] == subtune) packedSubtune = k;
    if (packedSubtune < 0) {
        ADD_FAILURE() << "subtune " << subtune << " is not packed";
        return {};
    }
    CallRecorder recorder(packedSubtune);
    measurePlayCost(*packed, packedPlacement(), calls, &recorder, true);
    return recorder.cycles_;
}
