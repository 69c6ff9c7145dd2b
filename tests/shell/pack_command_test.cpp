// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --pack as a real process against the packer dialog driven by keys in this process:
// the same song file, configuration and choices give the same bytes for every format and
// kind, the defaults come from the configuration, the dialog's checks fail the command
// with the dialog's messages, its warnings go to standard error before the file is written,
// and two chips at one address are refused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "console/datafile.h"
#include "data/builtin_archive.h"
#include "dialog_fixture.h"
#include "export_song.h"
#include "packer/packed_file.h"
#include "packer/song_packer.h"
#include "player/play_control.h"
#include "shell/settings_file.h"
#include "song/settings.h"
#include "support/process.h"

namespace {

// Handed to runCommand for nearly every run. The named pipe test passes 30 instead, because there
// a hang is the failure it looks for.
constexpr int kTimeout = 120;
// The tests change into the temporary directory before they start this, so a relative build
// directory would be looked up there and not found.
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";

// The dialog works on the global song and settings of this process, while the command sees only
// files. A comparison is therefore fair only if useSong has written the song and
// writeConfiguration the settings that dialogFile will start from. Without writeConfiguration the
// command runs on its start values, and a change to settings after that call reaches the dialog
// alone.
class PackCommand : public PackerDialogFixture {
protected:
    static void SetUpTestSuite() { openArchive(builtinArchive, builtinArchiveSize); }

    // Settings are global, so each test begins from a new set instead of what the last one left.
    // The zero values are replaced before the two assignments, and boundPlayerSettings comes last
    // so that it works on the final values. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        PackerDialogFixture::SetUp();
        ASSERT_FALSE(dir.path.empty());
        songPath = dir.file("song.sng");
        settings = Settings{};
        replaceZeroSettings();
        settings.speedMultiplier = 2;   // shapes the relocated playroutine and the SID header
        settings.sidModel = 1;
        boundPlayerSettings();
    }

    // The song into its file and back, so the dialog packs what the command reads.
    void useSong(void (*build)()) {
        build();
        writeWholeFile(songPath, export_song::fileBytes());
        const Bytes bytes = readWholeFile(songPath);
        // Emptying the song between writing and loading makes sure that nothing from build
        // survives only in memory. Otherwise the dialog could pack something that is not in the
        // file, and the command could never match it.
        clearSong(kClearAll);
        ASSERT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
    }

    // The path has to agree with the XDG_CONFIG_HOME that commandLine sets. The file holds
    // settings as they are at the time of the call, so tests change them first and call this
    // afterwards.
    void writeConfiguration() {
        std::filesystem::create_directories(dir.file("config/tessduo"));
        ASSERT_EQ(saveSettings(dir.file("config/tessduo/tessduo.cfg").c_str()), 1);
    }

    // The dialog with these keys, its file selector answering `name`.
    Bytes dialogFile(const std::vector<SDL_Keycode>& codes, const std::string& name, const std::string& written) {
        // The caller's settings are put back after the run, so the choices made with these keys do
        // not become the starting point of the next dialog.
        const Settings kept = settings;
        freshScript();
        selectorAnswer = 1;
        selectorName = dir.file(name);
        keys(codes);
        runDialog();
        settings = kept;
        // The selector answers with a name that has no extension and the dialog adds one, so the
        // file to read has its own parameter: "dialog" is answered and "dialog.sid" is read.
        return readWholeFile(dir.file(written));
    }

