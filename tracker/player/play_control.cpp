// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/play_control.h"

#include "player/player.h"
#include "player/voice.h"
#include "song/settings.h"
#include "song/song.h"

// Passes the editors' wishes to the player through state shared under PlayerGuard. Play and stop
// only leave a request in playerState; the next playFrame turns it into a start frame, which reads
// requestedSubtune and startPosition. Test notes are written straight into ChannelState and wait
// there for the channel's next row start. readPlayer copies values the other way, for display.
int startPosition[kChannels];
std::atomic<uint8_t> followPlay{0};
int requestedSubtune = 0;

namespace {

bool validChannel(int channel) { return channel >= 0 && channel < kChannels; }

// The player runs the frames of a whole device buffer at once, so a cut typed shortly after a
// test note can reach it before the note has started; the note would then start after the
// cut and sound on. A cut takes the waiting test note back; a note the song fetched stays.
void cancelWaitingTestNote(ChannelState& ch) {
    if (!ch.testNoteWaiting) return;
    ch.newNote = kNoNote;
    ch.testNoteWaiting = 0;
}

}  // namespace

void startPlay(int request, int follow, int subtune) {
    if (request < kRequestPlayFromStart || request > kRequestLoopPatterns) return;
    if (subtune < 0 || subtune >= kSubtunes) return;
    PlayerGuard guard;
    requestedSubtune = subtune;
    playerState.store(static_cast<uint8_t>(request), std::memory_order_relaxed);
    followPlay.store(follow ? 1 : 0, std::memory_order_relaxed);
}

void stopPlay() {
    PlayerGuard guard;
    playerState.store(kRequestStop, std::memory_order_relaxed);
}

void toggleMute(int channel) {
    if (!validChannel(channel)) return;
    PlayerGuard guard;
    ChannelState& ch = channelStates[channel];
    ch.mute = ch.mute ? 0 : 1;
}

void setStartPositions(int position, int subtune) {
    if (subtune < 0 || subtune >= kSubtunes) return;
    PlayerGuard guard;
    // A position at or past a channel's length would make the start frame play all channels from
    // the beginning, so shorter orderlists are skipped.
    for (int c = 0; c < kChannels; ++c)
        if (song.orderlistLength[subtune][c] > position) startPosition[c] = position;
}

void playTestNote(int note, int channel, int instrument) {
    if (!validChannel(channel) || instrument < 0 || instrument >= kInstruments) return;
    PlayerGuard guard;
    ChannelState& ch = channelStates[channel];
    // Gate and envelope come first for notes and cuts alike, so the hard restart is already under
    // way while a new note waits for its row start.
    ch.gateMask = kGateOff;
    writeHardRestartEnvelope(channel, static_cast<uint8_t>(instrument));
    if (note == kNoteKeyOff || note == kNoteRest) {
        cancelWaitingTestNote(ch);
        return;
    }
    // While stopped the tick can be set freely, which gives the envelope a fixed lead: with
    // hardRestartTicks 2 the tick becomes 3 and the row start comes in the third frame. While
    // playing, the tick belongs to the song's timing and stays untouched.
    if (playerState.load(std::memory_order_relaxed) == kPlayerStopped)
        ch.tick = static_cast<uint8_t>(settings.hardRestartTicks + 1);
    ch.instrument = static_cast<uint8_t>(instrument);
    ch.newNote = static_cast<uint8_t>(note);
    ch.testNoteWaiting = 1;
}

void silenceTestNote(int channel) {
    if (!validChannel(channel)) return;
    PlayerGuard guard;
    ChannelState& ch = channelStates[channel];
    ch.waveform &= static_cast<uint8_t>(~kControlGate);
    cancelWaitingTestNote(ch);
}

PlayerReadback readPlayer() {
    PlayerGuard guard;
    PlayerReadback view{};
    view.playerState = playerState.load(std::memory_order_relaxed);
    view.followPlay = followPlay.load(std::memory_order_relaxed);
    view.playingSubtune = playingSubtune;
    view.timeMinutes = timeMinutes;
    view.timeSeconds = timeSeconds;
    view.timeFrames = timeFrames;
    for (int c = 0; c < kChannels; ++c) {
        const ChannelState& ch = channelStates[c];
        view.channels[c] = {ch.pattern, ch.rowPos, ch.orderPos, ch.mute};
    }
    return view;
}

void clearChannelStates() {
    PlayerGuard guard;
    for (ChannelState& channel : channelStates) channel = ChannelState{};
}

void playerClearListener(const ClearSelection& selection) {
    PlayerGuard guard;
    volumeMask = 0xFF;
    playerState.store(kRequestStop, std::memory_order_relaxed);
    for (ChannelState& ch : channelStates) {
        // The stop request does not reset the tempo, since a start frame sets it only when playing
        // from the beginning.
        ch.tempo = 5;
        ch.mute = 0;
    }
    if (selection.orderlists) {
        for (int& position : startPosition) position = 0;
        requestedSubtune = 0;
    }
    playingSubtune = 0;
}
