// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --render as a real process: the WAV file holds exactly the samples the sound
// output of a live run writes to its raw dump, the three length rules end where the player
// says, and bad input fails with a message and no file. Also --help and --version.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export_song.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/settings_file.h"
#include "song/settings.h"
#include "sound/audio_device.h"
#include "sound/player_timing.h"
#include "sound/raw_dump.h"
#include "sound/sound_output.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 120;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct Wav {
    int channels = 0, rate = 0, bits = 0, format = 0;
    uint32_t riffSize = 0, dataSize = 0;
    Bytes data;
};

// The canonical 44-byte header of a PCM file and its data; false when it is not one.
bool readWav(const Bytes& file, Wav& wav) {
    if (file.size() < 44 || std::memcmp(&file[0], "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVEfmt ", 8) != 0 ||
        le32(file, 16) != 16 || std::memcmp(&file[36], "data", 4) != 0)
        return false;
    wav.format = le16(file, 20);
    wav.channels = le16(file, 22);
    wav.rate = static_cast<int>(le32(file, 24));
    wav.bits = le16(file, 34);
    wav.riffSize = le32(file, 4);
    wav.dataSize = le32(file, 40);
    wav.data.assign(file.begin() + 44, file.end());
    return le32(file, 28) == uint32_t(wav.rate) * 4 && le16(file, 32) == 4;
}

int16_t sampleAt(const Bytes& frames, size_t frame, int side) {
    const size_t at = frame * 4 + size_t(side) * 2;
    return static_cast<int16_t>(frames[at] | frames[at + 1] << 8);
}

double sideRms(const Bytes& frames, int side) {
    const size_t count = frames.size() / 4;
    double sum = 0, squares = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = sampleAt(frames, i, side);
        sum += v;
        squares += v * v;
    }
    if (count == 0) return 0;
    const double mean = sum / double(count);
    return std::sqrt(squares / double(count) - mean * mean);
}

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::create_directories(dir.file("config"));
        songPath = dir.file("song.sng");
    }

    void writeSong(bool loops, bool twoSubtunes = false) {
        export_song::build(loops, twoSubtunes);
        writeWholeFile(songPath, export_song::fileBytes());
    }

    // Runs tessduo with the configuration folder of the test; `streams` picks what is kept:
    // "2>&1" both, "2>/dev/null" standard output, "2>&1 >/dev/null" standard error.
    CommandResult run(const std::vector<std::string>& arguments, const std::string& streams = "2>&1") {
        std::string command = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") +
                              "' XDG_STATE_HOME='" + dir.file("state") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) command += " '" + a + "'";
        return runCommand({"/bin/sh", "-c", command + " " + streams}, kTimeout);
    }

    Wav render(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--render", songPath, dir.file("out.wav")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const CommandResult result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        Wav wav;
        EXPECT_TRUE(readWav(readWholeFile(dir.file("out.wav")), wav)) << "no WAV header";
        return wav;
    }

    TempDir dir{"tessduo-render"};
    std::string songPath;
};

// The player alone, from the loaded song file: the frame whose tick begins after the song
// ended (or after the passes), as the sample grid's tick number.
void loadSongFile(const std::string& path) {
    addClearListener(playerClearListener);
    const Bytes bytes = readWholeFile(path);
    PlayerGuard guard;
    clearChannelStates();
    clearSong(kClearAll);
    std::memset(filterPrograms, 0, sizeof filterPrograms);
    EXPECT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
}

int playerEndFrame(const std::string& path, int passes) {
    loadSongFile(path);
    PlayerGuard guard;
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrame();
    for (int frame = 1; frame < 100000; ++frame) {
        if (passes == 0 && playerState.load() != kPlayerPlaying) return frame;
        playFrame();
        if (passes > 0 && orderlistWraps[0] >= passes) return frame;
    }
    return -1;
}

