// SPDX-License-Identifier: GPL-2.0-or-later
// A real SID player plays the exported file: the demo song written as a SID file by the
// packer, rendered by sidplayfp into a WAV file, with signal on both stereo channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "packed_c64.h"
#include "corpus.h"
#include "packer/packed_file.h"
#include "song_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSeconds = 4;
constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;   // interleaved
};

// The format chunk and the data chunk of a RIFF WAVE file; false when either is missing.
bool readWav(const Bytes& file, Wav& wav) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = le32(file, at + 4);
        const size_t body = at + 8;
        if (body + size > file.size()) return false;
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16) {
            wav.channels = le16(file, body + 2);
            wav.rate = static_cast<int>(le32(file, body + 4));
            wav.bits = le16(file, body + 14);
            haveFormat = true;
        } else if (std::memcmp(&file[at], "data", 4) == 0 && haveFormat) {
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), &file[body], wav.samples.size() * 2);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

double channelRms(const Wav& wav, int channel) {
    double sum = 0, sumSquares = 0;
    size_t count = 0;
    for (size_t i = static_cast<size_t>(channel); i < wav.samples.size(); i += static_cast<size_t>(wav.channels)) {
        sum += wav.samples[i];
        sumSquares += double(wav.samples[i]) * wav.samples[i];
        ++count;
    }
    if (count == 0) return 0;
    const double mean = sum / double(count);
    return std::sqrt(sumSquares / double(count) - mean * mean);
}

TEST(SidPlayer, PlaysThePackedDemoSongInStereo) {
    applyPlaySettings({1, 2});
    const CorpusSong& demo = corpusSongs().back();
    buildCorpusSong(demo);
    std::unique_ptr<PackedSong> packed;
    std::string error;
    ASSERT_EQ(packForC64(packed, kDefaultPlacement, error), 1) << error;
    TempDir dir;
    const std::string sidFile = dir.file("demo.sid");
    const std::string wavFile = dir.file("demo.wav");
    const PackedFileInfo info{kFormatSid, kDefaultPlacement.start, 1, 0, 0, kDefaultPlacement.sid2};
    ASSERT_EQ(writePackedFile(sidFile.c_str(), *packed, info), 1);
    const Bytes header = readWholeFile(sidFile);
    ASSERT_GE(header.size(), 0x7Cu);
    EXPECT_EQ(header[5], 3) << "a version 3 header names the second chip";

    const CommandResult run =
        runCommand({kSidPlayer, "-q", "-t" + std::to_string(kSeconds), "-w" + wavFile, sidFile}, 120);
    ASSERT_EQ(run.status, 0) << run.output;
    Wav wav;
    ASSERT_TRUE(readWav(readWholeFile(wavFile), wav)) << "no WAV file from the player";
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_GT(wav.rate, 0);
    EXPECT_GE(wav.samples.size() / 2, static_cast<size_t>(wav.rate) * (kSeconds - 1)) << "a few seconds of sound";
    const double left = channelRms(wav, 0), right = channelRms(wav, 1);
    EXPECT_GT(left, 200.0) << "the first chip is heard on the left";
    EXPECT_GT(right, 200.0) << "the second chip is heard on the right";
    bool differ = false;
    for (size_t i = 0; i + 1 < wav.samples.size() && !differ; i += 2) differ = wav.samples[i] != wav.samples[i + 1];
    EXPECT_TRUE(differ) << "two chips, not one copied to both sides";
}

}  // namespace
