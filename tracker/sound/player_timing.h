// SPDX-License-Identifier: GPL-2.0-or-later
// How often the player runs: the rate in frames per second and the tempo the audio layer
// divides the sample rate by. Set once when sound starts, before any output runs.
#pragma once

// 50 x speed multiplier (PAL) or 60 x speed multiplier (NTSC).
extern int playerRate;
// 2.5 x playerRate: 125 x speed multiplier (PAL) or 150 x speed multiplier (NTSC).
extern int playerTempo;

void setPlayerTiming(int ntscTiming, int speedMultiplier);

// Sample frames from one player frame to the next at the given sample rate, rounded down
// ((rate x 5 / 2) / playerTempo); at least 1.
int samplesPerPlayerFrame(int sampleRate);
