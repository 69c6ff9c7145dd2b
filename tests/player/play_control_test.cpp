// SPDX-License-Identifier: GPL-2.0-or-later
// Play requests, follow play, mute, start positions, test notes, the play time and the
// player's part of a song clear.
#include <vector>

#include "player_test_support.h"

namespace {

// Notes count semitones from C-0 as 0, so C-4 is 4 x 12 = 48, D-4 is two above it and C-5 twelve
// above it.
constexpr uint8_t kC4 = 48;
constexpr uint8_t kD4 = 50;
constexpr uint8_t kC5 = 60;

// GoogleTest calls SetUp() once per test, so the tests that loop over cases call it again
// themselves. Without that, the registers and channel states of one case would leak into the next.
class PlayControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPlayerWorld();
        setInstrument(1, 0x12, 0x34);  // hard restart on
        // The first step sets waveform 0x21 (sawtooth plus gate) and the second stops the table,
        // so the control register stays at 0x21 until something else changes it.
        setWavetable(1, {{0x21, 0x00}, {0xFF, 0x00}});
        // Envelope and waveform both differ from instrument 1, so either register tells which of
        // the two instruments a voice is playing.
        setInstrument(2, 0x56, 0x78);
        setWavetable(2, {{0x41, 0x00}, {0xFF, 0x00}});
    }
};

// The trace mixes two kinds of entries: images captured right after a call, with no frame played
// (index 0 and 7), and images taken after each frame. The frame numbers in the expected changes
// are indexes into this combined list.
TEST_F(PlayControlTest, TestNotesWhileStoppedTrace) {
    playTestNote(kC4, 0, 1);
    // The hard-restart envelope is in the image at once, before any frame.
    TraceFrame atCall = captureImages();
    EXPECT_EQ(atCall.reg[0][kRegAttackDecay], 0x0F);
    EXPECT_EQ(atCall.reg[0][kRegSustainRelease], 0x00);
    std::vector<TraceFrame> actual = {atCall};
    std::vector<TraceFrame> more = recordFrames(6);  // frames 1 to 6 after the first call
    actual.insert(actual.end(), more.begin(), more.end());
    playTestNote(kC5, 0, 1);
    actual.push_back(captureImages());  // frame index 7: right after the second call
    more = recordFrames(4);             // frames 8 to 11
    actual.insert(actual.end(), more.begin(), more.end());

    // Just the changes are listed, so a register that moves in any other frame fails the
    // comparison. The plain entries give frame, chip, register and value, while voiceChange takes
    // a channel in place of the chip.
    std::vector<RegisterChange> c = {
        voiceChange(0, 0, kRegAttackDecay, 0x0F), voiceChange(0, 0, kRegSustainRelease, 0x00),
        {1, 0, kRegResonanceRouting, 0x80}, {1, 0, kRegFilterModeVolume, 0x0F},
        {1, 1, kRegResonanceRouting, 0x80}, {1, 1, kRegFilterModeVolume, 0x0F},
        // Two frames with the gate off, then the note start.
        voiceChange(3, 0, kRegAttackDecay, 0x12), voiceChange(3, 0, kRegSustainRelease, 0x34),
        voiceChange(3, 0, kRegControl, 0x09), voiceChange(4, 0, kRegControl, 0x21),
        // Second note: envelope at the call, gate off in two frames, note start in the third.
        voiceChange(7, 0, kRegAttackDecay, 0x0F), voiceChange(7, 0, kRegSustainRelease, 0x00),
        voiceChange(8, 0, kRegControl, 0x20), voiceChange(10, 0, kRegAttackDecay, 0x12),
        voiceChange(10, 0, kRegSustainRelease, 0x34), voiceChange(10, 0, kRegControl, 0x09),
        voiceChange(11, 0, kRegControl, 0x21),
    };
    for (const RegisterChange& f : freqChange(4, 0, 0x1168)) c.push_back(f);
    // C-5 is one octave above C-4, so its value is exactly double: 2 x 0x1168 = 0x22D0.
    for (const RegisterChange& f : freqChange(11, 0, 0x22D0)) c.push_back(f);
    EXPECT_TRUE(sameTrace(expectedFrames(TraceFrame{}, 12, c), actual));
    // Test notes sound without play being started: the frames above ran the whole note and the
    // state never left stopped.
    EXPECT_EQ(playerState, kPlayerStopped);
}

