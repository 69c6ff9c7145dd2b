// SPDX-License-Identifier: GPL-2.0-or-later
// The playroutine: six channel states, the player values shared by all channels, and
// playFrame, which advances the song by one frame and leaves the results in the two
// SidImages. The player reads the song and the settings and uses nothing above them; the
// values it needs from the editors come in through play_control.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/player_lock.h"
#include "player/sid_image.h"
#include "song/song.h"

// playerState values.
inline constexpr uint8_t kPlayerPlaying = 0x00;
inline constexpr uint8_t kRequestPlayFromStart = 1;
inline constexpr uint8_t kRequestPlayFromPositions = 2;
inline constexpr uint8_t kRequestLoopPatterns = 3;
inline constexpr uint8_t kRequestStop = 4;
inline constexpr uint8_t kPlayerStopped = 0x80;

// newNote with bit 7 set means no note is waiting.
inline constexpr uint8_t kNoNote = 0xFF;
// rowPos once the pattern has been fetched up to its end row.
inline constexpr uint8_t kPatternEnded = 0xFF;
inline constexpr uint8_t kGateOn = 0xFF;
inline constexpr uint8_t kGateOff = 0xFE;

// orderMode values.
inline constexpr uint8_t kOrderNoStep = 0;
inline constexpr uint8_t kOrderOneEntry = 1;
inline constexpr uint8_t kOrderNormal = 2;

// Playroutine state of one channel. Plain bytes: the main thread touches single fields
// (mute, test notes) only under PlayerGuard.
struct ChannelState {
    uint8_t transpose;      // signed semitone offset, two's complement
    uint8_t instrument;
    uint8_t note;
    uint8_t newNote;        // kNoNote when none
    uint8_t rowPos;         // 3 x next row to fetch, kPatternEnded after the last row
    uint8_t pattern;
    uint8_t orderPos;       // next orderlist entry to read
    uint8_t repeatCount;
    uint16_t freq;
    uint8_t gateMask;       // kGateOn or kGateOff, ANDed with waveform
    uint8_t waveform;
    uint8_t wavePos;        // index of the note byte of the current pair; 0 = stopped
    uint8_t waveInstrument;
    uint16_t pulseWidth;    // 12 bits
    uint8_t pulseDir;       // 0 up, 1 down
    uint8_t effectCounter;
    uint8_t command;
    uint8_t commandData;
    uint8_t nextInfo;
    uint8_t nextData;
    uint8_t tick;           // taken as signed
    uint8_t tempo;          // a row lasts tempo + 1 frames; 0 and 1 are the funktempo phases
    uint8_t mute;
    uint8_t orderMode;
    // 1 while newNote is a test note that has not started: the player clears it whenever it
    // sets or takes newNote, so a cut from the editors cancels only a note they left.
    uint8_t testNoteWaiting;
};

// One filter program per chip; filterPrograms[0] drives sidImages[0].
struct FilterProgram {
    uint8_t nextStep;
    uint8_t modTime;
    uint8_t modSpeed;
    uint8_t cutoff;
    uint8_t control;
    uint8_t typeVolume;
};

extern ChannelState channelStates[kChannels];
extern FilterProgram filterPrograms[kSidChipCount];

// Read without the lock by the editors (single bytes); written under PlayerGuard.
extern std::atomic<uint8_t> playerState;

extern int playingSubtune;
extern uint8_t volumeMask;
extern int timeFrames;
extern int timeSeconds;
extern int timeMinutes;

// How often each channel's orderlist has jumped from its end mark back to its restart
// position since the last start frame; counts passes through a song that loops.
extern int orderlistWraps[kChannels];

// Frequency values of the notes C-0 (0) to B-7 (95); 96..127 give 0.
extern const uint16_t frequencyTable[128];

// Whether playing the subtune from its start goes on for ever: each of its six orderlists
// holds entries and ends in a restart position inside it. A song ends when any channel
// reaches an end without one, and every channel reaches its end (patterns end, a row lasts a
// bounded number of frames), so the orderlists tell it without playing. The one song that
// neither loops nor ends is not told apart: a funktempo whose two values keep every row from
// starting.
bool subtuneLoops(int subtune);

// Advances the six channels by one frame and fills sidImages. The caller holds PlayerGuard
// around this call and around sending the images to the chips.
void playFrame();
