// SPDX-License-Identifier: GPL-2.0-or-later
// Packed songs play on the C64 routine as in the tracker: each corpus song, packed by the real
// packer and relocated to two start addresses and two pairs of SID addresses, is run call by
// call in the test CPU and compared with the tracker's playFrame images frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "packed_c64.h"
#include "corpus.h"
#include "random_songs.h"
#include "song/song_file.h"

namespace {

const C64Placement kPlacements[] = {
    {0x1000, 0xD400, 0xD500},
    {0xA300, 0xD420, 0xDE00},
    {0x0800, 0xD400, 0x0000},   // the second chip's voice base wraps below $0000
};

const PlaySettings kSettings[] = {
    {1, 2},
    {1, 1},
    {2, 2},
};

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", value);
    return text;
}

TEST(PlayroutineDifferential, EveryCorpusSongPlaysAsInTheTracker) {
    for (const CorpusSong& corpusSong : corpusSongs()) {
        for (const PlaySettings& play : kSettings) {
            if (play.speedMultiplier > 1 && !corpusSong.slowRows) continue;
            for (const C64Placement& at : kPlacements) {
                for (int subtune = 0; subtune < corpusSong.subtunes; ++subtune) {
                    SCOPED_TRACE(std::string(corpusSong.name) + ", subtune " + std::to_string(subtune) +
                                 ", speed " + std::to_string(play.speedMultiplier) + ", hard restart " +
                                 std::to_string(play.hardRestartFrames) + ", at " + hex4(at.start) + " with SIDs " +
                                 hex4(at.sid1) + " and " + hex4(at.sid2));
                    applyPlaySettings(play);
                    buildCorpusSong(corpusSong);
                    const int frames = corpusSong.frames * play.speedMultiplier;
                    const std::vector<TraceFrame> tracker = trackerFrames(subtune, frames);
                    ASSERT_EQ(playerState.load(), kPlayerPlaying) << "the tracker must not reach a song end";
                    C64Machine machine;
                    std::string error;
                    ASSERT_EQ(loadPackedSong(machine, at, error), 1) << error;
                    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, subtune, frames);
                    ASSERT_EQ(c64.size(), tracker.size()) << "a call did not return";
                    EXPECT_TRUE(sameTrace(tracker, c64, differenceMask()));
                }
            }
        }
    }
}

// The demo songs as saved, both subtunes, compared until the tracker ends a subtune, after
// which the C64 routine must have stopped too.
TEST(PlayroutineDifferential, TheExampleSongsPlayAndEndAsInTheTracker) {
    const char* const songs[] = {"night_ferry.sng", "clockwork_garden.sng"};
    constexpr int kFrames = 6000;
    // Filter step 0 carries the songs' funktempo values, which the C64 routine applies as the
    // start cutoff: the comparison lets the cutoff differ until both first agree, and it is
    // checked on its own below.
    const TraceMask mask = differenceMask();
    int endedSubtunes = 0;
    for (const char* name : songs) {
        for (const PlaySettings& play : kSettings) {
            if (play.speedMultiplier > 1) continue;
            for (int subtune = 0; subtune < 2; ++subtune) {
                SCOPED_TRACE(std::string(name) + ", subtune " + std::to_string(subtune) + ", hard restart " +
                             std::to_string(play.hardRestartFrames));
                applyPlaySettings(play);
                const Settings kept = settings;
                resetPlayerWorld();
                settings = kept;
                ASSERT_EQ(loadSong(std::string(TESSDUO_SOURCE_DIR "/examples/") + name), 1);
                // Pulse speeds and limits to steps of 16, where both routines modulate alike.
                for (Instrument& instrument : song.instruments) {
                    instrument.pulseSpeed &= 0xF0;
                    instrument.pulseLimitLow &= 0xF0;
                    instrument.pulseLimitHigh &= 0xF0;
                }
                recountSong();
                PlayedBoth played;
                EXPECT_TRUE(playsAsTheTracker(subtune, kFrames, mask, &played, kDefaultPlacement, true));
                if (played.endFrame >= 0) ++endedSubtunes;
                const size_t frames = played.endFrame >= 0 ? size_t(played.endFrame) + 1 : played.tracker.size();
                EXPECT_GE(frames, 90u) << "the subtune plays for a while";
                // Once a filter step has set the cutoff after the start, the two agree on it.
                for (int chip = 0; chip < kSidChipCount; ++chip) {
                    size_t f = 1;
                    while (f < frames && played.tracker[f].reg[chip][kRegCutoff] != played.c64[f].reg[chip][kRegCutoff])
                        ++f;
                    EXPECT_LT(f, size_t(200)) << "chip " << chip << ": a cutoff of the song's own";
                    for (; f < frames; ++f)
                        ASSERT_EQ(played.tracker[f].reg[chip][kRegCutoff], played.c64[f].reg[chip][kRegCutoff])
                            << "chip " << chip << ", frame " << f;
                }
            }
        }
    }
    EXPECT_GT(endedSubtunes, 0) << "a demo subtune ends (night_ferry's ending)";
}

// Random songs within the comparable rules: loops, ends, repeats, transposes, every command.
TEST(PlayroutineDifferential, RandomSongsPlayAndEndAsInTheTracker) {
    constexpr uint32_t kSongs = 300;
    constexpr int kFrames = 700;
    int ended = 0, playedOn = 0;
    for (uint32_t seed = 1; seed <= kSongs; ++seed) {
        const PlaySettings& play = kSettings[seed % 2];   // both hard restarts, speed 1
        applyPlaySettings(play);
        const int subtunes = buildRandomSong(seed, RandomSongKind::Comparable);
        for (int subtune = 0; subtune < subtunes; ++subtune) {
            SCOPED_TRACE("random song " + std::to_string(seed) + ", subtune " + std::to_string(subtune) +
                         ", hard restart " + std::to_string(play.hardRestartFrames));
            buildRandomSong(seed, RandomSongKind::Comparable);
            PlayedBoth played;
            ASSERT_TRUE(playsAsTheTracker(subtune, kFrames, differenceMask(), &played));
            ++(played.endFrame >= 0 ? ended : playedOn);
        }
    }
    EXPECT_GT(ended, 50) << "songs that end";
    EXPECT_GT(playedOn, 50) << "songs that loop";
}

}  // namespace