// The gate stays off for hardRestartTicks frames and the note starts in the one after. With 2
// ticks, frames 1 and 2 read 0x00 and frame 3 reads 0x09.
TEST_F(PlayControlTest, TestNoteTimingFollowsTheHardRestartTicks) {
    for (int ticks : {1, 2, 4}) {
        SCOPED_TRACE(ticks);
        SetUp();
        settings.hardRestartTicks = ticks;
        playTestNote(kC4, 0, 1);
        for (int f = 1; f <= ticks + 1; ++f) {
            playFrames(1);
            EXPECT_EQ(voiceReg(0, kRegControl), f <= ticks ? 0x00 : 0x09) << "frame " << f;
        }
        EXPECT_EQ(channelStates[0].note, kC4);
    }
}

TEST_F(PlayControlTest, TestNoteGoesToTheChannelsChipAndVoice) {
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        SetUp();
        playTestNote(kC4, channel, 2);
        // With the default of two hard-restart ticks the note starts in frame 3 and the wavetable
        // sets 0x41 in frame 4, so four frames are the fewest that show the waveform.
        playFrames(4);
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(voiceReg(c, kRegControl), c == channel ? 0x41 : 0x00) << "channel " << c;
            EXPECT_EQ(voiceReg(c, kRegAttackDecay), c == channel ? 0x56 : 0x00) << "channel " << c;
        }
    }
}

