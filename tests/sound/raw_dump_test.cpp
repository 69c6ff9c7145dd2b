// SPDX-License-Identifier: GPL-2.0-or-later
// The raw dump "sidaudio.raw": its byte layout, and the whole path with SDL's disk driver,
// where the device's own thread plays a song and the dump must hold exactly the rendered
// samples that the device wrote out.
#include "sound/raw_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"
#include "support/temp_folder.h"
#include "test_song.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int16_t sampleAt(const std::vector<uint8_t>& bytes, size_t frame, int side) {
    const size_t at = frame * 4 + static_cast<size_t>(side) * 2;
    return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A fresh folder that becomes the current one for the test.
class InTempFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path.empty());
        folder_ = temp_.path;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        shutdownSound();
        fs::current_path(previous_);
    }
    TempDir temp_{"tessduo-dump"};
    fs::path folder_;   // temp_, removed after TearDown
    fs::path previous_;
};

using RawDump = InTempFolder;

TEST_F(RawDump, FramesAreLeftThenRightLittleEndian) {
    ASSERT_EQ(openRawDump("dump.raw"), 1);
    EXPECT_TRUE(rawDumpOpen());
    // Longer than one write block, so the blocks must join up in order.
    std::vector<int16_t> left(3000), right(3000);
    for (int i = 0; i < 3000; ++i) {
        left[static_cast<size_t>(i)] = static_cast<int16_t>(i * 7 - 10000);
        right[static_cast<size_t>(i)] = static_cast<int16_t>(-i * 11 + 300);
    }
    left[0] = -32768;
    right[0] = 32767;
    writeRawDump(left.data(), right.data(), 1000);
    writeRawDump(left.data() + 1000, right.data() + 1000, 2000);
    writeRawDump(left.data(), right.data(), 0);
    closeRawDump();
    EXPECT_FALSE(rawDumpOpen());

    const auto bytes = readFile("dump.raw");
    ASSERT_EQ(bytes.size(), 3000u * 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x7F);
    for (size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(sampleAt(bytes, i, 0), left[i]) << i;
        ASSERT_EQ(sampleAt(bytes, i, 1), right[i]) << i;
    }
    // Nothing is written once closed; a folder that does not exist gives no dump.
    writeRawDump(left.data(), right.data(), 10);
    EXPECT_EQ(fs::file_size("dump.raw"), 3000u * 4);
    EXPECT_EQ(openRawDump("no/such/folder/dump.raw"), 0);
    EXPECT_FALSE(rawDumpOpen());
}

TEST_F(RawDump, HoldsExactlyWhatThePlayingDeviceRendered) {
    // The disk driver writes every device buffer to a file, at the pace of real time.
    const fs::path played = folder_ / "played.raw";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);

    // Requested before sound starts, so the first player frame is the start frame and the
    // play time counts every player frame.
    sound_test::playSawtoothOn(0);
    constexpr int kBufferMs = 20;  // 882 frames asked, 512 granted
    ASSERT_EQ(initSound(kBufferMs, 44100, 1, 0, 0, 0, 0, 1, 0), 1) << SDL_GetError();
    ASSERT_TRUE(rawDumpOpen());
    const int bufferBytes = audioDevice.bufferBytes;
    ASSERT_EQ(bufferBytes, 512 * 4);

    // Let it play a little over a second.
    for (int waited = 0; waited < 30000; waited += 10) {
        {
            PlayerGuard guard;
            if (timeSeconds >= 1 && timeFrames >= 10) break;
        }
        SDL_Delay(10);
    }
    SDL_PauseAudioDevice(audioDevice.id, 1);
    long playerFrames = 0;
    {
        PlayerGuard guard;
        playerFrames = timeSeconds * 50L + timeFrames;
    }
    shutdownSound();

    const auto dump = readFile(kRawDumpFileName);
    const auto device = readFile(played);
    ASSERT_GT(dump.size(), 0u);
    EXPECT_EQ(dump.size() % 4, 0u);
    // Whole device buffers were rendered, one player frame at every 882nd frame of them; the
    // tick hook goes in just before the mix hook, so one buffer may have ticked unrendered.
    EXPECT_EQ(dump.size() % static_cast<size_t>(bufferBytes), 0u);
    const long renderedFrames = static_cast<long>(dump.size() / 4);
    const long ticksForRendered = (renderedFrames + 881) / 882;
    EXPECT_GE(playerFrames, ticksForRendered);
    EXPECT_LE(playerFrames, ticksForRendered + 1);

    // The device played silence until the hooks were in, then the dump byte for byte, then
    // silence while paused.
    ASSERT_GE(device.size(), dump.size());
    size_t start = 0;
    bool found = false;
    for (; start + dump.size() <= device.size(); start += static_cast<size_t>(bufferBytes)) {
        if (std::equal(dump.begin(), dump.end(), device.begin() + static_cast<long>(start))) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "the dump is not what the device played";
    for (size_t i = 0; i < start; ++i) ASSERT_EQ(device[i], 0) << i;
    for (size_t i = start + dump.size(); i < device.size(); ++i) ASSERT_EQ(device[i], 0) << i;

    // Channel 1 sounds on the left only.
    int lo[2] = {32767, 32767}, hi[2] = {-32768, -32768};
    for (size_t f = 4410; f < dump.size() / 4; ++f) {
        for (int s = 0; s < 2; ++s) {
            lo[s] = std::min<int>(lo[s], sampleAt(dump, f, s));
            hi[s] = std::max<int>(hi[s], sampleAt(dump, f, s));
        }
    }
    EXPECT_GT(hi[0] - lo[0], 10000);
    EXPECT_LE(hi[1] - lo[1], 8);
}

}  // namespace
