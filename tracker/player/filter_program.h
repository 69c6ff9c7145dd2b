// SPDX-License-Identifier: GPL-2.0-or-later
// The two filter programs, one per chip: applying a filter step and the per-frame program
// that modulates the cutoff and writes the chip's filter registers. Internal to the player.
#pragma once

// Applies filter step 0..63 to chip 0 or 1. Step 0's next field is never followed.
void applyFilterStep(int chip, int step);

// One frame of the chip's program, then its filter registers into the chip's image.
void runFilterProgram(int chip);