// A test note of key off or rest closes the gate but does not become the channel's note. The
// instrument passed along only decides, by bit 0 of its pulse byte, whether the hard-restart
// envelope is written; the channel keeps instrument 1.
TEST_F(PlayControlTest, KeyOffAndRestOnlyCutTheNote) {
    struct Case {
        uint8_t note;
        uint8_t pulse;  // of the test note's instrument
        int attackDecay;
    };
    // In the third case bit 0 of the pulse byte turns hard restart off, so attack/decay keeps
    // instrument 1's 0x12 instead of changing to 0x0F.
    const Case cases[] = {{kNoteKeyOff, 0x00, 0x0F}, {kNoteRest, 0x00, 0x0F}, {kNoteKeyOff, 0x01, 0x12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        SetUp();
        setInstrument(3, 0x22, 0x33, k.pulse);
        playTestNote(kC4, 0, 1);
        playFrames(4);
        ASSERT_EQ(voiceReg(0, kRegControl), 0x21);
        playTestNote(k.note, 0, 3);
        EXPECT_EQ(channelStates[0].gateMask, kGateOff);
        EXPECT_EQ(channelStates[0].instrument, 1);
        // Bit 7 set means that no note is waiting to start.
        EXPECT_EQ(channelStates[0].newNote & 0x80, 0x80);
        EXPECT_EQ(voiceReg(0, kRegAttackDecay), k.attackDecay);
        // Eight frames are well past the hard-restart delay, so a note started by mistake would
        // show up here as a gate bit or a changed note.
        playFrames(8);
        EXPECT_EQ(voiceReg(0, kRegControl), 0x20);
        EXPECT_EQ(channelStates[0].note, kC4);
    }
}

// The player may run several frames at once after both calls, so a cut that comes before a
// test note has started must take that note back; a note the song fetched meanwhile stays.
TEST_F(PlayControlTest, ACutBeforeTheTestNoteStartsTakesItBack) {
    // The value must lie outside the note bytes so that it cannot be mistaken for a cut note; that
    // is why Case::cut is an int.
    constexpr int kSilence = -1;  // silenceTestNote instead of a cut note
    constexpr int kLastFrame = 16;
    struct Case {
        const char* name;
        bool playing;        // row 0 starts in frame 4, row 1 in frame 10 (fetched in frame 8)
        bool rowOneHasNote;  // a D-4 with instrument 2
        int callAfterFrame;  // frames 0 to this one are played before the test note
        int cutAfterFrame;
        int cut;
        int gateFrom, gateTo;  // frames with the gate on in the control register; -1 for none
        int note;              // channelStates[0].note at the end
    };
    // While stopped, a note called before frame 0 starts in frame 2. A cut after frame 1 therefore
    // leaves no gate at all, and a cut after frame 2 leaves exactly that one frame. While playing,
    // the start would come with row 1 in frame 10, and the fetch in frame 8 decides whose note it
    // is.
    const Case cases[] = {
        {"key-off at once while stopped", false, false, -1, -1, kNoteKeyOff, -1, -1, 0},
        {"rest at once while stopped", false, false, -1, -1, kNoteRest, -1, -1, 0},
        {"silence at once while stopped", false, false, -1, -1, kSilence, -1, -1, 0},
        {"key-off in the frame before the start", false, false, -1, 1, kNoteKeyOff, -1, -1, 0},
        {"key-off after the start only cuts", false, false, -1, 2, kNoteKeyOff, 2, 2, kC4},
        {"key-off while playing, before the row start", true, false, 5, 7, kNoteKeyOff, -1, -1, 0},
        {"the song's note fetched after the test note stays", true, true, 5, 8, kNoteKeyOff, 10,
         kLastFrame, kD4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        if (k.rowOneHasNote) setRow(0, 1, kD4, 2);
        if (k.playing) startPlay(kRequestPlayFromStart, 0, 0);
        std::vector<int> gateFrames;
        // Frame 0 is the first one played, so -1 means that none has run yet and playUntil(-1)
        // plays nothing.
        int frame = -1;
        auto playUntil = [&](int last) {
            while (frame < last) {
                playFrames(1);
                ++frame;
                if (voiceReg(0, kRegControl) & kControlGate) gateFrames.push_back(frame);
            }
        };
        playUntil(k.callAfterFrame);
        playTestNote(kC4, 0, 1);
        playUntil(k.cutAfterFrame);
        if (k.cut == kSilence) {
            silenceTestNote(0);
        } else {
            playTestNote(k.cut, 0, 1);
        }
        playUntil(kLastFrame);
        std::vector<int> expected;
        // For a case without gate frames both bounds are -1, and the test f >= 0 keeps the list
        // empty; the upper bound alone would let -1 in.
        for (int f = k.gateFrom; f >= 0 && f <= k.gateTo; ++f) expected.push_back(f);
        EXPECT_EQ(gateFrames, expected);
        // A note that was taken back never reached the channel, so the cleared value 0 is still
        // there.
        EXPECT_EQ(channelStates[0].note, k.note);
        EXPECT_EQ(channelStates[0].newNote, kNoNote);
    }
}

// During play a test note has no countdown of its own and starts with the next row. Up to the
// fetch in frame 8 the row's note can still replace it; after the fetch the test note wins, but
// the instrument is the one the row brought. That is why the last case expects C-5 with instrument
// 2.
TEST_F(PlayControlTest, TestNoteWhilePlayingWaitsForTheNextRowStart) {
    struct Case {
        const char* name;
        int callAfterFrame;  // row 0 starts in frame 4, row 1 (a D-4 with instrument 2 or a rest) in 10
        bool rowOneHasNote;
        int note;
        int instrument;
    };
    const Case cases[] = {
        {"sounds at the next row start", 5, false, kC5, 1},
        {"a note fetched after the call replaces it", 7, true, kD4, 2},
        {"a call after the fetch replaces the fetched note", 8, true, kC5, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        if (k.rowOneHasNote) setRow(0, 1, kD4, 2);
        startPlay(kRequestPlayFromStart, 0, 0);
        // Frame 0 counts too, so playing up to and including frame 5 takes six calls.
        playFrames(k.callAfterFrame + 1);
        playTestNote(kC5, 0, 1);
        // This covers the frames left before the row start: 6 to 9 for a call after frame 5, but
        // only 9 for a call after frame 8.
        for (int f = k.callAfterFrame + 1; f < 10; ++f) {
            playFrames(1);
            EXPECT_EQ(voiceReg(0, kRegControl), 0x00) << "frame " << f;
        }
        playFrames(1);
        EXPECT_EQ(voiceReg(0, kRegControl), 0x09);
        EXPECT_EQ(channelStates[0].note, k.note);
        EXPECT_EQ(channelStates[0].instrument, k.instrument);
        EXPECT_EQ(voiceReg(0, kRegAttackDecay), k.instrument == 1 ? 0x12 : 0x56);
        EXPECT_EQ(playerState, kPlayerPlaying);
    }
}

TEST_F(PlayControlTest, SilenceTestNoteClearsTheGateBit) {
    playTestNote(kC4, 0, 1);
    playFrames(5);
    ASSERT_EQ(voiceReg(0, kRegControl), 0x21);
    silenceTestNote(0);
    // The channel state changes at the call, while the register follows in the next frame.
    EXPECT_EQ(channelStates[0].waveform, 0x20);
    playFrames(1);
    EXPECT_EQ(voiceReg(0, kRegControl), 0x20);

    // A wavetable that still runs sets its waveform again.
    SetUp();
    // The 0xFF step now jumps back instead of stopping, so 0x41 is written again in the next frame
    // and brings the gate bit back with it.
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x01}});
    playTestNote(kC4, 0, 1);
    playFrames(5);
    silenceTestNote(0);
    EXPECT_EQ(channelStates[0].waveform, 0x40);
    playFrames(1);
    EXPECT_EQ(voiceReg(0, kRegControl), 0x41);
}

