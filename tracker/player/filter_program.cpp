// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/filter_program.h"

#include "player/player.h"
#include "song/song.h"

// Runs one cutoff program per SID chip. A step either loads the filter values or sets up a cutoff
// slide; each frame then continues the slide until modTime is used up, and only after that follows
// nextStep. The register values land in sidImages, with volumeMask limiting the volume.
FilterProgram filterPrograms[kSidChipCount];
uint8_t volumeMask = 0xFF;

void applyFilterStep(int chip, int step) {
    FilterProgram& program = filterPrograms[chip];
    const FilterStep& s = song.filterTable.steps[step & kFilterStepMask];
    if (s.control != 0) {
        program.modTime = 0;
        program.control = s.control;
        program.typeVolume = s.typeTime;
        if (s.freqSpeed != 0) program.cutoff = s.freqSpeed;
    } else {
        program.modTime = s.typeTime;
        program.modSpeed = s.freqSpeed;
    }
    // Step 0 is applied at every play start and ends the program there.
    program.nextStep = (step & kFilterStepMask) == 0 ? 0 : s.next;
}

void runFilterProgram(int chip) {
    FilterProgram& program = filterPrograms[chip];
    if (program.modTime != 0) {
        --program.modTime;
        // The sum wraps at 8 bits, so modSpeed 0xFF slides down by one: 0x40 + 0xFF gives 0x3F.
        program.cutoff = static_cast<uint8_t>(program.cutoff + program.modSpeed);
    } else if (program.nextStep != 0) {
        applyFilterStep(chip, program.nextStep & kFilterStepMask);
    }
    uint8_t* reg = sidImages[chip].reg;
    reg[kRegCutoffLow] = 0;
    reg[kRegCutoff] = program.cutoff;
    reg[kRegResonanceRouting] = program.control;
    reg[kRegFilterModeVolume] = program.typeVolume & volumeMask;
}
