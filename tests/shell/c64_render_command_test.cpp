// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --render --c64 as a real process: the packed song played on the emulated C64 comes
// out on the side of its chip, follows the tracker's own render over time, is as long as the
// tracker's play calls take on the C64, changes with the filter curve and the chip model, and
// bad arguments fail with a message and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export_song.h"
#include "song/song.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 300;
constexpr int kRate = 44100;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
const std::string kExamples = std::string(TESSDUO_SOURCE_DIR) + "/examples/";

// The processor clocks of the emulated PAL and NTSC machines.
constexpr double kPalClock = 4433618.75 * 4 / 18;
constexpr double kNtscClock = 3579545.455 * 4 / 14;

// The level envelopes of the C64's render follow the tracker's with at least this correlation
// on each side (20 ms windows over a pass of each demo song; measured 0.88 to 0.93, where
// windows that are not scaled to the C64's call rate give 0.23 to 0.79 and the sides swapped
// 0.38 to 0.73).
constexpr double kEnvelopeCorrelation = 0.85;
constexpr int kEnvelopeWindow = kRate / 50;

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The two sides of a 16-bit stereo WAV file with the canonical 44-byte header; empty when it
// is not one.
struct Sides {
    int rate = 0;
    std::vector<int16_t> side[2];
    size_t frames() const { return side[0].size(); }
};

Sides readSides(const std::string& path) {
    const Bytes file = readWholeFile(path);
    Sides s;
    if (file.size() < 44 || std::memcmp(&file[0], "RIFF", 4) != 0 || std::memcmp(&file[36], "data", 4) != 0 ||
        le32(file, 40) != file.size() - 44)
        return s;
    s.rate = int(le32(file, 24));
    for (size_t at = 44; at + 4 <= file.size(); at += 4)
        for (int side = 0; side < 2; ++side)
            s.side[side].push_back(int16_t(file[at + 2 * side] | file[at + 2 * side + 1] << 8));
    return s;
}

// RMS about the mean of samples [from, to).
double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    if (to <= from) return 0;
    double mean = 0, squares = 0;
    for (size_t i = from; i < to; ++i) mean += s[i];
    mean /= double(to - from);
    for (size_t i = from; i < to; ++i) squares += (s[i] - mean) * (s[i] - mean);
    return std::sqrt(squares / double(to - from));
}

// RMS of the difference of two renders of one side, after the first second, when the
// chips' power-on level has settled.
double difference(const Sides& a, const Sides& b, int side) {
    std::vector<int16_t> d;
    for (size_t i = size_t(kRate); i < std::min(a.frames(), b.frames()); ++i)
        d.push_back(int16_t(a.side[side][i] - b.side[side][i]));
    return rms(d, 0, d.size());
}

// The correlation of the tracker's level envelope with the C64's, window by window. The C64
// calls its player a little faster, so its windows are scaled to cover the same play calls.
double envelopeCorrelation(const Sides& tracker, const Sides& c64, int side) {
    const double scale = double(c64.frames()) / double(tracker.frames());
    std::vector<double> a, b;
    for (size_t from = 0; from + kEnvelopeWindow <= tracker.frames(); from += kEnvelopeWindow) {
        a.push_back(rms(tracker.side[side], from, from + kEnvelopeWindow));
        b.push_back(rms(c64.side[side], size_t(double(from) * scale), size_t(double(from + kEnvelopeWindow) * scale)));
    }
    const double n = double(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

class C64RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::create_directories(dir.file("config"));
        songPath = dir.file("song.sng");
    }

    CommandResult run(const std::vector<std::string>& arguments, const std::string& streams = "2>&1") {
        std::string command = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") +
                              "' XDG_STATE_HOME='" + dir.file("state") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) command += " '" + a + "'";
        return runCommand({"/bin/sh", "-c", command + " " + streams}, kTimeout);
    }

    // The song rendered into `name`, with the options; empty sides when it failed.
    Sides render(const std::string& song, const std::string& name, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--render", song, dir.file(name)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "") << "no warning, no progress line on a pipe";
        return readSides(dir.file(name));
    }

    void writeSong(void (*build)()) {
        build();
        writeWholeFile(songPath, export_song::fileBytes());
    }

    TempDir dir{"tessduo-c64render"};
    std::string songPath;
};