TEST_F(PlayControlTest, OutOfRangeArgumentsChangeNothing) {
    // A waveform with the gate bit set makes a stray cut visible: clearing the gate would turn
    // 0x41 into 0x40.
    channelStates[0].waveform = 0x41;
    playTestNote(kC4, kChannels, 1);
    playTestNote(kC4, -1, 1);
    playTestNote(kC4, 0, kInstruments);
    playTestNote(kC4, 0, -1);
    silenceTestNote(kChannels);
    toggleMute(-1);
    toggleMute(kChannels);
    // Neither 0 nor a stop request is accepted by startPlay. Follow play is passed as 1 in these
    // calls so that a refused one that still stored it would fail the check below.
    startPlay(0, 1, 0);
    startPlay(kRequestStop, 1, 0);
    startPlay(kRequestPlayFromStart, 1, kSubtunes);
    setStartPositions(0, -1);
    for (const ChannelState& ch : channelStates) {
        EXPECT_EQ(ch.newNote & 0x80, 0x80);
        EXPECT_EQ(ch.mute, 0);
    }
    EXPECT_EQ(channelStates[0].waveform, 0x41);
    EXPECT_EQ(channelStates[0].gateMask, 0x00);
    EXPECT_EQ(playerState, kPlayerStopped);
    EXPECT_EQ(followPlay, 0);
    EXPECT_EQ(TraceFrame{}.reg[0][kRegAttackDecay], captureImages().reg[0][kRegAttackDecay]);
}

// The state variable holds the request itself until the next frame acts on it. Follow play is set
// at the call that starts play, but it is cleared by the frame that carries out the stop, not by
// stopPlay().
TEST_F(PlayControlTest, FollowPlayEndsWithTheStop) {
    startPlay(kRequestPlayFromStart, 1, 0);
    EXPECT_EQ(playerState, kRequestPlayFromStart);
    EXPECT_EQ(followPlay, 1);
    playFrames(3);
    EXPECT_EQ(playerState, kPlayerPlaying);
    toggleMute(2);
    EXPECT_EQ(channelStates[2].mute, 1);
    EXPECT_EQ(playerState, kPlayerPlaying);
    playFrames(1);
    // A muted channel's control register gets 0x08, the test bit alone, without gate or waveform.
    EXPECT_EQ(voiceReg(2, kRegControl), 0x08);
    stopPlay();
    EXPECT_EQ(playerState, kRequestStop);
    EXPECT_EQ(followPlay, 1);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerStopped);
    EXPECT_EQ(followPlay, 0);
    toggleMute(2);
    EXPECT_EQ(channelStates[2].mute, 0);
    // Plain play keeps follow play off.
    startPlay(kRequestPlayFromPositions, 0, 0);
    EXPECT_EQ(followPlay, 0);
}

