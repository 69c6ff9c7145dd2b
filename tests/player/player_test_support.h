// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the player tests: a clean player and song, small song builders, and the
// frame trace: one line per player frame with the 25 registers of each image, so a failing
// trace names the first differing frame, chip and register.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

// Default settings, a cleared song (through the player's clear listener), zeroed channel
// states, filter programs, images and start positions, and the player stopped by the frame
// that handles the clear's stop request (images still zero).
void resetPlayerWorld();

// Song builders; they recount the song.
void setRow(int pattern, int row, uint8_t note, int instrument = 0, int command = 0, uint8_t data = 0);
void setPatternLength(int pattern, int rows);
void setOrderlist(int subtune, int channel, std::initializer_list<uint8_t> entries, uint8_t restart);
void setWavetable(int instrument, std::initializer_list<WavePair> pairs);
void setInstrument(int instrument, uint8_t attackDecay, uint8_t sustainRelease, uint8_t pulse = 0,
                   uint8_t pulseSpeed = 0, uint8_t limitLow = 0, uint8_t limitHigh = 0,
                   uint8_t filterStep = 0);
void setFilterStep(int step, uint8_t control, uint8_t typeTime, uint8_t freqSpeed, uint8_t next);

// One player frame under the guard.
void playFrames(int count);

using TraceFrame = RegisterFrame;
TraceFrame captureImages();
std::string traceLine(int frame, const TraceFrame& images);

// Runs `count` frames and records the images after each.
std::vector<TraceFrame> recordFrames(int count);

// An expected register value from a frame on: it holds in the following frames until
// another change of the same register.
struct RegisterChange {
    int frame;  // 0-based index into the recorded frames
    int chip;
    int reg;
    int value;
};
// A change of voice register `reg` (kRegFreqLow..kRegSustainRelease) of channel 0..5.
RegisterChange voiceChange(int frame, int channel, int reg, int value);
// Frequency low and high of a channel in one go.
std::vector<RegisterChange> freqChange(int frame, int channel, uint16_t freq);

// Expected frames from a start image and the changes.
std::vector<TraceFrame> expectedFrames(const TraceFrame& start, int count,
                                       const std::vector<RegisterChange>& changes);

// Compares two traces; on a difference names the first frame, chip and register and shows
// both trace lines.
::testing::AssertionResult sameTrace(const std::vector<TraceFrame>& expected,
                                     const std::vector<TraceFrame>& actual);

// The bits of each register a comparison looks at.
using TraceMask = RegisterMask;
TraceMask everyBit();
::testing::AssertionResult sameTrace(const std::vector<TraceFrame>& expected,
                                     const std::vector<TraceFrame>& actual, const TraceMask& mask);

// Register of channel 0..5 in its chip image.
uint8_t voiceReg(int channel, int reg);
uint16_t voiceFreq(int channel);
uint16_t voicePulse(int channel);