TEST_F(C64RenderCommand, DemoSongsPlayOnBothChipsAndFollowTheTrackersRender) {
    for (const char* name : {"night_ferry.sng", "clockwork_garden.sng"}) {
        SCOPED_TRACE(name);
        const Sides tracker = render(kExamples + name, "tracker.wav", {"--passes", "1"});
        const Sides c64 = render(kExamples + name, "c64.wav", {"--passes", "1", "--c64"});
        ASSERT_GT(tracker.frames(), size_t(10 * kRate));
        ASSERT_GT(c64.frames(), size_t(10 * kRate));
        EXPECT_EQ(c64.rate, kRate);
        for (int side = 0; side < 2; ++side) {
            EXPECT_GT(rms(c64.side[side], kRate, c64.frames()), 300.0) << "side " << side << " plays";
            const double correlation = envelopeCorrelation(tracker, c64, side);
            EXPECT_GT(correlation, kEnvelopeCorrelation) << "side " << side;
            std::printf("%s side %d: envelope correlation %.3f\n", name, side, correlation);
        }
    }
}

void buildFirstChipOnly() {
    export_song::build(false);
    // The second chip's three channels play patterns without notes.
    for (int c = 3; c < kChannels; ++c)
        for (int k = 0; k < export_song::kPatternsPerPass; ++k)
            clearPattern(song.patterns[c * export_song::kPatternsPerPass + k], export_song::kRows);
    recountSong();
}

TEST_F(C64RenderCommand, ASongOnTheFirstChipLeavesTheRightSilent) {
    writeSong(buildFirstChipOnly);
    const Sides c64 = render(songPath, "c64.wav", {"--seconds", "3", "--c64"});
    ASSERT_EQ(c64.frames(), size_t(3 * kRate));
    EXPECT_GT(rms(c64.side[0], kRate, c64.frames()), 300.0);
    // After the first second, when the chips' power-on level has settled.
    const std::vector<int16_t> right(c64.side[1].begin() + kRate, c64.side[1].end());
    EXPECT_EQ(right, std::vector<int16_t>(right.size(), 0));
}

TEST_F(C64RenderCommand, FilterCurveAndChipModelChangeAFilteredSong) {
    // Both chips of this song play through their filters.
    const std::string song = kExamples + "night_ferry.sng";
    const Sides middle = render(song, "middle.wav", {"--seconds", "6", "--c64", "--filter-curve", "0.5"});
    const Sides dark = render(song, "dark.wav", {"--seconds", "6", "--c64", "--filter-curve", "0.1"});
    const Sides bright = render(song, "bright.wav", {"--seconds", "6", "--c64", "--filter-curve", "0.9"});
    const Sides newChip = render(song, "8580.wav", {"--seconds", "6", "--c64", "/E1"});
    const Sides plain = render(song, "plain.wav", {"--seconds", "6", "--c64"});
    EXPECT_EQ(readWholeFile(dir.file("plain.wav")), readWholeFile(dir.file("middle.wav")))
        << "0.5 is the default, and a render is the same every time";
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const double level = rms(middle.side[side], kRate, middle.frames());
        EXPECT_GT(difference(dark, middle, side), 0.05 * level);
        EXPECT_GT(difference(bright, middle, side), 0.05 * level);
        EXPECT_GT(difference(newChip, middle, side), 0.05 * level);
    }
    const Sides newDark = render(song, "8580dark.wav", {"--seconds", "6", "--c64", "/E1", "--filter-curve", "0.1"});
    EXPECT_GT(difference(newDark, newChip, 0), 0.05 * rms(newChip.side[0], kRate, newChip.frames()))
        << "the curve is the 8580's when it plays";
}

