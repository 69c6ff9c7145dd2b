// SPDX-License-Identifier: GPL-2.0-or-later
// Play control from the main thread: requests the playroutine acts on at its next frame,
// mute flags, start positions and test notes. Every function here takes PlayerGuard itself
// (the lock is recursive, so callers that already hold it may call them too).
#pragma once

#include <atomic>
#include <cstdint>

#include "song/song.h"

// Orderlist position where playing from the start positions starts each channel. Set by
// the orderlist editor under PlayerGuard; read by the player only in a start frame.
extern int startPosition[kChannels];

// While set, the editors show the playing position. The player switches it off when it
// handles a stop request.
extern std::atomic<uint8_t> followPlay;

// The subtune the next start frame takes as playingSubtune: the one startPlay was last given,
// 0 after a clear of the orderlists.
extern int requestedSubtune;

// request: 1 play from the beginning, 2 from the start positions, 3 loop the patterns at
// the start positions. subtune (0..31) is the orderlist editor's current subtune, which the
// start frame takes as the playing subtune. Other requests or subtunes are ignored.
void startPlay(int request, int follow, int subtune);

// Stop request; the player switches followPlay off when it handles it.
void stopPlay();

// Flips the mute flag of channel 0..5.
void toggleMute(int channel);

// Every channel whose orderlist in subtune has more than position entries gets that start
// position; the others keep theirs.
void setStartPositions(int position, int subtune);

// Plays (or, for key off 0x5E and rest 0x5F, only cuts) a note on channel 0..5 with
// instrument 0..31, as the pattern and instrument editors do. A cut also takes back a test
// note that has not started yet. Out-of-range channels or instruments do nothing.
void playTestNote(int note, int channel, int instrument);

// Clears the gate bit of the channel's waveform so the note goes into its release; a test
// note that has not started yet is taken back.
void silenceTestNote(int channel);

// What the editors and the main screen read back, copied under one guard so a redraw sees
// the values of one frame.
struct PlayerReadback {
    uint8_t playerState;  // the main screen shows "PLAYING" for 0, "STOPPED" otherwise
    uint8_t followPlay;
    int playingSubtune;
    int timeMinutes;
    int timeSeconds;
    int timeFrames;
    struct Channel {
        uint8_t pattern;   // the pattern being played
        uint8_t rowPos;    // 3 x the next row to fetch; 0xFF after the pattern's last row
        uint8_t orderPos;  // index after the entry that supplied the pattern
        uint8_t mute;
    } channels[kChannels];
};
PlayerReadback readPlayer();

// Every channel state zero, as at program start; under the player lock.
void clearChannelStates();

// The player's part of a song clear, for addClearListener (song/song.h): volume mask 0xFF,
// stop request, tempo 5 (six frames per row) and unmuted on every channel, playing subtune 0,
// and with the orderlists the start positions and the requested subtune 0.
void playerClearListener(const ClearSelection& selection);
