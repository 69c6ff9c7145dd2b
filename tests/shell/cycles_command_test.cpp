// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --cycles as a real process on real song files: its counts are the ones the corpus
// measure of the playroutine tests takes on the 6502 for the same song, the JSON carries the
// numbers of the text, a song with one heavy row names that row's frame and places, and bad
// command lines fail with a message and status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "packed_c64.h"
#include "shell/settings_file.h"
#include "song/byte_stream.h"
#include "song/settings.h"
#include "song/song_file.h"
#include "song_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 120;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
constexpr const char* kJq = "/usr/bin/jq";

struct Streams {
    int status;
    std::string out, err;
};

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class CyclesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        songPath = dir.file("song.sng");
    }

    // The global song into its file, the settings into the configuration the command reads.
    void saveSongAndSettings() {
        ByteWriter out;
        encodeSongForSave(out);
        writeWholeFile(songPath, out.bytes);
        std::filesystem::create_directories(dir.file("config/tessduo"));
        ASSERT_EQ(saveSettings(dir.file("config/tessduo/tessduo.cfg").c_str()), 1);
    }

    Streams command(const std::vector<std::string>& arguments) {
        std::string line = "XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_STATE_HOME='" + dir.file("state") +
                           "' '" + kProgram + "'";
        for (const std::string& a : arguments) line += " '" + a + "'";
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const CommandResult result =
            runCommand({"/bin/sh", "-c", line + " >'" + out + "' 2>'" + err + "'"}, kTimeout);
        Streams s{result.status, text(readWholeFile(out)), text(readWholeFile(err))};
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return s;
    }

    // The JSON output in a file, for jq.
    std::string jsonFile(const std::vector<std::string>& arguments) {
        std::vector<std::string> withJson = arguments;
        withJson.push_back("--json");
        const Streams s = command(withJson);
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(s.err, "");
        const std::string path = dir.file("report.json");
        writeWholeFile(path, Bytes(s.out.begin(), s.out.end()));
        return path;
    }

    // One value of the JSON report as jq prints it raw; jq fails on text that is not JSON.
    std::string jq(const std::string& path, const std::string& filter) {
        const CommandResult result = runCommand({kJq, "-r", "-e", filter, path}, kTimeout);
        EXPECT_EQ(result.status, 0) << filter << ": " << result.output;
        std::string value = result.output;
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    long long jqNumber(const std::string& path, const std::string& filter) {
        return std::stoll(jq(path, filter));
    }

    TempDir dir{"tessduo-cycles"};
    std::string songPath;
};

// What the playroutine benchmark measures for one subtune: init, then one play call per frame.
struct Measured {
    long long calls = 0, total = 0, worst = 0, worstCall = -1;
};

Measured measureOnTheCpu(int subtune, int frames) {
    Measured m;
    C64Machine machine;
    std::string error;
    if (!loadPackedSong(machine, kDefaultPlacement, error) || !callInit(machine, subtune)) {
        ADD_FAILURE() << error;
        return m;
    }
    for (int call = 0; call < frames; ++call) {
        uint64_t cycles = 0;
        if (!callPlay(machine, &cycles)) {
            ADD_FAILURE() << "call " << call << " did not return";
            return m;
        }
        ++m.calls;
        m.total += (long long)cycles;
        if ((long long)cycles > m.worst) {
            m.worst = (long long)cycles;
            m.worstCall = call;
        }
    }
    return m;
}

TEST_F(CyclesCommand, EveryCorpusSongGivesTheCountsOfTheCorpusMeasure) {
    for (const CorpusSong& corpusSong : corpusSongs()) {
        SCOPED_TRACE(corpusSong.name);
        applyPlaySettings({1, 2});
        buildCorpusSong(corpusSong);
        saveSongAndSettings();
        for (int subtune = 0; subtune < corpusSong.subtunes; ++subtune) {
            SCOPED_TRACE("subtune " + std::to_string(subtune));
            const Measured expected = measureOnTheCpu(subtune, corpusSong.frames);
            ASSERT_GT(expected.calls, 0);
            const std::string report = jsonFile({"--cycles", songPath, "--subtune", std::to_string(subtune),
                                                 "--frames", std::to_string(corpusSong.frames)});
            EXPECT_EQ(jqNumber(report, ".subtunes | length"), 1);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].subtune"), subtune);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].calls"), expected.calls);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].total_cycles"), expected.total);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].worst_cycles"), expected.worst);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].worst_call"), expected.worstCall);
            EXPECT_EQ(jqNumber(report, ".subtunes[0].worst_frame"), expected.worstCall);
            EXPECT_EQ(jq(report, ".subtunes[0].end"), "frames");
        }
    }
}