// A recovery copy left by a tracker that ended: the exports neither ask about it nor write
// copies of their own; the folder stays as it was.
TEST_F(RenderCommand, ExportsLeaveTheRecoveryFolderAlone) {
    writeSong(false);
    const std::string folder = dir.file("state") + "/tessduo";
    std::filesystem::create_directories(folder);
    const Bytes copy = export_song::fileBytes();
    writeWholeFile(folder + "/4242-1.sng", copy);
    writeWholeFile(folder + "/4242-1.info", Bytes{'s', 'o', 'u', 'r', 'c', 'e', '=', '\n'});
    const std::vector<std::string> before = folderEntries(folder);
    const CommandResult rendered = run({"--render", songPath, dir.file("out.wav")}, "2>&1 </dev/null");
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    const CommandResult packed = run({"--pack", songPath, dir.file("out.prg")}, "2>&1 </dev/null");
    EXPECT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.wav")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.prg")));
    EXPECT_EQ(folderEntries(folder), before);
    EXPECT_EQ(readWholeFile(folder + "/4242-1.sng"), copy);
}

TEST_F(RenderCommand, HoldsTheSamplesOfALiveRunsRawDump) {
    constexpr int kRate = 48000, kSeconds = 3;
    writeSong(true);

    // The live run: the tracker's sound output on SDL's audio device with the raw dump on, the
    // song loaded from its file and a play request waiting for the first player frame.
    settings = Settings{};
    replaceZeroSettings();
    settings.mixRate = kRate;
    settings.sidModel = 1;
    settings.interpolation = 1;
    boundPlayerSettings();
    loadSongFile(songPath);
    startPlay(kRequestPlayFromStart, 0, 0);
    Bytes dump;
    {
        WorkingFolder here(dir.path);
        ASSERT_EQ(initSound(settings.bufferLengthMs, settings.mixRate, 1, 0, 0, settings.sidModel,
                            settings.ntscTiming, settings.speedMultiplier, settings.interpolation),
                  1)
            << SDL_GetError();
        ASSERT_EQ(audioDevice.sampleRate, kRate);
        ASSERT_EQ(audioDevice.bufferFrames, deviceBufferFrames(kRate, settings.bufferLengthMs))
            << "the device's buffers are those of the render";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat st {};
        while ((stat(kRawDumpFileName, &st) != 0 || st.st_size < (kSeconds + 1) * kRate * 4) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shutdownSound();
        dump = readWholeFile(kRawDumpFileName);
    }
    ASSERT_GE(dump.size(), size_t(kSeconds) * kRate * 4);

    const Wav wav = render({"--seconds", std::to_string(kSeconds), "/M48000", "/E1", "/I1"});
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, kRate);
    ASSERT_EQ(wav.data.size(), size_t(kSeconds) * kRate * 4);
    EXPECT_EQ(wav.dataSize, wav.data.size());
    EXPECT_EQ(wav.riffSize, wav.data.size() + 36);
    EXPECT_GT(sideRms(wav.data, 0), 300.0) << "the first chip on the left";
    EXPECT_GT(sideRms(wav.data, 1), 300.0) << "the second chip on the right";

    size_t firstDifference = wav.data.size();
    for (size_t i = 0; i < wav.data.size(); ++i)
        if (wav.data[i] != dump[i]) {
            firstDifference = i;
            break;
        }
    EXPECT_EQ(firstDifference, wav.data.size()) << "first different byte, frame " << firstDifference / 4;
}

TEST_F(RenderCommand, LengthRulesEndOnThePlayersFrames) {
    const int period = samplesPerPlayerFrame(44100);
    ASSERT_EQ(period, 882);

    writeSong(false);
    const int songEnd = playerEndFrame(songPath, 0);
    // Two patterns of 16 rows; the orderlist step that ends the song comes within the last row.
    EXPECT_GT(songEnd, export_song::kPassFrames - export_song::kFramesPerRow);
    EXPECT_LE(songEnd, export_song::kPassFrames);
    EXPECT_EQ(render({}).data.size(), size_t(songEnd) * period * 4) << "until the song ends by itself";
    EXPECT_EQ(render({"--passes", "3"}).data.size(), size_t(songEnd) * period * 4)
        << "a song that ends before its passes ends there";

    writeSong(true);
    EXPECT_EQ(render({"--seconds", "1.5"}).data.size(), size_t(66150) * 4);
    const int one = playerEndFrame(songPath, 1), two = playerEndFrame(songPath, 2);
    EXPECT_EQ(two - one, export_song::kPassFrames) << "one pass of the looping song";
    EXPECT_EQ(render({"--passes", "1"}).data.size(), size_t(one) * period * 4);
    EXPECT_EQ(render({"--passes", "2"}).data.size(), size_t(two) * period * 4);
}

