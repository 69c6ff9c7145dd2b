// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/verify_command.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "packer/packed_comparison.h"
#include "packer/packer_dialog.h"
#include "packer/sid_addresses.h"
#include "shell/export_command.h"
#include "song/settings.h"

namespace {

// Returned both when a subtune differs and when the comparison could not be run, so the return
// value alone does not tell the two apart; the printed text does.
constexpr int kFailure = 1;
constexpr int kVerifySeconds = 180;
constexpr int kPalCallsPerSecond = 50;
constexpr int kNtscCallsPerSecond = 60;


// The chip index counts from 0 and is printed from 1, so chip 0 reads as "chip 1"; the frame
// number is printed unchanged.
std::string registerAt(const RegisterDifference& d) {
    char text[128];
    std::snprintf(text, sizeof text, "frame %d, chip %d, register %s: tracker %02X, C64 %02X", d.frame, d.chip + 1,
                  sidRegisterName(d.reg).c_str(), d.tracker, d.c64);
    return text;
}

// One subtune's lines; true when it plays as the tracker does.
bool reportSubtune(int number, const SubtuneComparison& run, int frames) {
    // Left without a newline: whichever verdict follows completes this line.
    std::printf("subtune %02X: ", number);
    if (!run.problem.empty()) {
        std::printf("differs: %s\n", run.problem.c_str());
        return false;
    }
    // A negative frame means "none" here, and likewise for the end frame and the documented
    // differences below.
    if (run.difference.frame >= 0) {
        std::printf("differs in %s\n", registerAt(run.difference).c_str());
        return false;
    }
    std::printf("plays as the tracker does for %d frames", run.frames);
    if (run.endFrame < 0)
        std::printf(" (the song has not ended; --frames N compares more)\n");
    else if (!run.stopChecked)
        std::printf(" (the song ends in frame %d; the stop lies beyond %d frames)\n", run.endFrame, frames);
    else
        std::printf(", the song ends in frame %d\n", run.endFrame);
    // From here on the differences are only reported: they are expected of the routine, so the
    // subtune still counts as playing the same.
    if (run.unmaskedBits.frame >= 0)
        std::printf("  documented: the low bits of the pulse registers, where the routine keeps its modulation "
                    "direction, differ from %s\n",
                    registerAt(run.unmaskedBits).c_str());
    if (run.pulseSteps.frame >= 0)
        std::printf("  documented: instrument %02X sweeps its pulse between steps of 16, which the routine takes in "
                    "whole steps (its direction sits in the low bits); the pulse differs from %s\n",
                    run.pulseStepsInstrument, registerAt(run.pulseSteps).c_str());
    if (run.startCutoff.frame >= 0) {
        std::printf("  documented: the start cutoff from filter step 0 differs from %s", registerAt(run.startCutoff).c_str());
        const int chip = run.startCutoff.chip;
        // The end of the deviation is looked up for the chip where it first showed; the other
        // chip's is not printed.
        if (run.startCutoffUntil[chip] >= 0) std::printf(", until frame %d\n", run.startCutoffUntil[chip]);
        else std::printf(", until the end\n");
    }
    if (run.stopChecked)
        std::printf("  documented: the routine stops one call after the tracker's end frame, in frame %d\n",
                    run.endFrame + 1);
    return true;
}

}  // namespace

// Frames are player calls, so the count grows with the speed multiplier: 180 s at 50 calls is
// 9000, at double speed 18000. A multiplier below 1 counts as 1, which keeps the result above
// zero.
int defaultVerifyFrames() {
    const int perSecond = settings.ntscTiming ? kNtscCallsPerSecond : kPalCallsPerSecond;
    const int multiplier = settings.speedMultiplier > 1 ? settings.speedMultiplier : 1;
    return kVerifySeconds * perSecond * multiplier;
}

// Packs the song once, rejects placements that cannot be compared, then runs each packed subtune
// against the tracker. Returns 0 only when all of them match.
int verifySong(const std::string& songPath, int frames) {
    boundPackerSettings();
    const C64Placement at = packedPlacement();
    std::unique_ptr<PackedSong> packed;
    std::string error;
    if (!packForC64(packed, at, error)) {
        exportFailure("%s", error.c_str());
        return kFailure;
    }
    if (const char* problem = startAddressProblem(at.start, packedTotalSize(*packed))) {
        char text[96];
        // The problem text is itself the format and receives the start address.
        std::snprintf(text, sizeof text, problem, at.start);
        std::string message = text;
        while (!message.empty() && message.back() == ' ') message.pop_back();
        exportFailure("%s", message.c_str());
        return kFailure;
    }
    // Two chips at one address: the registers read back would mix both chips' writes.
    SidAddressChoice choice = sidAddressChoice(packedTotalSize(*packed));
    // Set before judging, so the addresses are judged for this kind whatever the settings chose.
    // Warnings other than SameChip do not stop the run.
    choice.kind = kPlayroutineStandard;
    for (const SidAddressWarning& w : judgeSidAddresses(choice))
        if (w.problem == SidProblem::SameChip) {
            exportFailure("%s; give the chips different addresses in the packer settings", w.text.c_str());
            return kFailure;
        }
    if (frames <= 0) frames = defaultVerifyFrames();
    std::printf("%s: packed at $%04X with SIDs $%04X and $%04X, %d subtune%s, at most %d frames each\n",
                songPath.c_str(), at.start, at.sid1, at.sid2, packed->subtunes, packed->subtunes == 1 ? "" : "s",
                frames);
    // 64 KiB of memory: on the heap, not the stack.
    std::unique_ptr<C64Machine> machine(new (std::nothrow) C64Machine());
    if (!machine) {
        exportFailure("out of memory");
        return kFailure;
    }
    bool same = true;
    for (int k = 0; k < packed->subtunes; ++k) {
        // The machine is reused, so the program is loaded again before each subtune rather than
        // run on in the memory the last one left.
        if (!loadPackedProgram(*machine, *packed, at, error)) {
            exportFailure("%s", error.c_str());
            return kFailure;
        }
        // The packed index k and the song's own subtune number can differ; the comparison takes
        // both, and the report shows the latter.
        const int number = packed->subtuneNumbers[k];
        const SubtuneComparison run = compareSubtune(*machine, k, number, frames, ComparisonRules{});
        // The report stands left of && so that it still prints after an earlier subtune has
        // differed.
        same = reportSubtune(number, run, frames) && same;
    }
    return same ? 0 : kFailure;
}