    // The cd lets relative output names land in the temporary directory, and the two XDG variables
    // keep the user's own configuration and state out of the run. Arguments are wrapped in single
    // quotes without escaping, so none of them may contain one.
    std::string commandLine(const std::vector<std::string>& arguments) {
        std::string line = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") +
                           "' XDG_STATE_HOME='" + dir.file("state") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) line += " '" + a + "'";
        return line;
    }

    CommandResult command(const std::vector<std::string>& arguments) {
        // Standard error is joined to standard output, so a message can be searched for in output
        // whichever stream it went to. Tests that care about the stream use commandStreams.
        return runCommand({"/bin/sh", "-c", commandLine(arguments) + " 2>&1"}, kTimeout);
    }

    // The command with its two streams apart; the files that catch them are gone afterwards.
    struct Streams {
        int status;
        std::string out, err;
    };
    Streams commandStreams(const std::vector<std::string>& arguments) {
        const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        const CommandResult result =
            runCommand({"/bin/sh", "-c", commandLine(arguments) + " >'" + out + "' 2>'" + err + "'"}, kTimeout);
        // Both files have to be read before they are removed below.
        const Bytes outBytes = readWholeFile(out), errBytes = readWholeFile(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return {result.status, std::string(outBytes.begin(), outBytes.end()),
                std::string(errBytes.begin(), errBytes.end())};
    }

    // GoogleTest makes a new fixture object for each test, so no test sees the files of another.
    TempDir dir{"tessduo-pack"};
    std::string songPath;
};

// useSong takes a function without parameters, so the arguments of build are fixed here.
void buildLooping() { export_song::build(true, true); }

struct FormatCase {
    const char* name;
    SDL_Keycode step;   // from the configuration's PRG in the format menu; 0 for none
};
// The steps follow from a menu in the order BIN, PRG, SID: from PRG, Down reaches SID and Up
// reaches BIN. The name serves both as the value of --format and as the extension the dialog gives
// its file.
constexpr FormatCase kFormatCases[] = {{"sid", SDLK_DOWN}, {"prg", 0}, {"bin", SDLK_UP}};

TEST_F(PackCommand, EveryFormatAndKindGivesTheDialogsFile) {
    useSong(buildLooping);
    writeConfiguration();
    for (int kind = 0; kind < kPlayroutineKinds; ++kind) {
        for (const FormatCase& format : kFormatCases) {
            SCOPED_TRACE(std::string(format.name) + " kind " + std::to_string(kind));
            // Start $1100, first SID $D420, second SID $D600.
            std::vector<SDL_Keycode> codes;
            // One key is enough because there are two kinds and the configuration has kind 0. A
            // third kind would need more presses here.
            if (kind) codes.push_back(SDLK_UP);
            // The first Return takes the kind. Up then moves the start from $1000 to $1100, Up
            // moves the first chip from $D400 to $D420, and Right moves the second from $D500 to
            // $D600, each taken with Return. That leaves the format menu open for the step and the
            // last Return.
            codes.insert(codes.end(), {SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_RIGHT, SDLK_RETURN});
            if (format.step) codes.push_back(format.step);
            codes.push_back(SDLK_RETURN);
            const std::string file = std::string("dialog.") + format.name;
            const Bytes expected = dialogFile(codes, "dialog", file);
            // Without this, two empty results would compare as equal further down.
            ASSERT_GT(expected.size(), 100u);

            // The extension .out names no format, so the result depends on --format alone.
            const std::string out = std::string("command-") + std::to_string(kind) + ".out";
            // The three addresses are written in three ways, plain, with $ and with 0x, so all the
            // accepted notations are covered.
            const CommandResult result = command({"--pack", songPath, out, "--kind", std::to_string(kind),
                                                  "--format", format.name, "--start", "1100", "--sid1", "$D420",
                                                  "--sid2", "0xd600"});
            ASSERT_EQ(result.status, 0) << result.output;
            EXPECT_EQ(readWholeFile(dir.file(out)), expected);
        }
    }
}