TEST_F(RenderCommand, LoopingSongStopsAtTheTimeLimits) {
    writeSong(true);
    const Wav wav = render({"/M11025"});
    EXPECT_EQ(wav.rate, 11025);
    EXPECT_EQ(wav.data.size(), size_t(600) * 11025 * 4);

    // 1000 passes of 3.84 seconds would be more than the hour a render may last: the file
    // holds the hour, and the command says that it is short.
    const CommandResult result = run({"--render", songPath, dir.file("out.wav"), "--passes", "1000", "/M11025"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "tessduo: the render stopped at the limit of 3600 seconds, before its 1000 passes\n");
    EXPECT_EQ(readWholeFile(dir.file("out.wav")).size(), size_t(3600) * 11025 * 4 + 44);
}

// The export test song whose orderlists all loop, except channel 4's, which ends the song.
void buildLoopingButOneEnds() {
    export_song::build(true);
    setOrderlistEntries(0, 3, {6, 7}, 2);
    recountSong();
}

// Every channel plays its first pattern twenty times at 127 frames a row, then the song ends:
// more than 13 minutes.
void buildLongEndingSong() {
    export_song::build(false);
    song.patterns[0].rows[0].info |= 7;   // tempo 7F for all channels
    song.patterns[0].rows[0].data = 0x7F;
    for (int c = 0; c < kChannels; ++c) {
        const auto first = static_cast<uint8_t>(c * export_song::kPatternsPerPass);
        setOrderlistEntries(0, c, Bytes(20, first), 20);
    }
    recountSong();
}

void buildLooping() { export_song::build(true); }
void buildEnding() { export_song::build(false); }

// A render without a length says before it starts that a looping song runs to the limit,
// and after it when a song that ends did not end within it; every other render is silent.
TEST_F(RenderCommand, SaysWhenTheTimeLimitEndsTheRender) {
    const std::string loops = "tessduo: the song loops; rendering up to the 10-minute limit (10:00, 26 MB); use "
                              "--passes N or --seconds S for a shorter file\n";
    const struct {
        const char* what;
        void (*build)();
        std::vector<std::string> options;
        std::string message;
        size_t seconds;   // of the file, 0 for shorter than the limit
    } cases[] = {
        {"looping, no length", buildLooping, {}, loops, 600},
        {"looping, in passes", buildLooping, {"--passes", "2"}, "", 0},
        {"looping, in seconds", buildLooping, {"--seconds", "2"}, "", 0},
        {"ending", buildEnding, {}, "", 0},
        {"one channel ends", buildLoopingButOneEnds, {}, "", 0},
        {"ending after the limit", buildLongEndingSong, {},
         "tessduo: the song did not end within the 10-minute limit; the file holds its first 10:00\n", 600},
    };
    for (const auto& c : cases) {
        c.build();
        writeWholeFile(songPath, export_song::fileBytes());
        std::vector<std::string> arguments = {"--render", songPath, dir.file("out.wav"), "/M11025"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = run(arguments, "2>&1 >/dev/null");
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.output, c.message) << c.what;
        const size_t size = readWholeFile(dir.file("out.wav")).size();
        if (c.seconds) EXPECT_EQ(size, c.seconds * 11025 * 4 + 44) << c.what;
        else EXPECT_LT(size, size_t(60) * 11025 * 4) << c.what;
    }
    // The size follows the mixing rate: 22050 Hz holds twice as much.
    buildLooping();
    writeWholeFile(songPath, export_song::fileBytes());
    const CommandResult result = run({"--render", songPath, dir.file("out.wav"), "/M22050"}, "2>&1 >/dev/null");
    EXPECT_EQ(result.output, "tessduo: the song loops; rendering up to the 10-minute limit (10:00, 53 MB); use "
                             "--passes N or --seconds S for a shorter file\n");
}

TEST_F(RenderCommand, SubtuneOptionPlaysThatSubtune) {
    writeSong(false, true);
    const Bytes first = render({"--seconds", "1"}).data;
    const Bytes second = render({"--seconds", "1", "--subtune", "1"}).data;
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_GT(sideRms(second, 1), 300.0);
}

// A named pipe as the configuration file is skipped as an unreadable one is, instead of the
// render waiting in open() for a writer: the file is the one rendered with the start values.
TEST_F(RenderCommand, NamedPipeAsConfigurationGivesTheStartValues) {
    writeSong(false);
    const Bytes plain = render({"--seconds", "1"}).data;
    ASSERT_FALSE(plain.empty());
    std::filesystem::remove(dir.file("out.wav"));
    std::filesystem::create_directories(dir.file("config/tessduo"));
    const std::string pipe = dir.file("config/tessduo/tessduo.cfg");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string command = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") + "' exec '" +
                                kProgram + "' --render song.sng out.wav --seconds 1 2>&1";
    const CommandResult result = runCommand({"/bin/sh", "-c", command}, 30);
    ASSERT_EQ(result.status, 0) << "-1: still waiting in open(); " << result.output;
    EXPECT_EQ(result.output, "");
    Wav wav;
    ASSERT_TRUE(readWav(readWholeFile(dir.file("out.wav")), wav));
    EXPECT_EQ(wav.data, plain);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

struct BadCase {
    const char* what;
    std::vector<std::string> arguments;   // "SONG" and "OUT" stand for the test's files
    const char* message;                  // part of what standard error says
};

TEST_F(RenderCommand, BadInputFailsWithAMessageAndNoFile) {
    writeSong(false);
    writeWholeFile(dir.file("notes.txt"), Bytes{'h', 'e', 'l', 'l', 'o'});
    writeWholeFile(dir.file("kept.wav"), Bytes{1, 2, 3});
    std::filesystem::create_directories(dir.file("folder"));
    const Bytes songBytes = readWholeFile(songPath);
    // Cut inside the pattern records: the header and the orderlists are there.
    writeWholeFile(dir.file("short.sng"), Bytes(songBytes.begin(), songBytes.begin() + songBytes.size() / 2));
    std::filesystem::create_symlink("song.sng", dir.file("song.wav"));
    const BadCase cases[] = {
        {"missing song", {"--render", "missing.sng", "OUT"}, "cannot read"},
        {"wrong magic", {"--render", "notes.txt", "OUT"}, "not a song file"},
        {"truncated song", {"--render", "short.sng", "OUT"}, "short.sng is damaged"},
        {"output is the song", {"--render", "SONG", "SONG"}, "is the song file"},
        {"output links to the song", {"--render", "SONG", "song.wav"}, "song.wav is the song file"},
        {"unknown subtune", {"--render", "SONG", "OUT", "--subtune", "1"}, "no subtune 1"},
        {"subtune out of range", {"--render", "SONG", "OUT", "--subtune", "32"}, "bad value for --subtune"},
        {"output in a missing folder", {"--render", "SONG", "nowhere/out.wav"}, "cannot write"},
        {"output is a folder", {"--render", "SONG", "folder"}, "cannot write"},
        {"no length", {"--render", "SONG", "OUT", "--seconds", "0"}, "bad value for --seconds"},
        {"bad passes", {"--render", "SONG", "OUT", "--passes", "x"}, "bad value for --passes"},
        {"two lengths", {"--render", "SONG", "OUT", "--seconds", "2", "--passes", "1"}, "only one of"},
        {"unknown option", {"--render", "SONG", "OUT", "--loud"}, "unknown option --loud"},
        {"pack option", {"--render", "SONG", "OUT", "--kind", "1"}, "belongs to --pack"},
        {"no output", {"--render", "SONG"}, "needs a song and an output file"},
        {"value missing", {"--render", "SONG", "OUT", "--seconds"}, "needs a value"},
        {"both exports", {"--render", "SONG", "OUT", "--pack", "SONG", "x.prg"}, "one of --render, --pack, --cycles and --verify"},
        {"stray argument", {"--render", "SONG", "OUT", "extra"}, "unexpected argument"},
    };
    for (const BadCase& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments)
            arguments.push_back(a == "SONG" ? songPath : a == "OUT" ? dir.file("kept.wav") : a);
        const CommandResult result = run(arguments, "2>&1 >/dev/null");
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.what << ": " << result.output;
        EXPECT_EQ(readWholeFile(dir.file("kept.wav")), (Bytes{1, 2, 3})) << c.what << ": the old file stays";
        EXPECT_EQ(readWholeFile(songPath), songBytes) << c.what << ": the song stays";
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "folder", "kept.wav", "notes.txt", "short.sng",
                                                       "song.sng", "song.wav"}))
        << "no temporary file is left";
}

