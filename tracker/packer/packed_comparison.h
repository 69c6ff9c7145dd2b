// SPDX-License-Identifier: GPL-2.0-or-later
// The packed song against the tracker: the global song packed with the Standard routine for a
// placement, its PRG bytes loaded into the 6502, and one subtune played call by call beside
// the tracker's own player, both chips' registers compared after each frame. What the C64
// routine is documented to do otherwise (the low bits of the pulse low registers, the start
// cutoff from filter step 0, the pulse steps of 16, the stop one call after the tracker's end) is told apart from a
// real difference. Used by --verify and the differential tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c64/c64_machine.h"
#include "packer/song_packer.h"
#include "player/sid_image.h"

// Most cycles a play call may take once the routine has stopped: it returns at once.
inline constexpr uint64_t kStoppedCallCycles = 30;

// Packs the global song with the Standard playroutine from the resource archive (opened
// here when it is not), resolves its pointers and relocates it for the placement with the
// current settings. 1, or 0 with a message.
int packForC64(std::unique_ptr<PackedSong>& packed, const C64Placement& at, std::string& error);

// The packed song's PRG file bytes into fresh memory. 1, or 0 with a message.
int loadPackedProgram(C64Machine& machine, const PackedSong& packed, const C64Placement& at, std::string& error);

// packForC64, then loadPackedProgram.
int loadPackedSong(C64Machine& machine, const C64Placement& at, std::string& error);

// Registers $00-$18 of both chips as last written (0 until written).
RegisterFrame chipRegisters(const C64Machine& machine);

// The tracker's images as they are now.
RegisterFrame trackerRegisters();

RegisterMask everyRegisterBit();

// Everything but the low four bits of each pulse low register, where the C64 routine keeps
// its modulation direction in bit 0 and the tracker has the extra low bits of its start
// pulse width.
RegisterMask differenceMask();

// Starts the tracker's subtune as the C64 routine's variables start: fresh channels and
// images, zero filter programs and instrument 1 on every channel.
void startTrackerAsC64(int subtune);

struct ComparisonRules {
    RegisterMask mask = differenceMask();
    // The C64 routine starts each chip's cutoff from filter step 0: the cutoff may differ
    // from the start until the first frame after frame 0 in which both agree.
    bool startCutoffMayDiffer = true;
    // The routine keeps its modulation direction in the low bits of the pulse width, so it
    // steps and turns in whole 16s: once the voice plays an instrument that modulates its
    // pulse with a speed or limits between steps of 16, its pulse registers may differ until
    // both agree again, as long as the two widths move apart by at most one step of each per
    // frame (not at all while no modulation runs).
    bool pulseStepsMayDiffer = true;
    // Stop two frames after the tracker's end frame, once the stop is checked.
    bool untilTheStop = true;
    bool recordFrames = false;
};

struct RegisterDifference {
    int frame = -1;   // -1: none
    int chip = 0;
    int reg = 0;
    uint8_t tracker = 0, c64 = 0;
};

struct SubtuneComparison {
    int frames = 0;                 // frames compared
    int endFrame = -1;              // the frame in which the tracker reached the song's end
    RegisterDifference difference;  // the first real register difference
    std::string problem;            // a call that did not return, a stopped routine that played on
    // Documented differences, the first frame of each.
    RegisterDifference unmaskedBits;      // bits outside the mask (the pulse low bits)
    RegisterDifference startCutoff;
    RegisterDifference pulseSteps;
    int pulseStepsInstrument = 0;     // the tracker's instrument on that voice then
    int startCutoffUntil[kSidChipCount] = {-1, -1};   // first frame the cutoffs agree, -1: never
    bool stopChecked = false;       // the routine stopped one call after the end frame as documented
    std::vector<RegisterFrame> tracker, c64;   // with recordFrames
    bool same() const { return difference.frame < 0 && problem.empty(); }
};

// Plays packed subtune `packedSubtune` (init's A) of the loaded program and the tracker's
// `songSubtune` side by side for at most `frames` frames, until the first difference. Up to
// the tracker's end frame every masked register agrees; the next call turns every voice's
// gate and waveform off (the tracker's control registers are 0 from the frame after), and
// each later call writes nothing and returns at once.
SubtuneComparison compareSubtune(C64Machine& machine, int packedSubtune, int songSubtune, int frames,
                                 const ComparisonRules& rules);

// "$04 (voice 1 control)", "$16 (cutoff)".
std::string sidRegisterName(int reg);
