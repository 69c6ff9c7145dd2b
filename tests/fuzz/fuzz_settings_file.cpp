// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target over the configuration file reader. The input is read as the file's bytes
// over a fixed set of settings; the result must be what a reference reading gives (strtoll on
// each value in turn, stopping at the first that is missing or outside 32 bits, then the same
// bounds), must be in range, and the saved text read again must give it back. An input whose
// first byte is odd is read as a list of tokens, a byte each (numbers at the edges of 32 bits
// and of the bounds, signs, spaces), so that runs from an empty corpus reach those edges at
// once; even inputs are read as they are, after the first byte.
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "shell/settings_file.h"
#include "song/settings.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr int32_t Settings::*kFileOrder[] = {
    &Settings::bufferLengthMs,   &Settings::mixRate,          &Settings::hardsidDevice1,
    &Settings::hardsidDevice2,   &Settings::sidModel,         &Settings::ntscTiming,
    &Settings::packFormat,       &Settings::packStartAddress, &Settings::reservedSetting,
    &Settings::playroutineKind,  &Settings::noteEntryLayout,  &Settings::highlightStep,
    &Settings::speedMultiplier,  &Settings::sid2Address,      &Settings::hardRestartFrames,
    &Settings::hardRestartAdsr,  &Settings::sid1Address,      &Settings::interpolation,
};

// Values the file does not reach keep these; none of them is a start value, so a field the
// reader wrongly resets shows.
Settings before() {
    Settings s;
    int32_t value = 7;
    for (int32_t Settings::*field : kFileOrder) s.*field = value++;
    return s;
}

// The reference: the text up to the first NUL byte (the reader stops there too, as it is
// neither a digit nor a space).
Settings referenceLoad(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    Settings s = before();
    const char* at = text.c_str();
    for (int32_t Settings::*field : kFileOrder) {
        while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
        const char* digits = at + (*at == '+' || *at == '-');
        if (!std::isdigit(static_cast<unsigned char>(*digits))) break;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(at, &end, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) break;
        s.*field = static_cast<int32_t>(value);
        at = end;
    }
    settings = s;
    boundLoadedSettings();
    return settings;
}

bool sameStored(const Settings& a, const Settings& b) {
    for (int32_t Settings::*field : kFileOrder)
        if (a.*field != b.*field) return false;
    return true;
}

void checkBounds(const Settings& s) {
    check(s.packFormat >= 0 && s.packFormat <= 2);
    check(s.packStartAddress >= 0 && s.packStartAddress <= 0xFF00 && (s.packStartAddress & 0xFF) == 0);
    check(s.noteEntryLayout >= 0 && s.noteEntryLayout <= 2);
    check(s.highlightStep == 0 || (s.highlightStep >= 2 && s.highlightStep <= 80));
    check(s.hardRestartAdsr >= 0 && s.hardRestartAdsr <= 0xFFFF);
    check(s.sid1Address >= 0 && s.sid1Address <= 0xFFFF);
    check(s.sid2Address >= 0 && s.sid2Address <= 0xFFFF);
}

constexpr const char* kTokens[] = {
    " ", "\n", "\t", "\r", "\v", "\f", "+", "-", "0", "1", "2", "9", "x", "\0",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296", "99999999999999999999",
    "65535", "65536", "65280", "255", "256", "80", "81", "3", "32", "33", "54272", "-1", "-0", "+-1",
};

std::string inputText(const uint8_t* data, size_t size) {
    if (size == 0) return "";
    if (!(data[0] & 1)) return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text;
    for (size_t i = 1; i < size; ++i) {
        const char* token = kTokens[data[i] % std::size(kTokens)];
        text.append(token, *token ? std::strlen(token) : 1);
    }
    return text;
}

// The bytes as an open file; fmemopen reads a NUL byte as any other.
void readFrom(const void* bytes, size_t size) {
    static char empty = 0;
    std::FILE* file = fmemopen(size ? const_cast<void*>(bytes) : &empty, size, "r");
    check(file != nullptr);
    readSettings(file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = inputText(data, size);
    const Settings expected = referenceLoad(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    settings = before();
    readFrom(file.data(), file.size());
    check(sameStored(settings, expected));
    checkBounds(settings);

    const Settings loaded = settings;
    const std::string text = settingsText();
    settings = Settings{};
    readFrom(text.data(), text.size());
    check(sameStored(settings, loaded));
    return 0;
}
