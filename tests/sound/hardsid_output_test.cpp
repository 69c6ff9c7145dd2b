// SPDX-License-Identifier: GPL-2.0-or-later
// The HardSID path in-process, against the recording stand-in driver that CMake puts beside
// this test's executable (where the tracker looks first): the notice screen and its key,
// the start-up clear and unmute, ticks of the real player on SDL's timer thread, and the
// shutdown. The timer thread runs beside the test's own, so this runs under ThreadSanitizer.
#include "sound/hardsid_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"
#include "hardsid_recording.h"
#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/player_timing.h"
#include "sound/sound_output.h"
#include "support/key_script.h"
#include "support/temp_folder.h"
#include "test_song.h"

namespace {

namespace fs = std::filesystem;
using namespace hardsid_recording;

struct NoticeRow {
    int row;
    const char* text;   // null: a line of our own wording, only checked to be there
};

const NoticeRow kNotice[] = {
    {0, "hardsid.dll initialized"},
    {2, nullptr},
    {3, nullptr},
    {5, nullptr},
    {10, "Use /Hx and /Dy to select hardsid device IDs"},
    {20, ">>> press any key"},
};

// Polls until the condition holds, at most about twenty seconds; whether it held.
bool waitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 20000; waited += 2) {
        if (condition()) return true;
        SDL_Delay(2);
    }
    return condition();
}

class HardsidOutputTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        openArchive(builtinArchive, builtinArchiveSize);
        consoleUp = initConsole();
    }

    void SetUp() override {
        ASSERT_EQ(consoleUp, 1);
        ASSERT_FALSE(folder_.path.empty());
        recording = folder_.file("calls.txt");
        setenv(kFileVariable, recording.c_str(), 1);
        ASSERT_EQ(chdir(folder_.path.c_str()), 0);
        clearScreen();
        // The notice waits for one key.
        key_script::install();
        key_script::press(SDLK_SPACE, SDL_SCANCODE_SPACE, " ");
    }
    void TearDown() override {
        shutdownSound();
        key_script::uninstall();
        ASSERT_EQ(chdir("/"), 0);
    }

    // Sound through the HardSID path with the given ids; PAL unless ntsc.
    static int start(int id1, int id2, int ntsc = 0, int speed = 1) {
        return initSound(200, 44100, 1, id1, id2, 0, ntsc, speed, 0);
    }

    std::vector<Call> calls() const { return readCalls(recording); }

    bool ticksRecorded(size_t ticks) const {
        return calls().size() >= 3 + kWritesPerTick + 1 + ticks * kWritesPerTick;
    }

    static int consoleUp;
    TempDir folder_{"tessduo-hardsid"};
    std::string recording;
};

int HardsidOutputTest::consoleUp = 0;

TEST(HardsidTiming, PeriodIsAThousandMillisecondsOverThePlayerRateAtLeastOne) {
    struct Case {
        int ntsc, speed;
        uint32_t periodMs;
    };
    // Above 1000 frames per second the period would be 0, and a timer of 0 ms does not run:
    // the shortest period plays on, slower than asked.
    const Case cases[] = {{0, 1, 20}, {1, 1, 16}, {0, 2, 10}, {1, 2, 8},  {0, 3, 6},
                          {0, 20, 1}, {0, 21, 1}, {1, 16, 1}, {1, 17, 1}, {0, 32, 1}};
    for (const Case& c : cases) {
        setPlayerTiming(c.ntsc, c.speed);
        EXPECT_EQ(hardsidTimerPeriodMs(playerRate), c.periodMs) << "ntsc " << c.ntsc << " speed " << c.speed;
    }
    EXPECT_EQ(hardsidTimerPeriodMs(0), 1u);
    EXPECT_EQ(hardsidTimerPeriodMs(-50), 1u);
}

TEST(HardsidTiming, DeviceNumberIsIdMinusOneAndedWith255) {
    // The ends of the range come from /H2147483648 or a configuration value: still a device.
    const std::pair<int, int> cases[] = {{1, 0},    {2, 1},       {4, 3},       {0, 255},
                                         {256, 255}, {257, 0},    {-1, 254},    {INT_MIN, 255},
                                         {INT_MAX, 254}, {INT_MIN + 1, 0}};
    for (const auto& [id, device] : cases) EXPECT_EQ(hardsidDeviceNumber(id), device) << "id " << id;
}

TEST(HardsidLookup, ExecutableFolderIsAbsoluteAndHoldsThisTest) {
    const std::string folder = executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + "libhardsid.so"));
}