TEST_F(PlayControlTest, StopResetsTheChannelsAndSilencesTheWaveforms) {
    setRow(0, 0, kC4, 1);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(7);
    ASSERT_EQ(voiceReg(0, kRegControl), 0x21);
    stopPlay();
    playFrames(1);
    const ChannelState& ch = channelStates[0];
    EXPECT_EQ(ch.waveform, 0);
    EXPECT_EQ(ch.rowPos, kPatternEnded);
    EXPECT_EQ(ch.orderPos, 0);
    EXPECT_EQ(ch.newNote, kNoNote);
    EXPECT_EQ(ch.tick, 4);
    EXPECT_EQ(ch.note, kC4);  // left alone
    // The stop clears the waveform in the channel state, and the register is checked after one
    // more frame. The pitch registers are not cleared and still hold C-4.
    playFrames(1);
    EXPECT_EQ(voiceReg(0, kRegControl), 0x00);
    EXPECT_EQ(voiceFreq(0), 0x1168);
}

// There is a single pending request, so the last call before a frame wins. Looping patterns begins
// at the start position 1, whereas play from the start ignores it and begins at 0, so orderPos
// shows which request ran. In the second half the stop is the one that gets dropped.
TEST_F(PlayControlTest, ALaterRequestBeforeTheFrameReplacesTheFirst) {
    setOrderlist(0, 0, {0x01, 0x02}, 0);
    startPosition[0] = 1;
    startPlay(kRequestPlayFromStart, 0, 0);
    startPlay(kRequestLoopPatterns, 0, 0);
    playFrames(1);
    EXPECT_EQ(channelStates[0].orderMode, kOrderOneEntry);
    EXPECT_EQ(channelStates[0].orderPos, 1);
    stopPlay();
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(1);
    EXPECT_EQ(playerState, kPlayerPlaying);
    EXPECT_EQ(channelStates[0].orderPos, 0);
}

TEST_F(PlayControlTest, SetStartPositionsSkipsShorterOrderlists) {
    for (int c = 0; c < kChannels; ++c) setOrderlist(0, c, {0x00, 0x01, 0x02, 0x03}, 0);
    setOrderlist(0, 1, {0x00, 0x01}, 0);
    for (int c = 0; c < kChannels; ++c) startPosition[c] = 1;
    // Position 3 exists in the lists of four entries but not in channel 1's list of two, so that
    // channel keeps its old position 1 while the others move.
    setStartPositions(3, 0);
    const int expected[kChannels] = {3, 1, 3, 3, 3, 3};
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(startPosition[c], expected[c]) << "channel " << c;
    // Position 4 is past every list; subtune 1 is empty.
    setStartPositions(4, 0);
    // Position 0 is already past the end of an empty list, so even this call changes no channel.
    setStartPositions(0, 1);
    for (int c = 0; c < kChannels; ++c) EXPECT_EQ(startPosition[c], expected[c]) << "channel " << c;
}

struct TimeCase {
    int ntsc;
    int multiplier;
    int counted;  // frames counted from the start frame on
    int minutes, seconds, frames;
};

TEST_F(PlayControlTest, PlayTime) {
    // A second lasts 50 frames, or 60 with NTSC timing, times the speed multiplier: 60 x 4 = 240
    // frames in the NTSC case with multiplier 4. After 59:59 the clock wraps to zero, at 50 x 3600
    // = 180000 frames.
    const TimeCase cases[] = {
        {0, 1, 49, 0, 0, 49},      {0, 1, 50, 0, 1, 0},       {0, 1, 51, 0, 1, 1},
        {1, 1, 59, 0, 0, 59},      {1, 1, 60, 0, 1, 0},       {0, 2, 99, 0, 0, 99},
        {0, 2, 100, 0, 1, 0},      {1, 4, 240, 0, 1, 0},      {0, 1, 3000, 1, 0, 0},
        {0, 1, 179999, 59, 59, 49}, {0, 1, 180000, 0, 0, 0},
    };
    for (const TimeCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.ntsc << " " << k.multiplier << " " << k.counted);
        SetUp();
        settings.ntscTiming = k.ntsc;
        settings.speedMultiplier = k.multiplier;
        startPlay(kRequestPlayFromStart, 0, 0);
        playFrames(k.counted);
        EXPECT_EQ(timeMinutes, k.minutes);
        EXPECT_EQ(timeSeconds, k.seconds);
        EXPECT_EQ(timeFrames, k.frames);
    }
}

