// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/player_timing.h"

#include <algorithm>

namespace {

constexpr int kPalFramesPerSecond = 50;
constexpr int kNtscFramesPerSecond = 60;
constexpr int kPalTempo = 125;
constexpr int kNtscTempo = 150;

}  // namespace

int playerRate = kPalFramesPerSecond;
int playerTempo = kPalTempo;

void setPlayerTiming(int ntscTiming, int speedMultiplier) {
    playerRate = (ntscTiming ? kNtscFramesPerSecond : kPalFramesPerSecond) * speedMultiplier;
    playerTempo = (ntscTiming ? kNtscTempo : kPalTempo) * speedMultiplier;
}

int samplesPerPlayerFrame(int sampleRate) {
    // A tempo or rate that would give no samples at all would stop the callback from ever
    // getting past the player.
    if (playerTempo <= 0) return 1;
    return std::max(1, ((sampleRate * 5) / 2) / playerTempo);
}