TEST_F(C64RenderCommand, LengthIsTheTrackersPlayCallsAtTheC64sCallRate) {
    struct Case {
        const char* what;
        bool loops;   // the song loops; else it ends after one pass
        std::vector<std::string> options;
        int rate;
        int period;   // the tracker's sample frames per play call
        int cycles;   // the C64's processor cycles per play call
        double clock;
    } cases[] = {
        {"PAL", false, {}, 44100, 882, 312 * 63, kPalClock},
        {"NTSC", false, {"/N"}, 44100, 735, 17045 + 1, kNtscClock},
        {"PAL, two calls a frame", false, {"/S2"}, 44100, 441, 19655 / 2 + 1, kPalClock},
        {"NTSC, two calls a frame at 22050 Hz", false, {"/N", "/S2", "/M22050"}, 22050, 183, 17045 / 2 + 1, kNtscClock},
        {"two passes of a song that loops", true, {"--passes", "2"}, 44100, 882, 312 * 63, kPalClock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSong(c.loops ? [] { export_song::build(true); } : [] { export_song::build(false); });
        std::vector<std::string> options = c.options;
        const Sides tracker = render(songPath, "tracker.wav", options);
        options.push_back("--c64");
        const Sides c64 = render(songPath, "c64.wav", options);
        ASSERT_GT(tracker.frames(), size_t(c.loops ? 2 : 1) * export_song::kPassFrames / 2 * c.period);
        ASSERT_EQ(tracker.frames() % size_t(c.period), 0u) << "the tracker's render ends on a play call";
        const double calls = double(tracker.frames() / size_t(c.period));
        EXPECT_EQ(double(c64.frames()), std::round(calls * c.cycles / c.clock * c.rate));
        EXPECT_EQ(c64.rate, c.rate);
    }
    EXPECT_EQ(render(songPath, "c64.wav", {"--seconds", "2.5", "--c64"}).frames(), size_t(2.5 * kRate))
        << "seconds stay seconds";
}

TEST_F(C64RenderCommand, BadArgumentsFailWithAMessageAndNoFile) {
    writeSong([] { export_song::build(false); });
    // No subtune with entries in all six orderlists: nothing the packer can pack.
    export_song::build(false);
    for (int c = 0; c < kChannels; ++c) setOrderlistEntries(0, c, {}, 0);
    recountSong();
    writeWholeFile(dir.file("empty.sng"), export_song::fileBytes());
    writeWholeFile(dir.file("kept.wav"), Bytes{1, 2, 3});
    const Bytes songBytes = readWholeFile(songPath);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"curve missing", {"--render", "SONG", "OUT", "--c64", "--filter-curve"}, "--filter-curve needs a value"},
        {"curve not a number", {"--render", "SONG", "OUT", "--c64", "--filter-curve", "dark"},
         "bad value for --filter-curve: dark (a number from 0 to 1)"},
        {"curve with a tail", {"--render", "SONG", "OUT", "--c64", "--filter-curve", "0.5x"},
         "bad value for --filter-curve: 0.5x"},
        {"curve above 1", {"--render", "SONG", "OUT", "--c64", "--filter-curve", "1.01"},
         "bad value for --filter-curve: 1.01"},
        {"curve below 0", {"--render", "SONG", "OUT", "--c64", "--filter-curve", "-0.1"},
         "bad value for --filter-curve: -0.1"},
        {"curve not finite", {"--render", "SONG", "OUT", "--c64", "--filter-curve", "nan"},
         "bad value for --filter-curve: nan"},
        {"curve without --c64", {"--render", "SONG", "OUT", "--filter-curve", "0.5"},
         "--filter-curve belongs to --render --c64"},
        {"curve with --pack", {"--pack", "SONG", "x.sid", "--filter-curve", "0.5"},
         "--filter-curve belongs to --render --c64"},
        {"curve alone", {"--filter-curve", "0.5"}, "--filter-curve belongs to --render"},
        {"with stems", {"--render", "SONG", "OUT", "--c64", "--stems"}, "give only one of --c64 and --stems"},
        {"with --pack", {"--pack", "SONG", "x.sid", "--c64"}, "--c64 belongs to --render"},
        {"alone", {"--c64", "SONG"}, "--c64 belongs to --render"},
        {"unknown subtune", {"--render", "SONG", "OUT", "--c64", "--subtune", "3"}, "has no subtune 3"},
        {"a song the packer refuses", {"--render", "empty.sng", "OUT", "--c64"},
         "tessduo: NO SUBTUNE TO PACK - EACH HAS AN EMPTY ORDERLIST"},
        {"output is the song", {"--render", "SONG", "SONG", "--c64"}, "is the song file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments)
            arguments.push_back(a == "SONG" ? songPath : a == "OUT" ? dir.file("kept.wav") : a);
        const CommandResult result = run(arguments, "2>&1 >/dev/null");
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.what << ": " << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << c.what << ": " << result.output;
        EXPECT_EQ(readWholeFile(dir.file("kept.wav")), (Bytes{1, 2, 3})) << c.what << ": the old file stays";
        EXPECT_EQ(readWholeFile(songPath), songBytes) << c.what << ": the song stays";
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "empty.sng", "kept.wav", "song.sng"}))
        << "no file and no temporary file is left";
}

}  // namespace
