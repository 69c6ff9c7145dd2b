// SPDX-License-Identifier: GPL-2.0-or-later
// The player frames as the sound path plays them, and the one being heard. The player thread
// notes every frame it plays with the sample position where its sound begins; the main thread
// asks which frame the listener hears now. The audio buffer runs ahead of the loudspeaker, so
// that is not the frame played last: the device plays the buffer mixed before the one the
// callback is filling, so what is heard lies one device buffer behind the mixing position,
// moving on with the wall clock between two callbacks. On the HardSID path the registers go
// out as soon as the frame is played, and the last frame is the one heard.
//
// The player thread only stores into atomics and never waits; readers never hold it up.
#pragma once

#include <cstdint>

// One frame as played: the play it belongs to and where it stands in it.
struct PlayedFrame {
    int64_t play = 0;   // counts start frames since the program started; 0 before the first
    int frame = -1;     // 0 for the start frame, -1 while the player is stopped
    int request = 0;    // the start request that began the play (kRequestPlayFromStart ...)
    int subtune = 0;    // the playing subtune
    bool playing() const { return play > 0 && frame >= 0; }
};

// Player thread, holding the player lock, right after playFrame: `requestBefore` is
// playerState as that frame found it, `position` the sample frame (HardSID: the tick) from
// which the frame is heard.
void notePlayedFrame(uint8_t requestBefore, int64_t position);

// Audio thread, when a callback starts filling `bufferFrames` sample frames from `position`
// at `sampleRate`: the device is playing the buffer before it.
void noteDeviceBuffer(int64_t position, int bufferFrames, int sampleRate);

// Whether the frames are heard as soon as they are played (the HardSID path) instead of one
// device buffer later; set when sound starts.
void setFramesHeardAtOnce(bool atOnce);

// The last frame played whose sound begins at or before `position`; a default PlayedFrame
// when none is known there.
PlayedFrame playedFrameAt(int64_t position);

// The sample position (HardSID: the tick) being heard now.
int64_t heardPosition();

// playedFrameAt(heardPosition()).
PlayedFrame heardFrame();

// The frame played last, heard or not.
PlayedFrame latestPlayedFrame();

// Forgets every frame noted, as at program start (tests that start sound afresh).
void resetPlayedFrames();