// The exports check their slash options where a normal start bounds or ignores them: a bad
// one ends --render and --pack alike with one line on standard error and no file.
TEST_F(RenderCommand, BadSlashOptionsEndTheExports) {
    writeSong(false);
    writeWholeFile(dir.file("kept.wav"), Bytes{1, 2, 3});
    const std::string exportsTake = " (the exports take /A /B /E /I /M /N /P /R /S)";
    const struct {
        const char* option;
        std::string message;   // all of standard error
    } cases[] = {
        {"/Q", "unknown option /Q" + exportsTake},
        {"-z5", "unknown option -z5" + exportsTake},
        {"/W", "/W does not apply to the exports" + exportsTake},
        {"/K1", "/K1 does not apply to the exports" + exportsTake},
        {"/H1", "/H1 does not apply to the exports" + exportsTake},
        {"/D1", "/D1 does not apply to the exports" + exportsTake},
        {"/O1", "/O1 does not apply to the exports" + exportsTake},
        {"/Jkeys", "/Jkeys does not apply to the exports" + exportsTake},
        {"/M", "/M needs a value: the mixing rate is 11025 to 48000 Hz"},
        {"/M0", "bad value in /M0: the mixing rate is 11025 to 48000 Hz"},
        {"/Mabc", "bad value in /Mabc: the mixing rate is 11025 to 48000 Hz"},
        {"/M11024", "bad value in /M11024: the mixing rate is 11025 to 48000 Hz"},
        {"-m48001", "bad value in -m48001: the mixing rate is 11025 to 48000 Hz"},
        {"/M44100x", "bad value in /M44100x: the mixing rate is 11025 to 48000 Hz"},
        {"/M 44100", "bad value in /M 44100: the mixing rate is 11025 to 48000 Hz"},
        {"/M-44100", "bad value in /M-44100: the mixing rate is 11025 to 48000 Hz"},
        {"/M99999999999", "bad value in /M99999999999: the mixing rate is 11025 to 48000 Hz"},
        {"/B19", "bad value in /B19: the sound buffer is 20 to 2000 milliseconds"},
        {"/B2001", "bad value in /B2001: the sound buffer is 20 to 2000 milliseconds"},
        {"/A10000", "bad value in /A10000: the hard-restart envelope is 0 to FFFF in hex"},
        {"/A0fg0", "bad value in /A0fg0: the hard-restart envelope is 0 to FFFF in hex"},
        {"/A", "/A needs a value: the hard-restart envelope is 0 to FFFF in hex"},
        {"/E2", "bad value in /E2: the SID model is 0 (6581) or 1 (8580)"},
        {"/I7", "bad value in /I7: the interpolation is 0 (off) or 1 (on)"},
        {"/R0", "bad value in /R0: the hard-restart length is 1 or 2 frames"},
        {"/R3", "bad value in /R3: the hard-restart length is 1 or 2 frames"},
        {"/S0", "bad value in /S0: the speed multiplier is 1 to 32"},
        {"/S33", "bad value in /S33: the speed multiplier is 1 to 32"},
        {"/Nx", "/Nx: /N takes no value"},
        {"-p1", "-p1: -p takes no value"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"--render", songPath, dir.file("kept.wav"), "--seconds", "1", c.option},
              std::vector<std::string>{c.option, "--pack", songPath, dir.file("kept.wav")}}) {
            const CommandResult result = run(command, "2>&1 >/dev/null");
            EXPECT_EQ(result.status, 1) << command[0] << " " << c.option;
            EXPECT_EQ(result.output, "tessduo: " + c.message + "\n") << command[0] << " " << c.option;
        }
    }
    EXPECT_EQ(readWholeFile(dir.file("kept.wav")), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "kept.wav", "song.sng"}));

    // Each value at the ends of its range is taken, in either case and with either sign.
    for (const char* option : {"/M11025", "-m48000", "/B20", "/b2000", "/A0", "/AFFFF", "/a0x0f00", "/E0", "/E1",
                               "/I0", "/I1", "/R1", "/R2", "/S1", "/S32", "/N", "-p"}) {
        const CommandResult result = run({"--render", songPath, dir.file("out.wav"), "--seconds", "0.1", option});
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_EQ(result.output, "") << option;
    }
}

