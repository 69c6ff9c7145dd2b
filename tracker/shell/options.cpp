// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/options.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "packer/routine_meter.h"
#include "song/settings.h"
#include "song/song_argument.h"
#include "sound/sound_output.h"

namespace {

constexpr uint32_t kAdsrMask = 0xFFFF;
constexpr uint32_t kLastNoteEntryLayout = 2;
constexpr uint32_t kMaxSpeedMultiplier = 32;
constexpr char kUsageLetter = '?';
constexpr char kMidiLetter = 'j';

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
    settings.noteEntryLayout = v > kLastNoteEntryLayout ? 0 : asSetting(v);
}
void setMixRate(uint32_t v) { settings.mixRate = asSetting(v); }
void setHardRestartFrames(uint32_t v) { settings.hardRestartFrames = asSetting(v); }
void setSpeedMultiplier(uint32_t v) {
    settings.speedMultiplier = v == 0 ? 1 : v > kMaxSpeedMultiplier ? asSetting(kMaxSpeedMultiplier)
                                                                     : asSetting(v);
}
// A limit outside the meter's range changes nothing.
void setRoutineCycleLimit(uint32_t v) {
    if (v >= uint32_t(kMinCycleLimit) && v <= uint32_t(kMaxCycleLimit)) settings.routineCycleLimit = asSetting(v);
}
void setScopeWindow(uint32_t v) { settings.scopeWindow = v != 0 ? 1 : 0; }
void useNtsc() { settings.ntscTiming = 1; }
void usePal() { settings.ntscTiming = 0; }
void writeRawDump() { settings.rawDump = 1; }

// The values the exports take, which check their options instead of bounding them, and what
// the message says about them. A null `rule`: the option does nothing in an export.
struct ExportRange {
    uint32_t low = 0, high = 0;
    const char* rule = nullptr;
};

// Options that take a number; base 16 reads it like "%x", base 10 like "%u".
struct ValueOption {
    char letter;
    int base;
    void (*apply)(uint32_t value);
    ExportRange exports;
};

constexpr ValueOption kValueOptions[] = {
    {'a', 16, setHardRestartAdsr, {0, kAdsrMask, "the hard-restart envelope is 0 to FFFF in hex"}},
    {'b', 10, setBufferLength,
     {kMinBufferLengthMs, kMaxBufferLengthMs, "the sound buffer is 20 to 2000 milliseconds"}},
    {'d', 10, setHardsidDevice2, {}},
    {'e', 10, setSidModel, {0, kSidModel8580, "the SID model is 0 (6581) or 1 (8580)"}},
    {'h', 10, setHardsidDevice1, {}},
    {'i', 10, setInterpolation, {0, 1, "the interpolation is 0 (off) or 1 (on)"}},
    {'k', 10, setNoteEntryLayout, {}},
    {'l', 10, setRoutineCycleLimit, {}},
    {'m', 10, setMixRate, {kMinMixRate, kMaxMixRate, "the mixing rate is 11025 to 48000 Hz"}},
    {'o', 10, setScopeWindow, {}},
    {'r', 10, setHardRestartFrames, {1, 2, "the hard-restart length is 1 or 2 frames"}},
    {'s', 10, setSpeedMultiplier, {1, kMaxSpeedMultiplier, "the speed multiplier is 1 to 32"}},
};

struct FlagOption {
    char letter;
    void (*apply)();
    bool inExports;
};

constexpr FlagOption kFlagOptions[] = {
    {'n', useNtsc, true},
    {'p', usePal, true},
    {'w', writeRawDump, false},
};

constexpr const char* kExportLetters = " (the exports take /A /B /E /I /M /N /P /R /S)";

// The whole of `text` as one number of the base: digits only (for base 16 after an optional
// "0x"), no sign, no space, nothing after them, at most 32 bits.
bool parseWholeNumber(const char* text, int base, uint32_t* value) {
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint64_t magnitude = 0;
    for (; *text; ++text) {
        const int digit = digitValue(static_cast<unsigned char>(*text), base);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        if (magnitude > UINT32_MAX) return false;
    }
    *value = static_cast<uint32_t>(magnitude);
    return true;
}

std::string valueProblem(const ValueOption& option, const std::string& argument) {
    if (!option.exports.rule) return argument + " does not apply to the exports" + kExportLetters;
    const std::string rule = option.exports.rule;
    if (argument.size() == 2) return argument + " needs a value: " + rule;
    uint32_t value = 0;
    if (!parseWholeNumber(argument.c_str() + 2, option.base, &value) || value < option.exports.low ||
        value > option.exports.high)
        return "bad value in " + argument + ": " + rule;
    return "";
}

std::string flagProblem(const FlagOption& option, const std::string& argument) {
    if (!option.inExports) return argument + " does not apply to the exports" + kExportLetters;
    if (argument.size() > 2) return argument + ": " + argument.substr(0, 2) + " takes no value";
    return "";
}

// /J0 off, /J1 on with every hardware input, /JNAME on with the inputs whose name contains
// NAME (kept for this run only: the configuration file holds numbers).
void setMidiInput(const char* value) {
    const std::string text = value;
    settings.midiInput = text == "0" ? 0 : 1;
    midiPortName = text == "0" || text == "1" ? "" : text;
}

void applyOption(char letter, const char* value) {
    if (letter == kMidiLetter) {
        setMidiInput(value);
        return;
    }
    for (const ValueOption& option : kValueOptions) {
        if (option.letter != letter) continue;
        uint32_t number;
        if (parseNumber(value, option.base, &number)) option.apply(number);
        return;
    }
    for (const FlagOption& option : kFlagOptions) {
        if (option.letter == letter) option.apply();
    }
}

}  // namespace

std::string exportOptionProblem(const char* argument) {
    const std::string text = argument;
    const char letter = static_cast<char>(tolower(static_cast<unsigned char>(text.size() > 1 ? text[1] : 0)));
    for (const ValueOption& option : kValueOptions)
        if (option.letter == letter) return valueProblem(option, text);
    for (const FlagOption& option : kFlagOptions)
        if (option.letter == letter) return flagProblem(option, text);
    if (letter == kMidiLetter) return text + " does not apply to the exports" + kExportLetters;
    return "unknown option " + text + kExportLetters;
}

int parseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument || (argument[0] != '-' && argument[0] != '/')) continue;
        // The song to load, so an absolute path is no option.
        if (namesSong(argument)) continue;
        const char letter = static_cast<char>(tolower(static_cast<unsigned char>(argument[1])));
        if (letter == kUsageLetter) return 0;
        if (letter) applyOption(letter, argument + 2);
    }
    return 1;
}
