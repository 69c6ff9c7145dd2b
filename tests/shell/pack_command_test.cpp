// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --pack as a real process against the packer dialog driven by keys in this process:
// the same song file, configuration and choices give the same bytes for every format and
// kind, the defaults come from the configuration, and the dialog's checks fail the command
// with the dialog's messages.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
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

constexpr int kTimeout = 120;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";

class PackCommand : public PackerDialogFixture {
protected:
    static void SetUpTestSuite() { openArchive(builtinArchive, builtinArchiveSize); }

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
        clearSong(kClearAll);
        ASSERT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
    }

    void writeConfiguration() {
        std::filesystem::create_directories(dir.file("config/tessduo"));
        ASSERT_EQ(saveSettings(dir.file("config/tessduo/tessduo.cfg").c_str()), 1);
    }

    // The dialog with these keys, its file selector answering `name`.
    Bytes dialogFile(const std::vector<SDL_Keycode>& codes, const std::string& name, const std::string& written) {
        const Settings kept = settings;
        freshScript();
        selectorAnswer = 1;
        selectorName = dir.file(name);
        keys(codes);
        runDialog();
        settings = kept;
        return readWholeFile(dir.file(written));
    }

    CommandResult command(const std::vector<std::string>& arguments) {
        std::string line = "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") +
                           "' XDG_STATE_HOME='" + dir.file("state") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) line += " '" + a + "'";
        return runCommand({"/bin/sh", "-c", line + " 2>&1"}, kTimeout);
    }

    TempDir dir{"tessduo-pack"};
    std::string songPath;
};

void buildLooping() { export_song::build(true, true); }

struct FormatCase {
    const char* name;
    SDL_Keycode step;   // from the configuration's PRG in the format menu; 0 for none
};
constexpr FormatCase kFormatCases[] = {{"sid", SDLK_DOWN}, {"prg", 0}, {"bin", SDLK_UP}};

TEST_F(PackCommand, EveryFormatAndKindGivesTheDialogsFile) {
    useSong(buildLooping);
    writeConfiguration();
    for (int kind = 0; kind < kPlayroutineKinds; ++kind) {
        for (const FormatCase& format : kFormatCases) {
            SCOPED_TRACE(std::string(format.name) + " kind " + std::to_string(kind));
            // Start $1100, first SID $D420, second SID $D600.
            std::vector<SDL_Keycode> codes;
            if (kind) codes.push_back(SDLK_UP);
            codes.insert(codes.end(), {SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_RIGHT, SDLK_RETURN});
            if (format.step) codes.push_back(format.step);
            codes.push_back(SDLK_RETURN);
            const std::string file = std::string("dialog.") + format.name;
            const Bytes expected = dialogFile(codes, "dialog", file);
            ASSERT_GT(expected.size(), 100u);

            const std::string out = std::string("command-") + std::to_string(kind) + ".out";
            const CommandResult result = command({"--pack", songPath, out, "--kind", std::to_string(kind),
                                                  "--format", format.name, "--start", "1100", "--sid1", "$D420",
                                                  "--sid2", "0xd600"});
            ASSERT_EQ(result.status, 0) << result.output;
            EXPECT_EQ(readWholeFile(dir.file(out)), expected);
        }
    }
}

TEST_F(PackCommand, DefaultsComeFromTheConfigurationAndTheExtension) {
    useSong(buildLooping);
    settings.playroutineKind = 1;
    settings.packFormat = kFormatSid;
    settings.packStartAddress = 0x2000;
    settings.sid2Address = 0xDE00;
    writeConfiguration();
    const std::vector<SDL_Keycode> accept(5, SDLK_RETURN);   // the five menus

    const Bytes sid = dialogFile(accept, "dialog", "dialog.sid");
    ASSERT_GT(sid.size(), 100u);
    ASSERT_EQ(command({"--pack", songPath, "plain"}).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("plain")), sid) << "no extension: the configuration's format";
    EXPECT_FALSE(fileExists(dir.file("plain.sid")));

    std::vector<SDL_Keycode> toBin = accept;
    toBin.insert(toBin.end() - 1, {SDLK_UP, SDLK_UP});   // SID to BIN in the format menu
    const Bytes bin = dialogFile(toBin, "dialog", "dialog.bin");
    ASSERT_EQ(command({"--pack", songPath, "tune.BIN"}).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("tune.BIN")), bin) << "the output's extension picks the format";
    EXPECT_NE(bin, sid);
}

void buildHugeWavetables() {
    export_song::build(false);
    for (int i = 1; i <= 20; ++i) {
        for (int k = 0; k < 15; ++k) song.wavetables[i].pairs[k] = {0x41, static_cast<uint8_t>(i * 15 + k)};
        song.wavetables[i].pairs[15] = {kWaveEndMark, 0};
    }
    song.patterns[0].rows[1] = {0x30, static_cast<uint8_t>(20 << kInfoInstrumentShift), 0};
    recountSong();
}

// Every subtune with an empty orderlist: nothing to pack.
void buildWithoutFullSubtune() {
    export_song::build(false);
    for (auto& subtune : song.orderlists) {
        subtune[3].bytes[0] = kOrderEndMark;
        subtune[3].bytes[1] = 0;
    }
    recountSong();
}

TEST_F(PackCommand, TheDialogsChecksFailWithItsMessages) {
    useSong(buildLooping);
    writeWholeFile(dir.file("kept.prg"), Bytes{7, 7});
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

    const CommandResult unwritable = command({"--pack", songPath, "missing/x.prg"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("cannot write missing/x.prg"), std::string::npos) << unwritable.output;

    const Bytes songBytes = readWholeFile(songPath);
    const CommandResult overSong = command({"--pack", songPath, songPath});
    EXPECT_EQ(overSong.status, 1);
    EXPECT_NE(overSong.output.find("is the song file"), std::string::npos) << overSong.output;
    EXPECT_EQ(readWholeFile(songPath), songBytes) << "the song stays";

    ASSERT_EQ(command({"--pack", songPath, "kept.prg"}).status, 0);
    ASSERT_GT(readWholeFile(dir.file("kept.prg")).size(), 1024u) << "more than the limit below";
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
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.prg", "song.sng"}));

    useSong(buildWithoutFullSubtune);
    const CommandResult empty = command({"--pack", songPath, "kept.prg"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.output.find(std::string("tessduo: ") + kNoSubtuneMessage), std::string::npos)
        << empty.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"kept.prg", "song.sng"}));
}

}  // namespace
