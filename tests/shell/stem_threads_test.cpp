// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --render --stems of a short song as a real process, for the ThreadSanitizer stage:
// the voice passes on their threads, the mix's two chip threads and the player beside them,
// to the song's end and on into the silence after it (where the mix's chips are held, which
// the chip threads leave to the player's thread). A report of the sanitizer ends the process
// with a message on standard error, so the test wants a silent success and whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_song.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 600;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";

int16_t sampleAt(const Bytes& file, size_t frame, int channels, int side) {
    const size_t at = 44 + (frame * size_t(channels) + size_t(side)) * 2;
    return static_cast<int16_t>(file[at] | file[at + 1] << 8);
}

TEST(StemThreads, StemsOfAShortSongRenderCleanlyOnAllTheirThreads) {
    TempDir dir{"tessduo-stem-threads"};
    std::filesystem::create_directories(dir.file("config"));
    export_song::build(false);
    const std::string song = dir.file("short.sng");
    writeWholeFile(song, export_song::fileBytes());
    const std::string environment = "XDG_CONFIG_HOME=" + dir.file("config");
    const struct {
        const char* what;
        std::vector<std::string> length;
    } cases[] = {
        {"to the song's end", {}},
        {"on after the end", {"--seconds", "8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.file("out.wav");
        std::vector<std::string> argv = {"/usr/bin/env", environment, kProgram, "--render", song, out, "--stems"};
        argv.insert(argv.end(), c.length.begin(), c.length.end());
        const CommandResult result = runCommand(argv, kTimeout);
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, "");

        const Bytes mix = readWholeFile(out);
        ASSERT_GT(mix.size(), 44u + 44100 * 4);
        const size_t frames = (mix.size() - 44) / 4;
        for (int chip = 0; chip < 2; ++chip) {
            const Bytes side = readWholeFile(dir.file("out-sid" + std::to_string(chip + 1) + ".wav"));
            ASSERT_EQ(side.size(), 44 + frames * 2) << "chip " << chip + 1;
            size_t differences = 0;
            for (size_t i = 0; i < frames; ++i) differences += sampleAt(side, i, 1, 0) != sampleAt(mix, i, 2, chip);
            EXPECT_EQ(differences, 0u) << "chip " << chip + 1 << "'s file is its channel of the mix";
        }
        for (int voice = 1; voice <= 6; ++voice) {
            const Bytes file = readWholeFile(dir.file("out-ch" + std::to_string(voice) + ".wav"));
            ASSERT_EQ(file.size(), 44 + frames * 2) << "voice " << voice;
            int16_t low = 0, high = 0;
            for (size_t i = 0; i < frames; ++i) {
                low = std::min(low, sampleAt(file, i, 1, 0));
                high = std::max(high, sampleAt(file, i, 1, 0));
            }
            EXPECT_GT(high - low, 1000) << "voice " << voice << " plays its notes";
        }
    }
}

}  // namespace
