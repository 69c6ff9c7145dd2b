// SPDX-License-Identifier: GPL-2.0-or-later
// Sound the real tracker played, read back from SDL's disk audio file or a WAV: 16-bit stereo
// frames at 44100 Hz.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline constexpr size_t kCapturedRate = 44100;

inline std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whole stereo frames in the file so far; 0 while it does not exist.
inline size_t framesIn(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size / 4;
}

// The largest swing within any 10 ms of 16-bit stereo frames [first, last) on one side (0 left,
// 1 right), from the bytes at `data` on (44 past a WAV header, 0 for a raw capture).
inline int largestSwing(const std::vector<uint8_t>& bytes, size_t data, int side, size_t first, size_t last) {
    constexpr size_t kWindow = kCapturedRate / 100;
    const size_t frames = bytes.size() > data ? (bytes.size() - data) / 4 : 0;
    last = std::min(last, frames);
    int largest = 0;
    for (size_t start = first; start + kWindow <= last; start += kWindow) {
        int low = 32767, high = -32768;
        for (size_t f = start; f < start + kWindow; ++f) {
            const size_t at = data + 4 * f + 2 * size_t(side);
            const int v = int16_t(bytes[at] | bytes[at + 1] << 8);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        largest = std::max(largest, high - low);
    }
    return largest;
}