// Every subtune of a song in one run gives what each gives alone.
TEST_F(CyclesCommand, AllSubtunesAtOnceGiveEachSubtunesOwnCounts) {
    const CorpusSong& corpusSong = corpusSongs()[2];
    ASSERT_GT(corpusSong.subtunes, 1);
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSong);
    saveSongAndSettings();
    const std::string frames = std::to_string(corpusSong.frames);
    const Streams all = command({"--cycles", songPath, "--frames", frames, "--json"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string allPath = dir.file("all.json");
    writeWholeFile(allPath, Bytes(all.out.begin(), all.out.end()));
    ASSERT_EQ(jqNumber(allPath, ".subtunes | length"), corpusSong.subtunes);
    for (int subtune = 0; subtune < corpusSong.subtunes; ++subtune) {
        const std::string one =
            jsonFile({"--cycles", songPath, "--subtune", std::to_string(subtune), "--frames", frames});
        const std::string at = ".subtunes[" + std::to_string(subtune) + "]";
        EXPECT_EQ(jq(allPath, at), jq(one, ".subtunes[0]")) << "subtune " << subtune;
    }
}

// The numbers after a label in a text line, in order: "41.4", "2611", "0E"...
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        while (!w.empty() && (w.back() == ',' || w.back() == ')' || w.back() == '%')) w.pop_back();
        if (!w.empty() && w.front() == '(') w.erase(0, 1);
        fields.push_back(w);
    }
    return fields;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(CyclesCommand, TheJsonCarriesTheNumbersOfTheText) {
    applyPlaySettings({2, 2});   // two calls a frame: calls and frames differ
    buildCorpusSong(corpusSongs()[2]);
    saveSongAndSettings();
    const Streams plain = command({"--cycles", songPath});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string report = jsonFile({"--cycles", songPath});
    EXPECT_EQ(jqNumber(report, ".multiplier"), 2);
    EXPECT_EQ(jq(report, ".machine"), "PAL");
    EXPECT_EQ(jq(report, ".song"), songPath);

    const std::vector<std::string> lines = linesOf(plain.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], songPath + ": x2, PAL");
    // Each subtune: a heading, worst, average, PAL, NTSC, then the channel table.
    constexpr int kLinesPerSubtune = 9;
    const long long subtunes = jqNumber(report, ".subtunes | length");
    ASSERT_EQ(long(lines.size()), 1 + subtunes * kLinesPerSubtune) << plain.out;
    for (long long k = 0; k < subtunes; ++k) {
        const std::string at = ".subtunes[" + std::to_string(k) + "].";
        const size_t first = size_t(1 + k * kLinesPerSubtune);
        const std::vector<std::string> heading = fieldsOf(lines[first]);
        ASSERT_GE(heading.size(), 5u) << lines[first];
        EXPECT_EQ(heading[1], jq(report, at + "subtune") + ":");
        EXPECT_EQ(heading[2], jq(report, at + "calls"));
        EXPECT_EQ(lines[first].substr(lines[first].find('(') + 1), jq(report, at + "end") + ")");

        const std::vector<std::string> worst = fieldsOf(lines[first + 1]);
        ASSERT_EQ(worst.size(), 13u) << lines[first + 1];
        EXPECT_EQ(worst[1], jq(report, at + "worst_cycles"));
        EXPECT_EQ(std::stod(worst[3]), std::stod(jq(report, at + "pal.worst_lines")));
        EXPECT_EQ(std::stod(worst[6]), std::stod(jq(report, at + "ntsc.worst_lines")));
        EXPECT_EQ(worst[10], jq(report, at + "worst_call"));
        EXPECT_EQ(worst[12], jq(report, at + "worst_frame"));
        EXPECT_EQ(jqNumber(report, at + "worst_frame"), jqNumber(report, at + "worst_call") / 2);

        const std::vector<std::string> average = fieldsOf(lines[first + 2]);
        ASSERT_EQ(average.size(), 13u) << lines[first + 2];
        EXPECT_EQ(std::stod(average[1]), std::stod(jq(report, at + "average_cycles")));
        EXPECT_EQ(std::stod(average[3]), std::stod(jq(report, at + "pal.average_lines")));
        EXPECT_EQ(std::stod(average[6]), std::stod(jq(report, at + "ntsc.average_lines")));
        EXPECT_EQ(average[9], jq(report, at + "total_cycles"));

        for (int m = 0; m < 2; ++m) {
            const std::string machine = m ? "ntsc." : "pal.";
            const std::vector<std::string> fit = fieldsOf(lines[first + 3 + size_t(m)]);
            ASSERT_GE(fit.size(), 7u) << lines[first + 3 + size_t(m)];
            EXPECT_EQ(fit[0], "x2");
            EXPECT_EQ(fit[2], jq(report, at + machine + "needed_cycles"));
            EXPECT_EQ(fit[4], jq(report, at + machine + "frame_cycles"));
            EXPECT_EQ(fit[6], jq(report, at + machine + "share_percent"));
            EXPECT_EQ(lines[first + 3 + size_t(m)].find("does not fit") == std::string::npos,
                      jq(report, at + machine + "fits") == "true");
        }
        const char* rows[] = {"position", "pattern", "row"};
        for (int r = 0; r < 3; ++r) {
            const std::vector<std::string> cells = fieldsOf(lines[first + 6 + size_t(r)]);
            ASSERT_EQ(cells.size(), 7u) << lines[first + 6 + size_t(r)];
            EXPECT_EQ(cells[0], rows[r]);
            for (int c = 0; c < kChannels; ++c) {
                const long long value =
                    jqNumber(report, at + "channels[" + std::to_string(c) + "]." + rows[r]);
                EXPECT_EQ(std::stoll(cells[size_t(1 + c)], nullptr, r == 2 ? 10 : 16), value)
                    << rows[r] << " of channel " << c + 1;
            }
        }
    }
}