// A three-channel song file is exported as the tracker loads it: converted as chanconv 3 6
// converts it, with a line that says so. (Rendered: it has no channels 4 to 6 to pack.)
TEST_F(PackCommand, AThreeChannelSongIsExportedAsItsSixChannelConversion) {
    useSong(buildLooping);
    const std::string chanconv = std::string(TESSDUO_BINARY_DIR) + "/chanconv";
    const std::string three = dir.file("three.sng"), six = dir.file("six.sng");
    // The six-channel song is cut down to three channels and that result widened again. six.sng is
    // thus what chanconv makes of three.sng, and both files carry the same three channels of
    // music.
    for (const auto& [from, to, channels] :
         {std::tuple{songPath, three, "6 3"}, std::tuple{three, six, "3 6"}}) {
        const CommandResult run = runCommand(
            {"/bin/sh", "-c", "'" + chanconv + "' '" + from + "' '" + to + "' " + channels + " >/dev/null"}, kTimeout);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    // This run is the control: a six-channel file must not bring the conversion line, so the line
    // in the next run comes from the three-channel file.
    const Streams converted = commandStreams({"--render", six, "six.wav", "--seconds", "2"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err.find("three-channel"), std::string::npos) << converted.err;
    const Streams rendered = commandStreams({"--render", three, "three.wav", "--seconds", "2"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_NE(rendered.err.find("tessduo: " + three + ": a three-channel song, converted to six channels\n"),
              std::string::npos)
        << rendered.err;
    const Bytes file = readWholeFile(dir.file("three.wav"));
    ASSERT_GT(file.size(), 44100u * 4) << "two seconds of sound";
    EXPECT_EQ(file, readWholeFile(dir.file("six.wav")));
}

TEST_F(PackCommand, DefaultsComeFromTheConfigurationAndTheExtension) {
    useSong(buildLooping);
    // These values differ from the start values, for example $2000 instead of $1000, so the files
    // can match only if the command has read the configuration.
    settings.playroutineKind = 1;
    settings.packFormat = kFormatSid;
    settings.packStartAddress = 0x2000;
    settings.sid2Address = 0xDE00;
    writeConfiguration();
    // The menus are the kind, the start, the first chip, the second chip and the format. Return on
    // each accepts what the configuration put there.
    const std::vector<SDL_Keycode> accept(5, SDLK_RETURN);   // the five menus

    const Bytes sid = dialogFile(accept, "dialog", "dialog.sid");
    ASSERT_GT(sid.size(), 100u);
    ASSERT_EQ(command({"--pack", songPath, "plain"}).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("plain")), sid) << "no extension: the configuration's format";
    // The name is used exactly as given. Unlike the dialog, the command adds no extension.
    EXPECT_FALSE(fileExists(dir.file("plain.sid")));

    std::vector<SDL_Keycode> toBin = accept;
    // Inserting before the last Return places the two keys after the fourth menu is accepted, when
    // the format menu is open.
    toBin.insert(toBin.end() - 1, {SDLK_UP, SDLK_UP});   // SID to BIN in the format menu
    const Bytes bin = dialogFile(toBin, "dialog", "dialog.bin");
    // The capitals check that the case of the extension does not matter.
    ASSERT_EQ(command({"--pack", songPath, "tune.BIN"}).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("tune.BIN")), bin) << "the output's extension picks the format";
    // If both sides ignored the format, the comparison above would still hold, but this one would
    // not.
    EXPECT_NE(bin, sid);
}

// A named pipe as the configuration file is skipped as an unreadable one is, instead of the
// command waiting in open() for a writer.
TEST_F(PackCommand, NamedPipeAsConfigurationGivesTheStartValues) {
    useSong(buildLooping);
    // No configuration exists yet, so this file shows what the start values give. The run with the
    // pipe has to produce the same bytes.
    ASSERT_EQ(command({"--pack", songPath, "plain.prg"}).status, 0);
    const Bytes plain = readWholeFile(dir.file("plain.prg"));
    ASSERT_GT(plain.size(), 100u);
    std::filesystem::create_directories(dir.file("config/tessduo"));
    const std::string pipe = dir.file("config/tessduo/tessduo.cfg");
    // Opening a pipe for reading blocks until something opens it for writing, and here nothing
    // does.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // With exec the program takes the place of the shell, so the process that runCommand started
    // is the one that might hang.
    const std::string line = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") + "' exec '" +
                             kProgram + "' --pack song.sng piped.prg 2>&1";
    const CommandResult result = runCommand({"/bin/sh", "-c", line}, 30);
    ASSERT_EQ(result.status, 0) << "-1: still waiting in open(); " << result.output;
    EXPECT_EQ(readWholeFile(dir.file("piped.prg")), plain);
    // The command must neither remove the pipe nor put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Twenty tables of 15 steps and an end mark make 320 pairs. The second value, i * 15 + k, runs
// from 15 to 314 and wraps at 256, so table 18 starts at 270 - 256 = 14. All twenty start with
// different values, so no two tables are equal.
void buildHugeWavetables() {
    export_song::build(false);
    for (int i = 1; i <= 20; ++i) {
        for (int k = 0; k < 15; ++k) song.wavetables[i].pairs[k] = {0x41, static_cast<uint8_t>(i * 15 + k)};
        song.wavetables[i].pairs[15] = {kWaveEndMark, 0};
    }
    // A pattern row names instrument 20, the number of the last table filled above. recountSong
    // follows because the song was changed directly.
    song.patterns[0].rows[1] = {0x30, static_cast<uint8_t>(20 << kInfoInstrumentShift), 0};
    recountSong();
}

// Every subtune with an empty orderlist: nothing to pack.
void buildWithoutFullSubtune() {
    export_song::build(false);
    // Only index 3, which is channel 4, gets an empty list. The test expects this to be enough for
    // a subtune not to count as full, so the other channels can keep theirs.
    for (auto& subtune : song.orderlists) {
        subtune[3].bytes[0] = kOrderEndMark;
        subtune[3].bytes[1] = 0;
    }
    recountSong();
}

TEST_F(PackCommand, TheDialogsChecksFailWithItsMessages) {
    useSong(buildLooping);
    // Two bytes that no packed song would consist of. Finding them unchanged after each failure
    // shows that the old output was not touched.
    writeWholeFile(dir.file("kept.prg"), Bytes{7, 7});
    // The first two cases reach the dialog's address checks and repeat its wording. The others are
    // turned down as arguments: $1080 is not the start of a page, and $D401 is not on the grid
    // that $D420 is on.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"start $0000", {"--start", "0000"}, "tessduo: $0000 Overlaps zeropage!\n"},
        {"start in the vectors", {"--start", "$FF00"}, "tessduo: $FF00 Goes past end of memory!\n"},
        {"not a page", {"--start", "1080"}, "bad value for --start: 1080"},
        {"SID address off the grid", {"--sid1", "D401"}, "bad value for --sid1: D401"},
        {"unknown kind", {"--kind", "2"}, "bad value for --kind: 2"},
        {"unknown format", {"--format", "wav"}, "bad value for --format: wav"},
        {"render option", {"--seconds", "2"}, "--seconds belongs to --render"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--pack", songPath, "kept.prg"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = command(arguments);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.what << ": " << result.output;
        EXPECT_EQ(readWholeFile(dir.file("kept.prg")), (Bytes{7, 7})) << c.what;
    }

    // The command does not create the missing directory, so the write itself fails.
    const CommandResult unwritable = command({"--pack", songPath, "missing/x.prg"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("cannot write missing/x.prg"), std::string::npos) << unwritable.output;

    const Bytes songBytes = readWholeFile(songPath);
    const CommandResult overSong = command({"--pack", songPath, songPath});
    EXPECT_EQ(overSong.status, 1);
    EXPECT_NE(overSong.output.find("is the song file"), std::string::npos) << overSong.output;
    EXPECT_EQ(readWholeFile(songPath), songBytes) << "the song stays";

    // This pack has to succeed and be large enough, or the size limit below would never be
    // reached. It also replaces the two marker bytes, which is why they are written again before
    // the limited run.
    ASSERT_EQ(command({"--pack", songPath, "kept.prg"}).status, 0);
    ASSERT_GT(readWholeFile(dir.file("kept.prg")).size(), 1024u) << "more than the limit below";
    // A shell counts ulimit -f in blocks of 512 or 1024 bytes, so a file over 1024 bytes exceeds
    // one block either way. Going over the limit raises SIGXFSZ, which ends a process by default,
    // so status 1 with a message means that the program dealt with the failed write itself.
    const std::string limited = "cd '" + dir.path + "' && ulimit -f 1 && XDG_CONFIG_HOME='" + dir.file("config") +
                                "' '" + kProgram + "' --pack song.sng kept.prg 2>&1";
    writeWholeFile(dir.file("kept.prg"), Bytes{7, 7});
    const CommandResult overLimit = runCommand({"/bin/sh", "-c", limited}, kTimeout);
    EXPECT_EQ(overLimit.status, 1) << "a file over the size limit fails, not kills";
    EXPECT_NE(overLimit.output.find("cannot write kept.prg"), std::string::npos) << overLimit.output;
    EXPECT_EQ(readWholeFile(dir.file("kept.prg")), (Bytes{7, 7}));

    useSong(buildHugeWavetables);
    const CommandResult result = command({"--pack", songPath, "kept.prg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(std::string("tessduo: ") + kWavetableTooLargeMessage), std::string::npos)
        << result.output;
    // The exact list shows that the failed run left no partial or temporary file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.prg", "song.sng"}));

    useSong(buildWithoutFullSubtune);
    const CommandResult empty = command({"--pack", songPath, "kept.prg"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.output.find(std::string("tessduo: ") + kNoSubtuneMessage), std::string::npos)
        << empty.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.prg", "song.sng"}));
}

// Two chips at one address lose channels 4 to 6 for certain: refused, whether the addresses
// come from the command line or the configuration, and the old file stays.
TEST_F(PackCommand, EqualSidAddressesAreRefused) {
    useSong(buildLooping);
    writeWholeFile(dir.file("kept.prg"), Bytes{7, 7});
    const struct {
        std::vector<std::string> arguments;
        const char* address;
    } cases[] = {
        {{"--sid1", "D500", "--sid2", "D500"}, "$D500"},
        {{"--sid1", "$DE00", "--sid2", "0xde00"}, "$DE00"},
        {{"--sid2", "D400"}, "$D400"},   // the first chip where the settings have it
    };
    // The expected address always has a $ and capitals, so the input 0xde00 must be reported as
    // $DE00. Comparing the whole of standard error also rules out any further line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<std::string> arguments = {"--pack", songPath, "kept.prg"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Streams result = commandStreams(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("tessduo: Both SIDs at ") + c.address +
                                  ": channels 4-6 overwrite channels 1-3 on one chip; give the chips different "
                                  "addresses (--sid1, --sid2)\n");
        EXPECT_EQ(readWholeFile(dir.file("kept.prg")), (Bytes{7, 7}));
    }

    // Now the clash comes from the configuration alone, with no address on the command line.
    settings.sid1Address = settings.sid2Address = 0xD500;
    writeConfiguration();
    const Streams configured = commandStreams({"--pack", songPath, "kept.prg"});
    EXPECT_EQ(configured.status, 1);
    EXPECT_NE(configured.err.find("Both SIDs at $D500"), std::string::npos) << configured.err;
    EXPECT_EQ(readWholeFile(dir.file("kept.prg")), (Bytes{7, 7}));
    // The command line overrides the configured $D500, and a distance of $20 is enough for the
    // same command to pass.
    EXPECT_EQ(command({"--pack", songPath, "kept.prg", "--sid2", "D520"}).status, 0) << "a chip apart";
}

// Addresses up to $FFFF give exactly four digits, so 0 becomes "0000". The buffer has room for
// that and the terminator.
std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// A screen row without the blanks after its text and the one before it.
std::string rowText(const std::string& row) {
    // last is an index, so taking that many characters from column 1 ends exactly on the last
    // visible one. For " $D400  " last is 5 and the result is "$D400". A blank row gives an empty
    // string.
    const size_t last = row.find_last_not_of(' ');
    return last == std::string::npos ? "" : row.substr(1, last);
}

// The other addresses that lose a chip are written as asked, with what will be heard said on
// standard error; the dialog with the same choices shows each chip's first line under its
// address and writes the same file.
TEST_F(PackCommand, AddressesThatLoseAChipAreSaidOnStandardErrorAsInTheDialog) {
    useSong(buildLooping);
    const struct {
        const char* what;
        int format, start, sid1, sid2;
        std::vector<std::string> warnings;   // each line begins with one, in this order
    } cases[] = {
        {"the defaults", kFormatSid, 0x1000, 0xD400, 0xD500, {}},
        {"a second chip the header cannot name", kFormatSid, 0x1000, 0xD500, 0xD400,
         {"2nd SID at $D400 cannot be named in a SID file: SID players play one chip only"}},
        {"the same in a PRG file", kFormatPrg, 0x1000, 0xD500, 0xD400, {}},
        {"a first chip SID players do not have", kFormatSid, 0x1000, 0xDE00, 0xD500,
         {"1st SID at $DE00: SID players have the 1st chip at $D400-$D7FF, channels 1-3 are not heard"}},
        {"no SID at $0000", kFormatPrg, 0x1000, 0x0000, 0xD500,
         {"1st SID at $0000: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 1-3 are lost"}},
        {"no SID at $FFE0", kFormatSid, 0x1000, 0xD400, 0xFFE0,
         {"2nd SID at $FFE0: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 4-6 are lost",
          "2nd SID at $FFE0 cannot be named in a SID file: SID players play one chip only"}},
        {"a chip over the routine", kFormatBin, 0x2000, 0x2000, 0xD500,
         {"1st SID at $2000 lies inside the music ($2000-$",
          "1st SID at $2000: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 1-3 are lost"}},
    };
    writeConfiguration();   // the multiplier and the chip model the dialog uses
    // Indexed by the format of a case, so the order must stay that of kFormatSid, kFormatPrg and
    // kFormatBin.
    const std::string extensions[] = {".sid", ".prg", ".bin"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = "out" + extensions[c.format];
        // Several cases write the same name. Without the removal, a command that wrote nothing
        // could be compared by way of an earlier case's file.
        std::filesystem::remove(dir.file(out));
        const Streams result = commandStreams({"--pack", songPath, out, "--format", extensions[c.format].substr(1),
                                               "--start", hex4(c.start), "--sid1", hex4(c.sid1), "--sid2",
                                               hex4(c.sid2)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        std::vector<std::string> lines;
        for (size_t at = 0; at < result.err.size();) {
            const size_t end = result.err.find('\n', at);
            // Every message has to end with a newline. Stopping here also matters for the loop,
            // since npos + 1 is 0 and would start it over.
            ASSERT_NE(end, std::string::npos) << result.err;
            lines.push_back(result.err.substr(at, end - at));
            at = end + 1;
        }
        // One line more than expected is allowed here and accounted for below. Fewer would make
        // the loop read past the end of lines.
        ASSERT_GE(lines.size(), c.warnings.size()) << result.err;
        for (size_t k = 0; k < c.warnings.size(); ++k)
            EXPECT_EQ(lines[k].rfind("tessduo: warning: " + c.warnings[k], 0), 0u) << lines[k];

        // The dialog gets the case's addresses as settings, so five Returns accept them all.
        // dialogFile restores only the values it was called with, which are those of the case, so
        // the original ones are kept here as well.
        const Settings kept = settings;
        settings.packFormat = c.format;
        settings.packStartAddress = c.start;
        settings.sid1Address = c.sid1;
        settings.sid2Address = c.sid2;
        // Calls from earlier cases would upset the count of one that is checked below.
        selectorCalls.clear();
        const Bytes fromDialog = dialogFile(std::vector<SDL_Keycode>(5, SDLK_RETURN), "dialog", "dialog" +
                                                                                           extensions[c.format]);
        settings = kept;
        EXPECT_EQ(readWholeFile(dir.file(out)), fromDialog) << "written as asked";
        ASSERT_EQ(selectorCalls.size(), 1u);
        // This is the screen as the file selector opened, with all five choices made and their
        // warnings in place.
        const ScreenRows& screen = selectorCalls[0].screen;
        // A chip's first line is the one under its address; a line beyond those expected can
        // only be the play call warning under the total (here the chip's writes land on the
        // routine's own entry jumps).
        std::string chipLines[2];
        // The dialog has room for one line under each address. At $FFE0 the second chip has two
        // warnings, and only the one saying that no C64 has a SID there is expected on the screen.
        for (const std::string& line : lines) {
            const std::string text = line.substr(std::string("tessduo: warning: ").size());
            for (int chip = 0; chip < 2; ++chip)
                if (chipLines[chip].empty() && text.rfind(chip ? "2nd SID" : "1st SID", 0) == 0)
                    chipLines[chip] = text;
        }
        EXPECT_EQ(rowText(screen[20]), chipLines[0]);
        EXPECT_EQ(rowText(screen[23]), chipLines[1]);
        const std::string cost = rowText(screen[14]);
        // The number of lines must be exact: those listed in the case, plus one if the row under
        // the total holds the play call warning. That one has to come last.
        EXPECT_EQ(lines.size(), c.warnings.size() + (cost.empty() ? 0 : 1)) << result.err;
        if (!cost.empty()) {
            EXPECT_EQ(lines.back(), "tessduo: warning: " + cost);
        }
    }
}

TEST_F(PackCommand, AMultiplierTheRoutineCannotKeepIsSaidAsTheDialogSaysIt) {
    useSong(buildLooping);
    // No configuration is written yet, so /s1 and /s32 are compared on the start values, with only
    // the multiplier different.
    const Streams one = commandStreams({"--pack", songPath, "x1.sid", "/s1"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");

    const Streams fast = commandStreams({"--pack", songPath, "x32.sid", "/s32"});
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(fast.out, "");
    EXPECT_EQ(fast.err.rfind("tessduo: warning: A play call takes up to ", 0), 0u) << fast.err;
    EXPECT_NE(fast.err.find(": x32 needs "), std::string::npos) << fast.err;
    EXPECT_NE(fast.err.find("% of a PAL frame and plays slower\n"), std::string::npos) << fast.err;
    EXPECT_GT(readWholeFile(dir.file("x32.sid")).size(), 100u);

    const Streams ntsc = commandStreams({"--pack", songPath, "ntsc.sid", "/s32", "/n"});
    EXPECT_NE(ntsc.err.find("% of an NTSC frame and plays slower\n"), std::string::npos) << ntsc.err;

    // The dialog with the same song and settings says the same on its row under the total.
    settings.speedMultiplier = 32;
    // From here the multiplier comes from the configuration, so the command below needs no /s32.
    writeConfiguration();
    const Bytes fromDialog = dialogFile(std::vector<SDL_Keycode>(5, SDLK_RETURN), "dialog", "dialog.prg");
    ASSERT_FALSE(selectorCalls.empty());
    std::string row = selectorCalls.back().screen[14];
    // Only the blanks at the end go. The one in column 0 stays and serves as the space after
    // "warning:" in the comparison.
    row.erase(row.find_last_not_of(' ') + 1);
    const Streams configured = commandStreams({"--pack", songPath, "command.prg"});
    EXPECT_EQ(configured.err, "tessduo: warning:" + row + "\n");
    EXPECT_EQ(readWholeFile(dir.file("command.prg")), fromDialog);
}

// What the musician will hear is said before the file is written, so also when it cannot be.
TEST_F(PackCommand, TheWarningsComeBeforeTheWrite) {
    useSong(buildLooping);
    // Three things are wrong at once: an address without a chip, a multiplier that is too high and
    // a directory that does not exist. Their positions in the one stream show the order in which
    // they were reported.
    const Streams result = commandStreams({"--pack", songPath, "missing/x.prg", "--sid1", "0000", "/s32"});
    EXPECT_EQ(result.status, 1);
    const size_t address = result.err.find("tessduo: warning: 1st SID at $0000");
    const size_t cost = result.err.find("tessduo: warning: A play call takes up to ");
    const size_t write = result.err.find("tessduo: cannot write missing/x.prg");
    // These checks have to come before the comparisons. npos is the largest size_t, so a missing
    // write message would otherwise count as coming last.
    ASSERT_NE(address, std::string::npos) << result.err;
    ASSERT_NE(cost, std::string::npos) << result.err;
    ASSERT_NE(write, std::string::npos) << result.err;
    EXPECT_LT(address, cost);
    EXPECT_LT(cost, write);
}

}  // namespace
