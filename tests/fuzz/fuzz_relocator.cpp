// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over the relocation walk. The first bytes choose the start page, the chip
// addresses, the parameters and the area addresses; the rest is the image, copied into a
// buffer of exactly its size so that any access outside it traps. Traps too when the walk
// fails without one of its two messages, changes the jump tables, leaves the author field
// unwritten, or touches a Gamemusic image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "packer/relocator.h"

namespace {

constexpr size_t kTargetBytes = 24;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

uint16_t word(const uint8_t* d, int at) { return uint16_t(d[at] | d[at + 1] << 8); }

RelocationTargets targetsFrom(const uint8_t* d, const char* author) {
    RelocationTargets t{};
    t.areas = PackedLayout{word(d, 0), word(d, 2), word(d, 4), word(d, 6),
                           word(d, 8), word(d, 10), word(d, 12), word(d, 14)};
    t.subtunes = d[16] % 33;
    t.patterns = d[17] % 209;
    t.startAddress = uint16_t(d[18] << 8);
    t.sid1Address = uint16_t(word(d, 19) & 0xFFE0);
    t.sid2Address = uint16_t(word(d, 21) & 0xFFE0);
    t.speedMultiplier = 1 + d[23] % 32;
    t.hardRestartFrames = 1 + (d[23] >> 7);
    t.hardRestartAdsr = word(d, 0) ^ word(d, 6);
    t.author = author;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kTargetBytes + 1) return 0;
    char author[kSongNameBytes] = "fuzz";
    const RelocationTargets targets = targetsFrom(data, author);
    const int kind = data[kTargetBytes] & 1 ? kPlayroutineGamemusic : kPlayroutineStandard;
    const size_t imageSize = size - kTargetBytes - 1;
    const uint8_t* source = data + kTargetBytes + 1;
    std::unique_ptr<uint8_t[]> image(new uint8_t[imageSize]);
    std::memcpy(image.get(), source, imageSize);

    const char* message = nullptr;
    const int result = relocatePlayroutine(image.get(), int(imageSize), kind, targets, &message);
    if (kind == kPlayroutineGamemusic) {
        check(result == 1 && std::memcmp(image.get(), source, imageSize) == 0);
        return 0;
    }
    check(result == 1 || result == 0);
    if (result == 0)
        check(!std::strcmp(message, kIllegalOpcodeMessage) || !std::strcmp(message, kTooManyParametersMessage));
    if (imageSize >= size_t(kCodeResumeOffset)) {
        check(std::memcmp(image.get() + kCommandTablesOffset, source + kCommandTablesOffset,
                          kAuthorOffset - kCommandTablesOffset) == 0);
        for (int i = 0; i < kSongNameBytes; ++i)
            check(image[kAuthorOffset + i] == (author[i] ? uint8_t(author[i]) : uint8_t(' ')));
    } else {
        check(result == 0 && std::memcmp(image.get(), source, imageSize) == 0);
    }
    return 0;
}