// Everything the process writes to a terminal, until it ends; its exit status in status.
std::string runOnTerminal(const std::vector<std::string>& argv, const Environment& environment,
                          const std::string& cwd, int& status) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
    const pid_t pid = startProcess(argv, environment, cwd, slave);
    close(slave);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(master);
    status = waitForExit(pid, kTimeout);
    return text;
}

TEST_F(RenderCommand, ProgressLineOnlyOnATerminal) {
    writeSong(true);
    const Environment environment = environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}});
    int status = -1;
    const std::string shown = runOnTerminal({kProgram, "--render", songPath, dir.file("out.wav"), "--seconds", "20"},
                                            environment, dir.path, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("\rRendering   0%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rRendering 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("x realtime"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');

    const CommandResult piped = run({"--render", songPath, dir.file("out.wav"), "--seconds", "20"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, "") << "nothing on a pipe";

    // The looping song without a length plays to the ten-minute limit: after its first pass,
    // the line counts towards that limit instead of starting each pass again.
    const std::string looping =
        runOnTerminal({kProgram, "--render", songPath, dir.file("out.wav"), "/M11025"}, environment, dir.path, status);
    EXPECT_EQ(status, 0) << looping;
    std::vector<int> percents;
    for (size_t at = 0; (at = looping.find("\rRendering ", at)) != std::string::npos; ++at)
        percents.push_back(std::atoi(looping.c_str() + at + 11));
    ASSERT_GT(percents.size(), 100u) << looping;
    EXPECT_EQ(percents.back(), 100);
    int drops = 0;
    for (size_t i = 1; i < percents.size(); ++i) drops += percents[i] < percents[i - 1];
    EXPECT_LE(drops, 1) << "once, where the song turns out to loop";
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1) << "100% only at the end";
}

// The render on the emulated C64 shows the same line, from 0 to 100 %.
TEST_F(RenderCommand, C64RenderShowsTheSameProgressLine) {
    writeSong(true);
    const Environment environment = environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}});
    int status = -1;
    const std::string shown = runOnTerminal(
        {kProgram, "--render", songPath, dir.file("out.wav"), "--seconds", "20", "--c64"}, environment, dir.path, status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("\rRendering   0%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rRendering 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("x realtime"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
    std::vector<int> percents;
    for (size_t at = 0; (at = shown.find("\rRendering ", at)) != std::string::npos; ++at)
        percents.push_back(std::atoi(shown.c_str() + at + 11));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << shown;

    const CommandResult piped = run({"--render", songPath, dir.file("out.wav"), "--seconds", "2", "--c64"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, "") << "nothing on a pipe";
}

// A render on the emulated C64 of a looping song (about 40 s) stopped by Ctrl-C.
TEST_F(RenderCommand, InterruptedC64RenderKeepsTheOldFile) {
    writeSong(true);
    const std::string out = dir.file("kept.wav");
    writeWholeFile(out, Bytes{1, 2, 3});
    const std::string log = dir.file("log");
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(logFd, 0);
    std::signal(SIGINT, SIG_DFL);
    const pid_t pid = startProcess({kProgram, "--render", songPath, out, "--c64"},
                                   environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}}), dir.path, logFd);
    close(logFd);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitForSignalHandler(pid, SIGINT, kTimeout), 1);
    kill(pid, SIGINT);
    EXPECT_EQ(waitForExit(pid, kTimeout), 1);
    const Bytes message = readWholeFile(log);
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "tessduo: the song loops; rendering up to the 10-minute limit (10:00, 106 MB); use --passes N or "
              "--seconds S for a shorter file\ntessduo: interrupted, " + out + " not written\n");
    EXPECT_EQ(readWholeFile(out), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "kept.wav", "log", "song.sng"}));
}