// /H1 /D2 /N /W: the notice, then the mapper, the clear of devices 0 and 1, the unmute, a
// timer of 16 ms and no audio device or raw dump; at shutdown the clear and the mute.
TEST_F(HardsidOutputTest, StartsWithTheNoticeClearsBothDevicesAndUnmutes) {
    {
        PlayerGuard guard;
        for (SidImage& image : sidImages) std::memset(image.reg, 0x5A, sizeof image.reg);
    }
    stopPlay();
    ASSERT_EQ(start(1, 2, 1), 1);
    EXPECT_TRUE(key_script::allTaken()) << "no key was waited for";
    for (int row = 0; row < kScreenRows; ++row) {
        const NoticeRow* line = nullptr;
        for (const NoticeRow& n : kNotice)
            if (n.row == row) line = &n;
        const std::string shown = cellText(0, row, kScreenColumns);
        if (!line) {
            EXPECT_EQ(shown, std::string(kScreenColumns, ' ')) << "row " << row;
            continue;
        }
        const size_t length = line->text ? std::strlen(line->text) : shown.find_last_not_of(' ') + 1;
        if (line->text) {
            EXPECT_EQ(shown.substr(0, length), line->text) << "row " << row;
        }
        EXPECT_GT(length, 10u) << "row " << row;
        for (size_t column = 0; column < length; ++column)
            EXPECT_EQ(textScreen.cells[row * kScreenColumns + column].colour, kColourWhite) << row;
    }
    for (const SidImage& image : sidImages)
        for (uint8_t value : image.reg) EXPECT_EQ(value, 0);
    EXPECT_EQ(hardsidOutput.periodMs, 16u);
    EXPECT_EQ(hardsidOutput.devices[0], 0);
    EXPECT_EQ(hardsidOutput.devices[1], 1);
    EXPECT_FALSE(audioDevice.open);
    EXPECT_TRUE(soundOutput.initialised);

    shutdownSound();
    EXPECT_FALSE(soundOutput.initialised);
    const Session session = readSession(calls(), 0, 1, true);
    EXPECT_EQ(session.error, "");
    EXPECT_TRUE(session.shutDown);
    for (const Call& call : calls()) EXPECT_NE(call.kind, "read") << "ReadFromHardSID is never called";
    EXPECT_FALSE(fs::exists(folder_.file("sidaudio.raw")));
}

// /H1 alone: the second id is 0, device 255. Each tick is one player frame: replaying the
// song through the player gives the values of every tick, register by register.
TEST_F(HardsidOutputTest, EachTickSendsOnePlayerFrameOfBothImagesInWriteOrder) {
    sound_test::playSawtoothOn(3);
    ASSERT_EQ(start(1, 0), 1);
    EXPECT_EQ(hardsidOutput.periodMs, 20u);
    ASSERT_TRUE(waitFor([&] { return ticksRecorded(6); }));
    shutdownSound();

    const Session session = readSession(calls(), 0, 255, true);
    ASSERT_EQ(session.error, "");
    ASSERT_GE(session.ticks.size(), 6u);
    sound_test::playSawtoothOn(3);
    {
        PlayerGuard guard;
        for (SidImage& image : sidImages) std::memset(image.reg, 0, sizeof image.reg);
    }
    bool sounded = false;
    for (size_t t = 0; t < session.ticks.size(); ++t) {
        PlayerGuard guard;
        playFrame();
        for (int chip = 0; chip < kSidChipCount; ++chip)
            for (int reg = 0; reg < kSidRegisterCount; ++reg)
                ASSERT_EQ(session.ticks[t].values[chip][reg], sidImages[chip].reg[reg])
                    << "tick " << t << " chip " << chip << " register " << reg;
        sounded = sounded || (sidImages[1].reg[kRegControl] & kControlGate);
    }
    EXPECT_TRUE(sounded) << "the note on channel 4 never reached the second device";
}

// Stopping waits for a running tick: nothing reaches the driver after the mute, however long
// the timer had been running.
TEST_F(HardsidOutputTest, NothingIsWrittenAfterTheShutdown) {
    sound_test::playSawtoothOn(0);
    ASSERT_EQ(start(1, 2, 0, 32), 1);
    EXPECT_EQ(hardsidOutput.periodMs, 1u);
    ASSERT_TRUE(waitFor([&] { return ticksRecorded(20); }));
    shutdownSound();
    const size_t afterShutdown = calls().size();
    SDL_Delay(50);   // a tick left running would have written by now
    EXPECT_EQ(calls().size(), afterShutdown);
    EXPECT_EQ(readSession(calls(), 0, 1, true).error, "");
}

// The main thread edits, plays test notes, mutes and stops while the timer thread plays, as
// the editors do; and sound is started again over a running timer.
TEST_F(HardsidOutputTest, TimerPlaysWhileTheMainThreadEdits) {
    sound_test::playSawtoothOn(0);
    stopPlay();
    ASSERT_EQ(start(1, 2), 1);
    for (int round = 0; round < 3; ++round) {
        startPlay(kRequestPlayFromStart, 1, 0);
        ASSERT_TRUE(waitFor([] {
            PlayerGuard guard;
            return playerState.load() == kPlayerPlaying && timeSeconds * 50 + timeFrames >= 3;
        })) << "round " << round;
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
            toggleMute(edit % 6);
            SDL_Delay(1);
        }
        stopPlay();
        ASSERT_TRUE(waitFor([] { return playerState.load() == kPlayerStopped; })) << "round " << round;
        if (round == 1) {
            ASSERT_EQ(start(1, 2, 1, 2), 1);
        }
    }
    shutdownSound();
    // Started twice: the second start cleared and unmuted again, and the first timer stopped
    // before it did.
    std::vector<Call> all = calls();
    size_t mutes = 0;
    for (const Call& call : all) mutes += call.kind == "mute";
    EXPECT_EQ(mutes, 3u);
}

}  // namespace
