// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/options.h"

#include <cctype>
#include <cstdint>

#include "song/settings.h"
#include "song/song_argument.h"

namespace {

// Turns command-line arguments into changes of the global settings. parseOptions walks the
// arguments, applyOption looks the letter up in the two option tables, and parseNumber supplies
// the value for the setters that take one. Start-up calls this after reading the configuration
// file, so an option wins over the stored value, and a later option wins over an earlier one for
// the same setting.
constexpr uint32_t kAdsrMask = 0xFFFF;
constexpr uint32_t kLastNoteEntryLayout = 2;
constexpr uint32_t kMaxSpeedMultiplier = 32;
constexpr char kUsageLetter = '?';

int digitValue(int c, int base) {
    // 99 is above both bases, so a character that is no digit fails the final test, as does 'a' in
    // base 10.
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// "%u" and "%x" as scanf reads them: leading whitespace, an optional sign (a minus negates
// modulo 2^32), for base 16 an optional "0x", then at least one digit; the first other
// character ends the number. A number that does not fit in 32 bits counts as not parsing.
int parseNumber(const char* text, int base, uint32_t* value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows; "0xg" therefore parses as the 0 before
    // the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2], 16) >= 0) {
        p += 2;
    }
    if (digitValue(*p, base) < 0) return 0;
    uint64_t magnitude = 0;
    for (; digitValue(*p, base) >= 0; ++p) {
        magnitude = magnitude * base + digitValue(*p, base);
        // Tested after each digit, so magnitude is at most UINT32_MAX before the next
        // multiplication and cannot overflow 64 bits.
        if (magnitude > UINT32_MAX) return 0;
    }
    const uint32_t result = static_cast<uint32_t>(magnitude);
    *value = negative ? 0u - result : result;
    return 1;
}

// Brings back the sign of a negated number: "-1" arrives as 4294967295 and is stored as -1.
int32_t asSetting(uint32_t value) { return static_cast<int32_t>(value); }

void setHardRestartAdsr(uint32_t v) { settings.hardRestartAdsr = asSetting(v & kAdsrMask); }
void setBufferLength(uint32_t v) { settings.bufferLengthMs = asSetting(v); }
void setHardsidDevice2(uint32_t v) { settings.hardsidDevice2 = asSetting(v); }
void setSidModel(uint32_t v) { settings.sidModel = asSetting(v); }
void setHardsidDevice1(uint32_t v) { settings.hardsidDevice1 = asSetting(v); }
void setInterpolation(uint32_t v) { settings.interpolation = asSetting(v); }
void setNoteEntryLayout(uint32_t v) {
    // Too large a value falls back to 0, not to the highest layout: 3 gives 0, and so does "-1",
    // which is huge as unsigned.
    settings.noteEntryLayout = v > kLastNoteEntryLayout ? 0 : asSetting(v);
}
void setMixRate(uint32_t v) { settings.mixRate = asSetting(v); }
void setHardRestartFrames(uint32_t v) { settings.hardRestartFrames = asSetting(v); }
void setSpeedMultiplier(uint32_t v) {
    // 0 becomes 1 and 50 becomes 32; "-1" also ends at 32, because the comparison is unsigned.
    settings.speedMultiplier = v == 0 ? 1 : v > kMaxSpeedMultiplier ? asSetting(kMaxSpeedMultiplier)
                                                                     : asSetting(v);
}
void useNtsc() { settings.ntscTiming = 1; }
void usePal() { settings.ntscTiming = 0; }
void writeRawDump() { settings.rawDump = 1; }

// Options that take a number; base 16 reads it like "%x", base 10 like "%u".
struct ValueOption {
    char letter;
    int base;
    void (*apply)(uint32_t value);
};

constexpr ValueOption kValueOptions[] = {
    {'a', 16, setHardRestartAdsr}, {'b', 10, setBufferLength},     {'d', 10, setHardsidDevice2},
    {'e', 10, setSidModel},        {'h', 10, setHardsidDevice1},   {'i', 10, setInterpolation},
    {'k', 10, setNoteEntryLayout}, {'m', 10, setMixRate},          {'r', 10, setHardRestartFrames},
    {'s', 10, setSpeedMultiplier},
};

struct FlagOption {
    char letter;
    void (*apply)();
};

constexpr FlagOption kFlagOptions[] = {
    {'n', useNtsc},
    {'p', usePal},
    {'w', writeRawDump},
};

void applyOption(char letter, const char* value) {
    for (const ValueOption& option : kValueOptions) {
        if (option.letter != letter) continue;
        uint32_t number;
        if (parseNumber(value, option.base, &number)) option.apply(number);
        // A known letter ends the search even if its number did not parse.
        return;
    }
    for (const FlagOption& option : kFlagOptions) {
        if (option.letter == letter) option.apply();
    }
}

}  // namespace

int parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument || (argument[0] != '-' && argument[0] != '/')) continue;
        // A file of that name is the song to load, so an absolute path is no option.
        if (namesExistingFile(argument)) continue;
        // tolower needs the unsigned char value, since a negative char would be outside its
        // domain. The tables can then hold lower-case letters only.
        const char letter = static_cast<char>(tolower(static_cast<unsigned char>(argument[1])));
        if (letter == kUsageLetter) return 0;
        // A lone "-" or "/" has no letter and is skipped; otherwise argument + 2 is at worst the
        // terminating zero, an empty value.
        if (letter) applyOption(letter, argument + 2);
    }
    return 1;
}