TEST_F(RenderCommand, InterruptedRenderKeepsTheOldFile) {
    writeSong(true);
    const std::string out = dir.file("kept.wav");
    writeWholeFile(out, Bytes{1, 2, 3});
    const std::string log = dir.file("log");
    // Ctrl-C, a kill, and the terminal of the render closing.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(logFd, 0);
        // SDL, started by another test in this process, catches SIGINT and SIGTERM; a child
        // would show that handler between fork and exec, and the wait below would take it for
        // the render's.
        std::signal(signal, SIG_DFL);
        // Ten minutes with interpolation: far longer than the signal takes to arrive.
        const pid_t pid = startProcess({kProgram, "--render", songPath, out, "/I1", "/M48000"},
                                       environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}}), dir.path, logFd);
        close(logFd);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitForSignalHandler(pid, signal, kTimeout), 1);
        kill(pid, signal);
        EXPECT_EQ(waitForExit(pid, kTimeout), 1);
        const Bytes message = readWholeFile(log);
        EXPECT_EQ(std::string(message.begin(), message.end()),
                  "tessduo: the song loops; rendering up to the 10-minute limit (10:00, 115 MB); use --passes N or "
                  "--seconds S for a shorter file\ntessduo: interrupted, " + out + " not written\n");
        EXPECT_EQ(readWholeFile(out), (Bytes{1, 2, 3}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "kept.wav", "log", "song.sng"}));
    }
}

