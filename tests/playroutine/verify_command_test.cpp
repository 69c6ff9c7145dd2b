// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --verify as a real process: the demo songs pass on every packed subtune; a song
// with a row the packer and the tracker read differently fails at the frame that this
// test's own frame-by-frame comparison of the two routines finds; bad arguments fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "corpus.h"
#include "packed_c64.h"
#include "packer/packer_dialog.h"
#include "shell/settings_file.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 300;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
const std::string kExamples = std::string(TESSDUO_SOURCE_DIR) + "/examples/";

struct Streams {
    int status;
    std::string out, err;
};

class VerifyCommand : public ::testing::Test {
protected:
    // The command with an empty configuration folder; its two streams apart.
    Streams verify(const std::vector<std::string>& arguments) {
        std::string line = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_STATE_HOME='" +
                           dir.file("state") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) line += " '" + a + "'";
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const CommandResult result = runCommand({"/bin/sh", "-c", line + " >'" + out + "' 2>'" + err + "'"}, kTimeout);
        const Bytes outBytes = readWholeFile(out), errBytes = readWholeFile(err);
        return {result.status, std::string(outBytes.begin(), outBytes.end()),
                std::string(errBytes.begin(), errBytes.end())};
    }

    // Settings as the command takes them without a configuration file.
    static void commandSettings() {
        resetPlayerWorld();
        settings = Settings{};
        replaceZeroSettings();
        boundPlayerSettings();
        boundPackerSettings();
    }

    TempDir dir{"tessduo-verify"};
};

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(VerifyCommand, TheDemoSongsPlayAsTheTrackerOnEveryPackedSubtune) {
    for (const char* name : {"night_ferry.sng", "clockwork_garden.sng"}) {
        SCOPED_TRACE(name);
        const Streams run = verify({"--verify", kExamples + name});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("2 subtunes"), std::string::npos) << run.out;
        EXPECT_EQ(countOf(run.out, ": plays as the tracker does for "), 2) << run.out;
        EXPECT_EQ(countOf(run.out, "differs in"), 0) << run.out;
        // Both songs start their cutoff from filter step 0 and sweep their pulse.
        EXPECT_NE(run.out.find("documented: the start cutoff from filter step 0"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("documented: the low bits of the pulse registers"), std::string::npos) << run.out;
    }
    // night_ferry's second subtune ends: the routine's stop is checked and said. Its
    // instrument 1 sweeps the pulse by a speed between steps of 16.
    const Streams ferry = verify({"--verify", kExamples + "night_ferry.sng"});
    EXPECT_NE(ferry.out.find("documented: the routine stops one call after the tracker's end frame"),
              std::string::npos)
        << ferry.out;
    EXPECT_NE(ferry.out.find("documented: instrument 01 sweeps its pulse between steps of 16"), std::string::npos)
        << ferry.out;
}

// Command 7 with data $02: the tracker ignores it, the routine plays rows of three calls
// from there (see PlayroutineDifference.TempoTwoGivesRowsOfThreeCalls), so a demo song with
// such a row differs from the first frame that row changes; the packer's corpus rules keep
// clear of it.
TEST_F(VerifyCommand, ASongWithTempoTwoFailsAtTheFrameTheRoutinesFirstDiffer) {
    commandSettings();
    ASSERT_EQ(loadSong(kExamples + "clockwork_garden.sng"), 1);
    // The first pattern channel 1 plays, after any transposes and repeats.
    const uint8_t* entries = song.orderlists[0][0].bytes;
    int entry = 0;
    while (entry < song.orderlistLength[0][0] && entries[entry] >= kPatterns) ++entry;
    ASSERT_LT(entry, song.orderlistLength[0][0]) << "channel 1 plays a pattern";
    PatternRow& row = song.patterns[entries[entry]].rows[4];
    row.info = static_cast<uint8_t>((row.info & ~0x07) | 7);
    row.data = 0x02;
    recountSong();
    std::string path = dir.file("tempo_two.sng");
    ASSERT_EQ(saveSong(path), 1);

    // The two routines side by side, as the differential tests see them: the first frame in
    // which a masked register other than the start cutoff differs.
    commandSettings();
    ASSERT_EQ(loadSong(path), 1);
    constexpr int kFrames = 3000;
    const std::vector<TraceFrame> tracker = trackerFrames(0, kFrames);
    C64Machine machine;
    std::string error;
    ASSERT_EQ(loadPackedSong(machine, packedPlacement(), error), 1) << error;
    const std::vector<TraceFrame> c64 = recordPlayCalls(machine, 0, kFrames);
    ASSERT_EQ(c64.size(), tracker.size());
    const TraceMask mask = differenceMask();
    int expected = -1, chip = -1, reg = -1;
    for (int f = 0; f < kFrames && expected < 0; ++f)
        for (int c = 0; c < kSidChipCount && expected < 0; ++c)
            for (int r = 0; r < kSidRegisterCount && expected < 0; ++r)
                if (r != kRegCutoff && ((tracker[f].reg[c][r] ^ c64[f].reg[c][r]) & mask.reg[c][r])) {
                    expected = f;
                    chip = c;
                    reg = r;
                }
    ASSERT_GT(expected, 0) << "the row makes the routines differ";

    const Streams run = verify({"--verify", path});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    char line[160];
    std::snprintf(line, sizeof line, "subtune 00: differs in frame %d, chip %d, register %s: tracker %02X, C64 %02X\n",
                  expected, chip + 1, sidRegisterName(reg).c_str(), tracker[size_t(expected)].reg[chip][reg],
                  c64[size_t(expected)].reg[chip][reg]);
    EXPECT_NE(run.out.find(line), std::string::npos) << "want " << line << "got\n" << run.out;
    // Each packed subtune has a line of its own.
    EXPECT_NE(run.out.find("subtune 01: "), std::string::npos) << run.out;
}

TEST_F(VerifyCommand, FramesLimitsTheComparison) {
    const Streams run = verify({"--verify", kExamples + "clockwork_garden.sng", "--frames", "250"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("at most 250 frames each"), std::string::npos) << run.out;
    EXPECT_EQ(countOf(run.out, ": plays as the tracker does for 250 frames"), 2) << run.out;
}

TEST_F(VerifyCommand, BadArgumentsFailWithStatusOne) {
    const std::string song = kExamples + "clockwork_garden.sng";
    const std::vector<std::vector<std::string>> cases = {
        {"--verify"},
        {"--verify", song, "--frames"},
        {"--verify", song, "--frames", "0"},
        {"--verify", song, "--frames", "12x"},
        {"--verify", song, "--subtune", "1"},
        {"--verify", song, "--kind", "0"},
        {"--verify", song, "extra"},
        {"--verify", song, "--pack", song, "out.prg"},
        {"--verify", song, "/M0"},
        {"--verify", dir.file("missing.sng")},
        {"--render", song, "out.wav", "--frames", "10"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string text;
        for (const std::string& a : arguments) text += a + " ";
        SCOPED_TRACE(text);
        const Streams run = verify(arguments);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(run.err.compare(0, 9, "tessduo: "), 0) << run.err;
        EXPECT_EQ(run.out.find("plays as the tracker"), std::string::npos) << run.out;
    }
}

TEST_F(VerifyCommand, HelpListsIt) {
    const Streams run = verify({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("tessduo --verify SONG [--frames N]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--frames N"), std::string::npos) << run.out;
}

}  // namespace
