// SPDX-License-Identifier: GPL-2.0-or-later
// The player in the device's own audio thread while the main thread starts, edits, plays test
// notes, mutes and stops, as the editors do. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"
#include "test_song.h"

namespace {

// Polls until the condition holds, at most about ten seconds; whether it held.
bool waitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 10000; waited += 2) {
        if (condition()) return true;
        SDL_Delay(2);
    }
    return condition();
}

bool playedFrames(int frames) {
    PlayerGuard guard;
    return playerState.load() == kPlayerPlaying && timeSeconds * 50 + timeFrames >= frames;
}

TEST(SoundThreads, PlayerRunsInTheAudioThreadWhileTheMainThreadEdits) {
    sound_test::playSawtoothOn(0);
    stopPlay();
    ASSERT_EQ(initSound(20, 44100, 0, 0, 0, 0, 0, 1, 0), 1) << SDL_GetError();

    for (int round = 0; round < 4; ++round) {
        startPlay(kRequestPlayFromStart, 1, 0);
        ASSERT_TRUE(waitFor([] { return playedFrames(3); })) << "round " << round;
        for (int edit = 0; edit < 20; ++edit) {
            {
                PlayerGuard guard;
                PatternRow& row = song.patterns[edit % 6].rows[edit % 8];
                row.note = static_cast<uint8_t>(sound_test::kNoteC4 + edit % 12);
                row.info = static_cast<uint8_t>(1 << kInfoInstrumentShift);
                sidImages[1].reg[kRegFilterModeVolume] = 0x0F;
                recountCurrent(edit % 6, 0, edit % 6);
            }
            playTestNote(sound_test::kNoteC4, edit % 6, 1);
            if (edit % 3 == 0) playTestNote(kNoteKeyOff, edit % 6, 1);
            toggleMute(edit % 6);
            SDL_Delay(1);
        }
        stopPlay();
        ASSERT_TRUE(waitFor([] { return playerState.load() == kPlayerStopped; })) << "round " << round;
        EXPECT_EQ(followPlay.load(), 0);
        // Sound started again while the device still plays: the new timing, chips and device
        // must not be changed under the running callback.
        if (round == 1) {
            startPlay(kRequestPlayFromStart, 1, 0);
            ASSERT_TRUE(waitFor([] { return playedFrames(3); }));
            ASSERT_EQ(initSound(20, 48000, 0, 0, 0, 1, 1, 2, 1), 1) << SDL_GetError();
        }
    }
    shutdownSound();
    EXPECT_FALSE(audioDevice.open);
}

// Quiet chips held and woken by the device's thread while the main thread plays and silences
// test notes and edits the song.
TEST(SoundThreads, QuietChipsAreHeldAndWokenWhileTheMainThreadPlaysNotes) {
    sound_test::playSawtoothOn(0);
    stopPlay();
    {
        PlayerGuard guard;
        for (FilterProgram& program : filterPrograms) program.typeVolume = kFilterVolumeMask;
    }
    ASSERT_EQ(initSound(20, 44100, 0, 0, 0, 0, 0, 1, 0), 1) << SDL_GetError();
    const auto bothHeld = [] { return soundOutput.chips[0]->holding() && soundOutput.chips[1]->holding(); };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(waitFor(bothHeld)) << "round " << round;
        const int channel = round * 2;
        playTestNote(sound_test::kNoteC4 + round, channel, 1);
        ASSERT_TRUE(waitFor([] { return !soundOutput.chips[0]->holding(); })) << "round " << round;
        // The note's wavetable takes over after the hard restart and the note start; silenced
        // before that, the note would start anyway.
        ASSERT_TRUE(waitFor([channel] {
            PlayerGuard guard;
            return sidImages[channel / 3].reg[voiceRegister(channel % 3, kRegControl)] == sound_test::kSawtoothGate;
        })) << "round " << round;
        for (int edit = 0; edit < 10; ++edit) {
            {
                PlayerGuard guard;
                song.patterns[edit % 6].rows[edit].note = static_cast<uint8_t>(sound_test::kNoteC4 + edit);
            }
            SDL_Delay(2);
        }
        silenceTestNote(channel);
    }
    ASSERT_TRUE(waitFor(bothHeld));
    shutdownSound();
}

}  // namespace