constexpr int kHeavyPatternRows = 32;
constexpr int kFramesPerRow = 6;   // tempo 5

// Six channels that rest except for one row, where each starts a note of an instrument whose
// wavetable stops at once, without pulse modulation or a command, so nothing runs on after
// that row; each channel plays its own pattern once, then the song ends.
void buildOneHeavyRow(int heavyRow) {
    applyPlaySettings({1, 2});
    resetPlayerWorld();
    setInstrument(1, 0x09, 0xA8, 0x08);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    for (int c = 0; c < kChannels; ++c) {
        setPatternLength(c, kHeavyPatternRows);
        for (int r = 0; r < kHeavyPatternRows; ++r) setRow(c, r, kNoteRest);
        setRow(c, heavyRow, uint8_t(36 + 2 * c), 1);
        setOrderlist(0, c, {uint8_t(c)}, 1);
    }
    recountSong();
}

TEST_F(CyclesCommand, ASongWithOneHeavyRowReportsThatRowsFrame) {
    long long frames[2] = {};
    const int heavyRows[2] = {7, 20};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("heavy row " + std::to_string(heavyRows[k]));
        buildOneHeavyRow(heavyRows[k]);
        saveSongAndSettings();
        const std::string report = jsonFile({"--cycles", songPath});
        EXPECT_EQ(jq(report, ".subtunes[0].end"), "song end");
        frames[k] = jqNumber(report, ".subtunes[0].worst_frame");
        // Within the frames of that row.
        EXPECT_GE(frames[k], heavyRows[k] * kFramesPerRow);
        EXPECT_LE(frames[k], (heavyRows[k] + 1) * kFramesPerRow);
        for (int c = 0; c < kChannels; ++c) {
            const std::string at = ".subtunes[0].channels[" + std::to_string(c) + "].";
            EXPECT_EQ(jqNumber(report, at + "position"), 0) << "channel " << c + 1;
            EXPECT_EQ(jqNumber(report, at + "pattern"), c) << "channel " << c + 1;
            EXPECT_EQ(jqNumber(report, at + "row"), heavyRows[k]) << "channel " << c + 1;
        }
        // The song ends with its one pattern, the call after the end writing nothing.
        EXPECT_GE(jqNumber(report, ".subtunes[0].calls"), (kHeavyPatternRows - 1) * kFramesPerRow);
        EXPECT_LT(jqNumber(report, ".subtunes[0].calls"), (kHeavyPatternRows + 2) * kFramesPerRow);
    }
    EXPECT_EQ(frames[1] - frames[0], (heavyRows[1] - heavyRows[0]) * kFramesPerRow);
}

// Channel 1 plays patterns of two rows from an orderlist with a run of transposes longer than
// the 33 orderlist reads a call may take, the heaviest calls of the song; the other channels
// play one long pattern and read nothing meanwhile.
constexpr int kOrderReadsPerCall = 33;
constexpr int kShortPatterns = 3;   // channel 1's: 0, then 6 and 7

void buildReadRun(const Bytes& channelOneEntries, uint8_t restart) {
    applyPlaySettings({1, 2});
    resetPlayerWorld();
    setInstrument(1, 0x09, 0xA8, 0x08);
    setWavetable(1, {{0x41, 0x00}, {0xFF, 0x00}});
    for (int k = 0; k < kShortPatterns; ++k) {
        const int pattern = k == 0 ? 0 : kChannels + k - 1;
        setPatternLength(pattern, 2);
        setRow(pattern, 0, uint8_t(36 + pattern), 1);
        setRow(pattern, 1, kNoteRest);
    }
    setOrderlistEntries(0, 0, channelOneEntries, restart);
    for (int c = 1; c < kChannels; ++c) {
        setPatternLength(c, 64);
        for (int r = 0; r < 64; ++r) setRow(c, r, kNoteRest);
        setOrderlist(0, c, {uint8_t(c)}, 1);
    }
    recountSong();
}

