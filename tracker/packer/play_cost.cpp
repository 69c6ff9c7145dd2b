// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/play_cost.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "packer/packed_file.h"
#include "song/byte_stream.h"

namespace {

// Runs a relocated packed song on the emulated 6502 and turns the cost of its play calls into a
// warning text. The song is flattened once into a byte program; for each subtune measured, that
// program is loaded again and init called before the first play call, so one subtune does not
// start with the variables of another. The results are folded into one PlayCost, which
// playCostWarning compares with the frame of the chosen machine. startPackedSubtune shares the
// load and init step but leaves the play calls to its caller.
SubtuneStart startSubtune(C64Machine& machine, const ByteWriter& program, const C64Placement& at, int subtune) {
    if (!loadProgram(machine, at, program.bytes.data(), static_cast<int>(program.bytes.size())))
        return SubtuneStart::DoesNotLoad;
    return callInit(machine, subtune) ? SubtuneStart::Started : SubtuneStart::InitStuck;
}

// Calls one subtune from a fresh memory; false when init or a play call does not return.
bool measureSubtune(C64Machine& machine, const ByteWriter& program, const C64Placement& at, int subtune,
                    int calls, PlayCost& cost, bool& initReturned, PlayCallWatch* watch, bool throughSongEnd) {
    initReturned = false;
    const SubtuneStart start = startSubtune(machine, program, at, subtune);
    // A program that does not load counts as returned: no call ran, so it is not reported as stuck
    // and adds nothing to the cost.
    if (start == SubtuneStart::DoesNotLoad) return true;
    if (start == SubtuneStart::InitStuck) return false;
    initReturned = true;
    for (int k = 0; k < calls; ++k) {
        // Emptied before each call, so the check at the end of the loop sees the writes of this
        // call alone.
        machine.memory.sidWrites.clear();
        uint64_t cycles = 0;
        if (!callPlay(machine, &cycles)) return false;
        ++cost.calls;
        if (cycles > cost.worstCycles) cost.worstCycles = cycles;
        if (watch) watch->played(machine, subtune, k, cycles);
        // The silent call itself has already been counted and shown to the watch.
        if (machine.memory.sidWrites.empty() && !throughSongEnd) break;
    }
    return true;
}

}  // namespace

PlayCost measurePlayCost(const PackedSong& relocated, const C64Placement& at, int callsPerSubtune,
                         PlayCallWatch* watch, bool throughSongEnd) {
    PlayCost cost;
    // 64 KiB of memory: on the heap, not the main thread's stack.
    std::unique_ptr<C64Machine> machine(new (std::nothrow) C64Machine());
    // The untouched cost has no worst call and no stuck subtune, so playCostWarning gives an empty
    // text for it.
    if (!machine) return cost;
    ByteWriter program;
    appendPackedData(program, relocated);
    for (int k = 0; k < relocated.subtunes; ++k) {
        if (watch && !watch->measures(k)) continue;
        // The watch is given the packed index k, the cost the song's own number; the two can
        // differ.
        const int number = relocated.subtuneNumbers[k];
        PlayCost one;
        bool initReturned = false;
        const bool returned = measureSubtune(*machine, program, at, k, callsPerSubtune, one, initReturned, watch,
                                             throughSongEnd);
        cost.calls += one.calls;
        if (one.worstCycles > cost.worstCycles) {
            cost.worstCycles = one.worstCycles;
            cost.worstSubtune = number;
        }
        // Only the first stuck subtune is kept, but the later ones are still measured.
        if (!returned && cost.stuckSubtune < 0) {
            cost.stuckSubtune = number;
            cost.stuckInInit = !initReturned;
        }
    }
    return cost;
}

SubtuneStart startPackedSubtune(C64Machine& machine, const PackedSong& relocated, const C64Placement& at,
                                int packedSubtune) {
    ByteWriter program;
    appendPackedData(program, relocated);
    return startSubtune(machine, program, at, packedSubtune);
}

int playCallsPerSubtune(int subtunes) {
    // Three subtunes get 9000 calls each, four get 27000 / 4 = 6750. The test also keeps the
    // division from a zero count.
    return subtunes > 0 ? std::min(kMeasuredPlayCalls, kPlayCallBudget / subtunes) : 0;
}

std::string playCostWarning(const PlayCost& cost, int multiplier, int ntsc) {
    char text[160];
    if (cost.stuckSubtune >= 0) {
        std::snprintf(text, sizeof text, "Subtune %02X: %s does not return, the file would hang the C64",
                      cost.stuckSubtune, cost.stuckInInit ? "init" : "a play call");
        return text;
    }
    const uint64_t frame = ntsc ? kNtscFrameCycles : kPalFrameCycles;
    const uint64_t line = ntsc ? kNtscLineCycles : kPalLineCycles;
    const int calls = multiplier > 1 ? multiplier : 1;
    // On PAL, 5000 cycles at x4 need 20000, above 19656, so the text says 80 lines and 102%. Both
    // are rounded up, so a need just over the frame reads 101%, not 100%.
    const uint64_t needed = cost.worstCycles * static_cast<uint64_t>(calls);
    if (needed <= frame) return {};
    // Each string completes the article in the format: "a%s" becomes "an NTSC" or "a PAL".
    const char* machine = ntsc ? "n NTSC" : " PAL";
    const auto worst = static_cast<unsigned long long>(cost.worstCycles);
    // A call longer than a frame has more digits than the share would leave room for.
    if (cost.worstCycles > frame)
        std::snprintf(text, sizeof text, "A play call takes up to %llu cycles, more than a%s frame: x%d plays slower",
                      worst, machine, calls);
    else
        std::snprintf(text, sizeof text,
                      "A play call takes up to %llu cycles (%llu lines): x%d needs %llu%% of a%s frame and plays "
                      "slower",
                      worst, static_cast<unsigned long long>((cost.worstCycles + line - 1) / line), calls,
                      static_cast<unsigned long long>((needed * 100 + frame - 1) / frame), machine);
    return text;
}

std::string judgePlayCost(const PackedSong& relocated, int kind, const C64Placement& at, int multiplier, int ntsc) {
    if (kind == kPlayroutineGamemusic) return {};
    return playCostWarning(measurePlayCost(relocated, at, playCallsPerSubtune(relocated.subtunes)), multiplier, ntsc);
}