// The hidden temporary file of a render in `folder` once it holds more than the header, so
// the render is under way; empty when none shows within the timeout.
std::string temporaryFileOnceWritten(const std::string& folder, const std::vector<std::string>& ignore) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : folderEntries(folder)) {
            if (name.rfind(".tessduo-", 0) != 0 || std::find(ignore.begin(), ignore.end(), name) != ignore.end())
                continue;
            struct stat info {};
            if (stat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 4096) return name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// Ends a render the test started, should the test stop before it does.
struct RenderProcess {
    pid_t pid = -1;
    ~RenderProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitForExit(pid, kTimeout);
        }
    }
    // Killed with SIGKILL and reaped; the exit status as waitForExit gives it.
    int kill9() {
        kill(pid, SIGKILL);
        const int status = waitForExit(pid, kTimeout);
        pid = -1;
        return status;
    }
};

// SIGKILL leaves the render no chance to remove its temporary file. The next file written
// into that folder removes it, but not the temporary file of a render still running there.
TEST_F(RenderCommand, LeftoverOfAKilledRenderGoesWithTheNextWrite) {
    writeSong(true);
    const std::string folder = dir.file("renders");
    std::filesystem::create_directories(folder);
    const Environment environment = environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}});
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);
    // Ten minutes with interpolation: far longer than the test takes.
    std::vector<std::string> argv = {kProgram, "--render", songPath, folder + "/killed.wav", "/I1", "/M48000"};
    RenderProcess killed{startProcess(argv, environment, dir.path, quiet)};
    ASSERT_GT(killed.pid, 0);
    const std::string leftover = temporaryFileOnceWritten(folder, {});
    ASSERT_FALSE(leftover.empty());
    EXPECT_NE(leftover.find("-" + std::to_string(killed.pid) + "-"), std::string::npos) << leftover;
    EXPECT_EQ(killed.kill9(), 128 + SIGKILL);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{leftover}) << "left behind by the kill";

    argv[3] = folder + "/running.wav";
    RenderProcess running{startProcess(argv, environment, dir.path, quiet)};
    close(quiet);
    ASSERT_GT(running.pid, 0);
    const std::string live = temporaryFileOnceWritten(folder, {leftover});
    ASSERT_FALSE(live.empty());

    const CommandResult next = run({"--render", songPath, folder + "/next.wav", "--seconds", "1"});
    EXPECT_EQ(next.status, 0) << next.output;
    std::vector<std::string> expected = {live, "next.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder), expected);

    EXPECT_EQ(running.kill9(), 128 + SIGKILL);
    EXPECT_EQ(run({"--pack", songPath, folder + "/next.prg"}).status, 0) << "a pack clears up too";
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"next.prg", "next.wav"}));
}

