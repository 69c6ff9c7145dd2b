// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/raw_dump.h"

#include <algorithm>
#include <cstdio>

namespace {

// Interleaves two sample arrays into 4-byte frames and appends them to one shared stream, whose
// null handle means no dump and makes writing and closing do nothing.
constexpr int kBytesPerFrame = 4;
constexpr int kFramesPerWrite = 1024;

FILE* dumpFile = nullptr;
// The file's buffer, given at opening so the first write in the audio callback does not
// have to allocate one.
char fileBuffer[64 * 1024];

void putSample(uint8_t* out, int16_t sample) {
    // Going through unsigned bits keeps the sign out of the shift: -2 becomes 0xFFFE, stored as
    // FE, FF.
    const auto bits = static_cast<uint16_t>(sample);
    out[0] = static_cast<uint8_t>(bits & 0xFF);
    out[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

int openRawDump(const char* path) {
    closeRawDump();
    dumpFile = std::fopen(path, "wb");
    if (!dumpFile) return 0;
    // Must precede any other operation on the stream.
    std::setvbuf(dumpFile, fileBuffer, _IOFBF, sizeof fileBuffer);
    return 1;
}

bool rawDumpOpen() { return dumpFile != nullptr; }

void writeRawDump(const int16_t* left, const int16_t* right, int frameCount) {
    if (!dumpFile) return;
    uint8_t bytes[kFramesPerWrite * kBytesPerFrame];
    for (int start = 0; start < frameCount; start += kFramesPerWrite) {
        // The last block may be short: 2500 frames go out as 1024, 1024 and 452.
        const int n = std::min(kFramesPerWrite, frameCount - start);
        for (int i = 0; i < n; ++i) {
            putSample(bytes + i * kBytesPerFrame, left[start + i]);
            putSample(bytes + i * kBytesPerFrame + 2, right[start + i]);
        }
        std::fwrite(bytes, kBytesPerFrame, static_cast<size_t>(n), dumpFile);
    }
}

void closeRawDump() {
    if (!dumpFile) return;
    std::fclose(dumpFile);
    // Keeps a repeated close from reaching the freed stream.
    dumpFile = nullptr;
}
