// SPDX-License-Identifier: GPL-2.0-or-later
// Frame outline, start frame, row timing, orderlist stepping, row fetch, pattern commands and
// the play time. Runs on the player thread under PlayerGuard; allocates nothing, waits for
// nothing, and every loop is bounded.
#include "player/player.h"

#include "player/filter_program.h"
#include "player/play_control.h"
#include "player/voice.h"
#include "song/settings.h"
#include "song/song.h"

// Advances the song by one frame per playFrame call. A pending request in playerState takes up a
// whole call to reset the channels; otherwise both filter programs step first, then the six
// channels in order. A channel counts its tick down: on the way it steps the orderlist for a
// pattern and fetches a row into newNote and the next fields, and at zero the row start moves
// these into the live fields and may start the note. The channels share the orderlist read budget,
// volumeMask and playerState, and one channel's tempo command can set the tempo of all six.
SidImage sidImages[kSidChipCount];
ChannelState channelStates[kChannels];
std::atomic<uint8_t> playerState{kPlayerStopped};
int playingSubtune = 0;
int timeFrames = 0;
int timeSeconds = 0;
int timeMinutes = 0;
int orderlistWraps[kChannels];

namespace {

constexpr int kOrderReadsPerFrame = 33;
constexpr uint8_t kInfoInstrumentMask = 0xF8;
constexpr uint8_t kTempoAllChannelsLast = 0x7F;
constexpr uint8_t kTempoOneChannelLast = 0xEE;
constexpr uint8_t kTempoValueMask = 0x7F;
constexpr uint8_t kTimingMark = 0xEF;
constexpr int kRowBytes = 3;

constexpr uint8_t kCommandArpeggio = 0;
constexpr uint8_t kCommandTonePortamento = 3;

// Orderlist reads left in this frame, shared by all six channels.
int orderReadsLeft = 0;

// A pending kRequestStop does not count as stopped, so the channels after the one that ended the
// song still finish their frame normally.
bool isStopped() { return playerState.load(std::memory_order_relaxed) == kPlayerStopped; }
bool hasNote(uint8_t note) { return (note & 0x80) == 0; }
int hardRestartTicks() { return settings.hardRestartTicks; }

// The row at byte offset rowPos; anything past the 81 rows (and the 0xFF position) reads as
// an end row, so a damaged pattern never leads outside the table.
PatternRow rowAt(uint8_t pattern, uint8_t rowPos) {
    // Row 80 is the last in the table and starts at byte 240, so rowPos counts up to 243 at most
    // and can neither wrap nor reach kPatternEnded by counting.
    const int row = rowPos / kRowBytes;
    if (pattern >= kPatterns || row >= kPatternRows) return PatternRow{kNoteEndRow, 0, 0};
    return song.patterns[pattern].rows[row];
}

void advancePlayTime() {
    // Counts player calls, not screen frames: 50 Hz at multiplier 2 makes 100 calls a second.
    const int framesPerSecond = (settings.ntscTiming ? 60 : 50) * settings.speedMultiplier;
    if (++timeFrames < framesPerSecond) return;
    timeFrames = 0;
    if (++timeSeconds < 60) return;
    timeSeconds = 0;
    timeMinutes = (timeMinutes + 1) % 60;
}

// --- Commands -----------------------------------------------------------------------------

uint8_t highNibble(uint8_t v) { return v >> 4; }
uint8_t lowNibble(uint8_t v) { return v & 0x0F; }

// The counter runs 0 to 5 and half of it is the phase: x, then y, then the plain note. Data 0x47
// steps by 2 and gives note+4, note+7, note, one frame each. Bit 3 of x halves the step, so 0xC7
// plays the same offsets for two frames each.
void runArpeggio(ChannelState& ch) {
    const uint8_t xy = ch.commandData;
    if (xy == 0) return;
    const uint8_t x = highNibble(xy);
    const int phase = ch.effectCounter >> 1;
    ch.effectCounter = static_cast<uint8_t>(ch.effectCounter + (x >= 8 ? 1 : 2));
    if (ch.effectCounter > 5) ch.effectCounter = 0;
    const uint8_t offset = phase == 0 ? (x & 7) : phase == 1 ? lowNibble(xy) : 0;
    // The mask keeps the index inside the 128 entries; a sum of 96 to 127 reads frequency 0.
    ch.freq = frequencyTable[(ch.note + offset) & 0x7F];
}

void runPortamentoUp(ChannelState& ch) { ch.freq = static_cast<uint16_t>(ch.freq + 4 * ch.commandData); }
void runPortamentoDown(ChannelState& ch) { ch.freq = static_cast<uint16_t>(ch.freq - 4 * ch.commandData); }

// Slides freq towards ch.note, which runRowStart has already set to the row's note while leaving
// freq where it was. A step that would pass the target lands on it.
void runTonePortamento(ChannelState& ch) {
    const uint16_t target = frequencyTable[ch.note & 0x7F];
    const int speed = 4 * ch.commandData;
    if (speed == 0) {  // tie note
        ch.freq = target;
        ch.effectCounter = 0;
    } else if (ch.freq < target) {
        const int f = (ch.freq + speed) & 0xFFFF;
        if (f <= target) {
            ch.freq = static_cast<uint16_t>(f);
        } else {
            ch.freq = target;
            ch.effectCounter = 0;
        }
    } else if (ch.freq > target) {
        const int f = (ch.freq - speed) & 0xFFFF;
        if (f >= target) {
            ch.freq = static_cast<uint16_t>(f);
        } else {
            ch.freq = target;
            ch.effectCounter = 0;
        }
    }
}

// Bit 0 of the counter is the direction, and adding 2 never changes it. With x = 4 and a counter
// of 0, the values 2, 4, 6 raise freq; then 6 is inverted and FB, FD, FF, 01, 03, 05 lower it;
// then FC to 06 raise it for six frames. After the first half swing it therefore moves evenly
// around the note.
void runVibrato(ChannelState& ch) {
    // The cast drops the high nibble, leaving y * 16: data 0x42 moves freq by 32 a frame.
    const uint8_t amount = static_cast<uint8_t>(ch.commandData * 16);
    const uint8_t x = highNibble(ch.commandData);
    uint8_t c = ch.effectCounter;
    if (c < 0x80 && x < c) c = static_cast<uint8_t>(~c);
    c = static_cast<uint8_t>(c + 2);
    ch.effectCounter = c;
    if ((c & 1) == 0) {
        ch.freq = static_cast<uint16_t>(ch.freq + amount);
    } else {
        ch.freq = static_cast<uint16_t>(ch.freq - amount);
    }
}

void noEffect(ChannelState&) {}

using RunningEffect = void (*)(ChannelState&);
constexpr RunningEffect kRunningEffects[8] = {
    runArpeggio, runPortamentoUp, runPortamentoDown, runTonePortamento,
    runVibrato,  noEffect,        noEffect,          noEffect,
};

// A value of 3 or more is the row length in frames: 6 stores 5, and the row has ticks 0, 5, 4, 3,
// 2, 1. A value of 2 changes nothing, because the stored 1 would mean a funktempo phase.
void setTempo(ChannelState& ch, uint8_t v) {
    if (v <= 1) {
        ch.tempo = v;  // funktempo phase
    } else if (v >= 3) {
        ch.tempo = static_cast<uint8_t>(v - 1);
    }
}

void rowStartNone(ChannelState&, int) {}

void rowStartSetFilter(ChannelState& ch, int channel) {
    applyFilterStep(channel / kChannelsPerChip, ch.commandData & kFilterStepMask);
}

// On a row with a note, startNote writes the envelope afterwards, but takes commandData instead of
// the instrument's value while this command is set.
void rowStartSetSustainRelease(ChannelState& ch, int channel) {
    voiceRegistersOf(channel)[kRegSustainRelease] = ch.commandData;
}

void rowStartTempoVolume(ChannelState& ch, int) {
    const uint8_t xy = ch.commandData;
    // 0x06 sets six-frame rows on all channels and 0x86 only on this one. Tempo is read when the
    // tick reloads, on the frame after a row start, so the row that carries the command already
    // gets the new length.
    if (xy <= kTempoAllChannelsLast) {
        for (ChannelState& other : channelStates) setTempo(other, xy & kTempoValueMask);
    } else if (xy <= kTempoOneChannelLast) {
        setTempo(ch, xy & kTempoValueMask);
    } else if (xy == kTimingMark) {
        // Only the C64 playroutine counts it.
    } else {
        volumeMask = xy;
    }
}

using RowStartAction = void (*)(ChannelState&, int);
// Commands 0 and 3 never get here, as runRowStart handles them itself; 1, 2 and 4 act only on the
// frames after the row start.
constexpr RowStartAction kRowStartActions[8] = {
    rowStartNone, rowStartNone,      rowStartNone,              rowStartNone,
    rowStartNone, rowStartSetFilter, rowStartSetSustainRelease, rowStartTempoVolume,
};

// --- Sequencing ---------------------------------------------------------------------------

void endSong(ChannelState& ch) {
    // Only a request: the next playFrame runs a start frame for it, which resets the channels and
    // stores kPlayerStopped.
    playerState.store(kRequestStop, std::memory_order_relaxed);
    ch.orderPos = 0;
    ch.rowPos = 0;
}

// The restart position after an orderlist's end mark goes back inside the list; past it, the
// end ends the song.
bool restartsInside(uint8_t restart, int length) { return restart < length; }

// Returns false when the step ended the song.
bool takeOrderlistStep(ChannelState& ch, int channel) {
    // The count holds the extra passes: with 3 the pattern plays four times before the next entry
    // is read.
    if (ch.repeatCount != 0) {
        --ch.repeatCount;
        ch.rowPos = 0;
        return true;
    }
    const int subtune = playingSubtune & (kSubtunes - 1);
    const uint8_t* entries = song.orderlists[subtune][channel].bytes;
    int len = song.orderlistLength[subtune][channel];
    if (len > kMaxOrderlistEntries) len = kMaxOrderlistEntries;  // keeps the restart read inside
    for (;;) {
        // Out of reads, the channel plays its current pattern again and goes on from orderPos at
        // its next step. Without this limit, a list that loops over transposes and repeats alone
        // would never leave the loop.
        if (orderReadsLeft == 0) {
            ch.rowPos = 0;
            return true;
        }
        --orderReadsLeft;
        if (ch.orderMode == kOrderNoStep) {
            ch.rowPos = 0;
            return true;
        }
        // Pattern looping reads a single entry; from then on each step just rewinds the pattern.
        // If that entry is a transpose or a repeat, the channel keeps the pattern it had.
        if (ch.orderMode == kOrderOneEntry) ch.orderMode = kOrderNoStep;
        // Position len is still read because the end mark stands there, with the restart position
        // at len + 1.
        if (ch.orderPos > len) {
            endSong(ch);
            return false;
        }
        const uint8_t b = entries[ch.orderPos];
        if (b == kOrderEndMark) {
            const uint8_t restart = entries[ch.orderPos + 1];
            if (!restartsInside(restart, len)) {
                endSong(ch);
                return false;
            }
            ch.orderPos = restart;
            ++orderlistWraps[channel];
        } else if (b >= kOrderTransposeFirst) {
            ch.transpose = static_cast<uint8_t>(b - kOrderTransposeZero);
            ++ch.orderPos;
        } else if (b >= kOrderRepeatFirst) {
            ch.repeatCount = static_cast<uint8_t>(b - kOrderRepeatFirst);
            ++ch.orderPos;
        } else {
            ch.pattern = b;
            ++ch.orderPos;
            ch.rowPos = 0;
            return true;
        }
    }
}

// The row for the next row start, hardRestartTicks frames ahead of it: gate off and the
// hard-restart envelope for a new note.
void fetchRow(ChannelState& ch, int channel) {
    const PatternRow row = rowAt(ch.pattern, ch.rowPos);
    ch.nextInfo = row.info;
    ch.nextData = row.data;
    ch.rowPos = static_cast<uint8_t>(ch.rowPos + kRowBytes);
    // Looking one row ahead marks the pattern as ended while its last row is still waiting to
    // start, which leaves the frames before that row start free for the orderlist step.
    if (rowAt(ch.pattern, ch.rowPos).note == kNoteEndRow) ch.rowPos = kPatternEnded;

    if (row.note >= kNoteRest) return;
    if (row.note == kNoteKeyOff) {
        ch.gateMask = kGateOff;
        return;
    }
    // The sum wraps, so a transpose of 0xFF lowers by one: 40 + 255 is 0x127, and the mask leaves
    // 39. Clearing bit 7 also ensures that the result counts as a waiting note.
    ch.newNote = static_cast<uint8_t>(row.note + ch.transpose) & 0x7F;
    ch.testNoteWaiting = 0;
    // A slide keeps the gate on and the envelope untouched, so the sounding note carries on into
    // the new pitch.
    if ((ch.nextInfo & kInfoCommandMask) == kCommandTonePortamento) return;
    ch.gateMask = kGateOff;
    // The instrument of the fetched row only takes over at its row start.
    writeHardRestartEnvelope(channel, ch.instrument);
}

// Funktempo takes its two row lengths from filter step 0 and swaps phase at each reload: 4 and 2
// give rows of four and two frames in turn. A length of 0 or 1 returns a tick of 0xFF or 0, so the
// next frame reloads again instead of starting a row.
uint8_t reloadTick(ChannelState& ch) {
    if (ch.tempo >= 2) return ch.tempo;
    const FilterStep& funk = song.filterTable.steps[0];
    if (ch.tempo == 0) {
        ch.tempo = 1;
        return static_cast<uint8_t>(funk.freqSpeed - 1);
    }
    ch.tempo = 0;
    return static_cast<uint8_t>(funk.next - 1);
}

// Returns true when a note started, which ends the channel step.
bool runRowStart(ChannelState& ch, int channel) {
    ch.tick = 0;
    ch.command = ch.nextInfo & kInfoCommandMask;
    // Instrument 0 in the row means no change, so the channel keeps its current one.
    if (ch.nextInfo & kInfoInstrumentMask) ch.instrument = ch.nextInfo >> kInfoInstrumentShift;
    ch.commandData = ch.nextData;

    if (ch.command == kCommandArpeggio) {
        if (hasNote(ch.newNote)) {
            startNote(ch, channel);
            return true;
        }
        if (ch.wavePos != 0) {
            runWavetableStep(ch);
        } else {
            runArpeggio(ch);
        }
        return false;
    }
    if (ch.command == kCommandTonePortamento) {
        // The row's note becomes the slide target without a note start.
        if (hasNote(ch.newNote)) {
            ch.note = ch.newNote;
            ch.newNote = kNoNote;
            ch.testNoteWaiting = 0;
        }
        if (ch.wavePos != 0) runWavetableStep(ch);
        return false;
    }
    // The command acts before the note starts, so an instrument with a filter step of its own
    // applies that after a filter command on the same row.
    kRowStartActions[ch.command](ch, channel);
    if (hasNote(ch.newNote)) {
        startNote(ch, channel);
        return true;
    }
    if (ch.wavePos != 0) runWavetableStep(ch);
    return false;
}

void runRunningFrame(ChannelState& ch) {
    // A running wavetable owns freq; slides, vibrato and arpeggio wait until it has stopped.
    if (ch.wavePos != 0) {
        runWavetableStep(ch);
    } else {
        kRunningEffects[ch.command & kInfoCommandMask](ch);
    }
}

void runPatternWork(ChannelState& ch, int channel) {
    const bool stopped = isStopped();
    if (!stopped && ch.tick == hardRestartTicks()) {
        // Only possible with rowPos at the end when a note started on the last row and the
        // next reload is short: step the orderlist first, then fetch from its pattern. A step
        // that ends the song ends this channel's work, as at any song end.
        if (ch.rowPos == kPatternEnded && !takeOrderlistStep(ch, channel)) return;
        fetchRow(ch, channel);
    } else if (!stopped && ch.rowPos == kPatternEnded) {
        takeOrderlistStep(ch, channel);
    } else {
        // Pulse modulation gets only the frames left over: the width stands still on note starts,
        // row fetches and orderlist steps.
        runPulseModulation(ch);
    }
}

void runChannelStep(int channel) {
    ChannelState& ch = channelStates[channel];
    // A stopped player still steps its voices, so a waiting test note can start and sound.
    // Clearing these fields keeps leftover song commands and instrument changes out of it.
    if (isStopped()) {
        ch.command = 0;
        ch.commandData = 0;
        ch.nextInfo = 0;
        ch.nextData = 0;
    }
    // A row starts only when the tick goes from 1 to 0. From 0 it wraps to 0xFF, and bit 7 calls
    // for the reload.
    uint8_t t = static_cast<uint8_t>(ch.tick - 1);
    if (t == 0) {
        // startNote has already written the registers. Pattern work due on this frame is skipped,
        // which is why runPatternWork may meet an ended pattern at fetch time.
        if (runRowStart(ch, channel)) return;
    } else {
        if (t & 0x80) t = reloadTick(ch);
        ch.tick = t;
        runRunningFrame(ch);
    }
    runPatternWork(ch, channel);
    writeVoiceRegisters(ch, channel);
}

void runStartFrame(uint8_t request) {
    if (request == kRequestStop) followPlay.store(0, std::memory_order_relaxed);
    applyFilterStep(0, 0);
    applyFilterStep(1, 0);
    timeFrames = 0;
    timeSeconds = 0;
    timeMinutes = 0;
    playingSubtune = requestedSubtune & (kSubtunes - 1);

    const int* lengths = song.orderlistLength[playingSubtune];
    if (request == kRequestPlayFromPositions || request == kRequestLoopPatterns) {
        // One position beyond its list sends all six channels to the start, which keeps them
        // together; it also turns pattern looping into normal play.
        for (int c = 0; c < kChannels; ++c)
            if (startPosition[c] >= lengths[c]) request = kRequestPlayFromStart;
    }
    const bool fromPositions = request == kRequestPlayFromPositions || request == kRequestLoopPatterns;
    // Leaves one frame each for the orderlist step and the fetch. With 2 hard-restart ticks the
    // tick starts at 4: the next frames step the orderlist at 3, fetch at 2, pass 1 and start the
    // row at 0.
    const uint8_t startTick = static_cast<uint8_t>(hardRestartTicks() + 2);
    for (int c = 0; c < kChannels; ++c) {
        ChannelState& ch = channelStates[c];
        ch.command = 0;
        ch.commandData = 0;
        ch.nextInfo = 0;
        ch.nextData = 0;
        ch.waveform = 0;
        ch.wavePos = 0;
        ch.transpose = 0;
        ch.repeatCount = 0;
        ch.newNote = kNoNote;
        ch.testNoteWaiting = 0;
        ch.rowPos = kPatternEnded;
        ch.tick = startTick;
        ch.orderMode = request == kRequestLoopPatterns ? kOrderOneEntry : kOrderNormal;
        ch.orderPos = fromPositions ? static_cast<uint8_t>(startPosition[c]) : 0;
        orderlistWraps[c] = 0;
        // Starting from positions or looping patterns keeps the tempo the channels last had.
        if (request == kRequestPlayFromStart) ch.tempo = 5;
    }

    bool anyEmpty = false;
    // One empty orderlist is enough to keep the whole subtune from playing.
    for (int c = 0; c < kChannels; ++c)
        if (lengths[c] == 0) anyEmpty = true;
    const uint8_t state = (anyEmpty || request == kRequestStop) ? kPlayerStopped : kPlayerPlaying;
    playerState.store(state, std::memory_order_relaxed);
    if (state == kPlayerPlaying) advancePlayTime();
}

}  // namespace

// Shares restartsInside with takeOrderlistStep, so that this forecast and the actual playback
// judge a restart position alike.
bool subtuneLoops(int subtune) {
    if (subtune < 0 || subtune >= kSubtunes) return false;
    for (int c = 0; c < kChannels; ++c) {
        const uint8_t* entries = song.orderlists[subtune][c].bytes;
        const int length = song.orderlistLength[subtune][c];
        // A full list without its end mark runs past its last entry, which ends the song.
        if (length == 0 || entries[length] != kOrderEndMark || !restartsInside(entries[length + 1], length))
            return false;
    }
    return true;
}

void playFrame() {
    const uint8_t state = playerState.load(std::memory_order_relaxed);
    if (state >= kRequestPlayFromStart && state <= kRequestStop) {
        runStartFrame(state);
        return;
    }
    orderReadsLeft = kOrderReadsPerFrame;
    // The filter programs run before the channels, so a filter step set by a note or command comes
    // after this frame's program step.
    runFilterProgram(0);
    runFilterProgram(1);
    for (int c = 0; c < kChannels; ++c) runChannelStep(c);
    if (!isStopped()) advancePlayTime();
}