TEST_F(PlayControlTest, PlayTimeIsZeroedByRequestsAndStandsStillWhenStopped) {
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(120);
    EXPECT_EQ(timeSeconds, 2);
    stopPlay();
    playFrames(1);
    EXPECT_EQ(timeFrames + timeSeconds + timeMinutes, 0);
    // A clock that still ran would show two seconds after these 100 frames.
    playFrames(100);
    EXPECT_EQ(timeFrames + timeSeconds + timeMinutes, 0);
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrames(1);
    // The start frame is itself counted, so the first frame after a request reads 1, not 0.
    EXPECT_EQ(timeFrames, 1);
}

TEST_F(PlayControlTest, ReadbackCopiesWhatTheEditorsShow) {
    // The transpose entry 0xF2 is consumed together with the pattern entry after it. Channel 2
    // therefore plays pattern 7 with its order position at 2, where the other channels are at 1.
    setOrderlist(0, 2, {0xF2, 0x07, 0x08}, 0);
    startPlay(kRequestPlayFromStart, 1, 0);
    playFrames(9);  // rows 0 and 1 fetched
    toggleMute(4);
    const PlayerReadback view = readPlayer();
    EXPECT_EQ(view.playerState, kPlayerPlaying);
    EXPECT_EQ(view.followPlay, 1);
    EXPECT_EQ(view.playingSubtune, 0);
    EXPECT_EQ(view.timeSeconds, 0);
    EXPECT_EQ(view.timeFrames, 9);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(view.channels[c].pattern, c == 2 ? 7 : c);
        // rowPos advances by 3 for each row fetched, so two rows give 6.
        EXPECT_EQ(view.channels[c].rowPos, 6);
        EXPECT_EQ(view.channels[c].orderPos, c == 2 ? 2 : 1);
        EXPECT_EQ(view.channels[c].mute, c == 4 ? 1 : 0);
    }
}

// The first flag of the selection alone decides whether the start positions and the requested
// subtune are reset. Mute, tempo, volume mask and the playing subtune are reset, and a stop is
// requested, whatever the selection, even with every flag false.
TEST_F(PlayControlTest, ClearListener) {
    struct Case {
        ClearSelection selection;
        int startPositions;
        int subtune;
    };
    const Case cases[] = {
        {{false, false, false, false, false}, 3, 5},
        {{false, true, true, true, true}, 3, 5},
        {{true, false, false, false, false}, 0, 0},
        {kClearAll, 0, 0},
    };
    for (const Case& k : cases) {
        SetUp();
        startPlay(kRequestPlayFromStart, 1, 0);
        playFrames(3);
        // The values set from here on all differ from what a clear leaves behind, so a field that
        // is skipped keeps a recognisable value.
        volumeMask = 0xF0;
        playingSubtune = 5;
        requestedSubtune = 5;
        for (int c = 0; c < kChannels; ++c) {
            channelStates[c].mute = 1;
            channelStates[c].tempo = 2;
            startPosition[c] = 3;
        }
        {
            // The guard's scope ends right after the clear, before the checks and the next frame.
            PlayerGuard guard;
            clearSong(k.selection);
        }
        EXPECT_EQ(volumeMask, 0xFF);
        EXPECT_EQ(playerState, kRequestStop);
        EXPECT_EQ(playingSubtune, 0);
        EXPECT_EQ(requestedSubtune, k.subtune);
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(channelStates[c].mute, 0);
            // A row lasts tempo + 1 frames, so 5 gives the six-frame rows seen in the other tests.
            EXPECT_EQ(channelStates[c].tempo, 5);
            EXPECT_EQ(startPosition[c], k.startPositions);
        }
        // The clear only leaves a stop request behind; this frame carries it out and also ends
        // follow play.
        playFrames(1);
        EXPECT_EQ(playerState, kPlayerStopped);
        EXPECT_EQ(followPlay, 0);
    }
}

}  // namespace