Bytes transposes(int count) {
    Bytes run;
    for (int t = 0; t < count; ++t) run.push_back(uint8_t(kOrderTransposeZero + 1 + t % 8));
    return run;
}

// Pattern 0, 40 transposes, pattern 6, the end: at pattern 0's end the call's reads run out
// inside the run.
void buildTransposeRun() {
    const Bytes entries = Bytes{0} + transposes(40) + Bytes{kChannels};
    buildReadRun(entries, uint8_t(entries.size()));
}

// Patterns 0, 6 and 7, 32 transposes, the end and a jump back to pattern 7: at pattern 7's end
// the jump is the call's last read, and the channel stands at entry 2 with pattern 7 again;
// the entry before it is a pattern too, but another one.
void buildJumpAsTheLastRead() {
    buildReadRun(Bytes{0, kChannels, kChannels + 1} + transposes(kOrderReadsPerCall - 1), 2);
}

// Where the reads ran out, the channel stands at the entry it reads next, as the routine
// keeps it and as the tracker's player does: not at the transpose or the pattern before it.
TEST_F(CyclesCommand, AChannelOutOfOrderlistReadsStandsWhereItStopped) {
    const struct {
        const char* what;
        void (*build)();
        int position, pattern;
    } cases[] = {
        {"inside a run of transposes", buildTransposeRun, 1 + kOrderReadsPerCall, 0},
        {"right after the jump back", buildJumpAsTheLastRead, 2, kChannels + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.build();
        saveSongAndSettings();
        const std::string report = jsonFile({"--cycles", songPath, "--frames", "1000"});
        const long long worst = jqNumber(report, ".subtunes[0].worst_call");
        const long long position = jqNumber(report, ".subtunes[0].channels[0].position");
        const long long pattern = jqNumber(report, ".subtunes[0].channels[0].pattern");
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(pattern, c.pattern) << "the pattern plays again";

        startTrackerAsC64(0);
        playFrames(int(worst) + 1);
        EXPECT_EQ(position, channelStates[0].orderPos) << "the tracker's player after the same frame";
        EXPECT_EQ(pattern, channelStates[0].pattern);

        // The text names the same entry, in hex.
        const Streams text = command({"--cycles", songPath, "--frames", "1000"});
        EXPECT_EQ(text.status, 0) << text.err;
        char hex[8], expected[16];
        std::snprintf(hex, sizeof hex, "%02llX", position);
        std::snprintf(expected, sizeof expected, "  %4s", hex);
        const size_t line = text.out.find("  position ");
        ASSERT_NE(line, std::string::npos) << text.out;
        EXPECT_EQ(text.out.compare(line + 11, std::strlen(expected), expected), 0) << text.out;
    }
}

TEST_F(CyclesCommand, BadCommandLinesFailWithAMessage) {
    applyPlaySettings({1, 2});
    buildOneHeavyRow(3);
    saveSongAndSettings();
    const std::vector<std::vector<std::string>> bad = {
        {"--cycles"},
        {"--cycles", songPath, "--frames"},
        {"--cycles", songPath, "--frames", "0"},
        {"--cycles", songPath, "--frames", "ten"},
        {"--cycles", songPath, "--frames", std::to_string(60 * 60 * 60 + 1)},
        {"--cycles", songPath, "--subtune", "32"},
        {"--cycles", songPath, "--subtune", "1"},   // an empty orderlist: not packed
        {"--cycles", songPath, "--seconds", "3"},
        {"--cycles", songPath, "--kind", "1"},
        {"--cycles", songPath, "--cycles", songPath},
        {"--cycles", songPath, "--pack", songPath, "out.prg"},
        {"--cycles", songPath, "extra"},
        {"--cycles", songPath, "--loud"},
        {"--cycles", songPath, "/Z"},
        {"--cycles", dir.file("missing.sng")},
        {"--cycles", dir.file("config")},
        {"--render", songPath, dir.file("out.wav"), "--json"},
        {"--pack", songPath, dir.file("out.prg"), "--frames", "10"},
    };
    for (const std::vector<std::string>& arguments : bad) {
        std::string shown;
        for (const std::string& a : arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        const Streams s = command(arguments);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.err.rfind("tessduo: ", 0), 0u) << s.err;
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.prg")));
}

TEST_F(CyclesCommand, HelpListsIt) {
    const Streams s = command({"--help"});
    ASSERT_EQ(s.status, 0);
    EXPECT_NE(s.out.find("tessduo --cycles SONG [--subtune N] [--frames N] [--json]"), std::string::npos);
    EXPECT_NE(s.out.find("--frames N"), std::string::npos);
    EXPECT_NE(s.out.find("--json"), std::string::npos);
}

}  // namespace