TEST_F(RenderCommand, AFileSizeLimitFailsTheRenderAndLeavesNoFile) {
    writeSong(true);
    // 64 KiB: the header and a few buffers, far less than ten seconds.
    const std::string command = "cd '" + dir.path + "' && ulimit -f 64 && XDG_CONFIG_HOME='" + dir.file("config") +
                                "' '" + kProgram + "' --render song.sng out.wav --seconds 10 2>&1";
    const CommandResult result = runCommand({"/bin/sh", "-c", command}, kTimeout);
    EXPECT_EQ(result.status, 1) << "not killed by the limit's signal";
    EXPECT_EQ(result.output, "tessduo: cannot write out.wav: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "song.sng"}));
}

TEST_F(RenderCommand, HelpAndVersionGoToStandardOutput) {
    const CommandResult help = run({"--help"}, "2>/dev/null");
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--render SONG OUT.wav [--subtune N] [--seconds S | --passes N]",
                             "--pack SONG OUT [--kind N] [--format sid|prg|bin] [--start HEX]",
                             "[--sid1 HEX] [--sid2 HEX]", "/Axx", "/Bxx", "/Exx", "/Ixx", "/Mxx", "/Rxx",
                             "/Sxx", "/N ", "/P ", "/W ", "/Hxx", "/Dxx", "/Lxx", "/Jxx", "--version"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    const CommandResult version = run({"--version"}, "2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "tessduo " TESSDUO_VERSION "\n");

    // A text that does not arrive is no success: a full disk, a closed standard output.
    for (const char* option : {"--help", "--version"}) {
        for (const char* streams : {"2>&1 >/dev/full", "2>&1 >&-"}) {
            const CommandResult lost = run({option}, streams);
            EXPECT_EQ(lost.status, 1) << option << " " << streams;
            EXPECT_NE(lost.output.find("tessduo: cannot write the standard output"), std::string::npos)
                << option << " " << streams << ": " << lost.output;
        }
    }
}

// The printed option lines name the raw dump's real file and close every parenthesis.
TEST_F(RenderCommand, HelpNamesTheRawDumpFileAndClosesItsParentheses) {
    const CommandResult help = run({"--help"}, "2>/dev/null");
    ASSERT_EQ(help.status, 0);
    const std::string text = "\n" + help.output;
    EXPECT_NE(text.find("\n/W   Write sound output to a file " + std::string(kRawDumpFileName) + "\n"),
              std::string::npos)
        << help.output;
    EXPECT_NE(text.find("\n/Hxx Use HardSID (0 = off, 1 = HardSID ID0)\n"), std::string::npos) << help.output;
    size_t start = 0;
    for (size_t end; (end = help.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = help.output.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), '('), std::count(line.begin(), line.end(), ')')) << line;
    }
}

}  // namespace
