// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/settings_file.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "packer/routine_meter.h"
#include "song/file_io.h"
#include "song/settings.h"

namespace {

// The eighteen values every file has, then the ones appended after them, each at a place
// of its own; a file that ends early leaves the later ones as they were (so a file without
// the MIDI switch leaves MIDI on).
constexpr int kClassicSettings = 18;
constexpr int kScopeWindowPosition = 18;
constexpr int kRoutineCycleLimitPosition = kScopeWindowPosition + 1;
constexpr int kMidiInputPosition = kRoutineCycleLimitPosition + 1;
constexpr int kStoredSettings = kMidiInputPosition + 1;

// File order of the stored settings.
constexpr int32_t Settings::*kStoredOrder[kStoredSettings] = {
    &Settings::bufferLengthMs,   &Settings::mixRate,          &Settings::hardsidDevice1,
    &Settings::hardsidDevice2,   &Settings::sidModel,         &Settings::ntscTiming,
    &Settings::packFormat,       &Settings::packStartAddress, &Settings::reservedSetting,
    &Settings::playroutineKind,  &Settings::noteEntryLayout,  &Settings::highlightStep,
    &Settings::speedMultiplier,  &Settings::sid2Address,      &Settings::hardRestartFrames,
    &Settings::hardRestartAdsr,  &Settings::sid1Address,      &Settings::interpolation,
    &Settings::scopeWindow,      &Settings::routineCycleLimit, &Settings::midiInput,
};
static_assert(kStoredOrder[kScopeWindowPosition] == &Settings::scopeWindow);
static_assert(kStoredOrder[kRoutineCycleLimitPosition] == &Settings::routineCycleLimit);
static_assert(kStoredOrder[kMidiInputPosition] == &Settings::midiInput);
static_assert(kScopeWindowPosition >= kClassicSettings);

constexpr const char* kConfigFolder = "tessduo";
constexpr const char* kConfigFile = "tessduo.cfg";
constexpr mode_t kFolderMode = 0700;

constexpr int32_t kLastPackFormat = 2;
constexpr int32_t kLastNoteEntryLayout = 2;
constexpr int32_t kMinHighlightStep = 2;
constexpr int32_t kMaxHighlightStep = 80;
constexpr int32_t kDefaultHighlightStep = 4;
constexpr int32_t kHighestAddress = 0xFFFF;
constexpr int32_t kPageMask = 0xFF00;
constexpr int32_t kAdsrMask = 0xFFFF;
constexpr int32_t kDefaultSid1Address = 0xD400;
constexpr int32_t kMinHardRestartFrames = 1;
constexpr int32_t kMaxHardRestartFrames = 2;
constexpr int32_t kMinSpeedMultiplier = 1;
constexpr int32_t kMaxSpeedMultiplier = 32;

// unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special case.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// One "%d" conversion: leading whitespace, an optional sign, at least one digit. A number
// outside the 32-bit range counts as not parsing, since "%d" leaves it undefined.
int readDecimal(FILE* file, int32_t* value) {
    int c = getc(file);
    while (c != EOF && isspace(c)) c = getc(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = getc(file);
    }
    if (c == EOF || !isdigit(c)) return 0;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. The
    // negation is done in 64 bits because the result does not fit in 32.
    const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
    int64_t magnitude = 0;
    bool tooLarge = false;
    for (; c != EOF && isdigit(c); c = getc(file)) {
        // Once the number is too large it stops growing, which keeps magnitude from overflowing,
        // while the loop still consumes the remaining digits.
        if (!tooLarge) magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) tooLarge = true;
    }
    // The character that ended the number goes back for the next call, so "12-5" reads as 12 and
    // then -5.
    if (c != EOF) ungetc(c, file);
    if (tooLarge) return 0;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return 1;
}

int32_t clampValue(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

bool isAddress(int32_t value) { return value >= 0 && value <= kHighestAddress; }

// HOME wins over the password database; an empty result tells configPath that there is no folder
// to build on.
std::string homeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return "";
}

// Creates every missing folder on the way to the file; an existing one is fine.
void createParentFolders(const std::string& path) {
    // The search starts at 1 so that the root slash does not yield an empty folder name.
    // "/a/b/c.cfg" creates "/a" and then "/a/b"; the last part has no slash after it and is left
    // to fopen.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder that cannot be made ends the walk without a report; saveSettings learns of it
        // when its fopen fails.
        if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return;
    }
}

// The reason a configuration of this kind is not used, or 0 for a regular file.
int notAConfiguration(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : EPERM;
}

// Opened as song files are, without waiting for a writer: a named pipe in place of the file
// would otherwise hold the tracker and the exports in open(). Only a regular file is taken.
int openConfiguration(const char* path, int flags) {
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // O_NONBLOCK changes nothing for a regular file, so it may stay.
    struct stat info;
    const int error = fstat(fd, &info) != 0 ? errno : notAConfiguration(info);
    if (error == 0) return fd;
    close(fd);
    errno = error;
    return -1;
}

// The folder an XDG variable names, else `fallback` below the home folder; "" without a home.
// A relative folder would move with the working folder, which the file selector changes
// during the run; such a value counts as unset.
std::string xdgFolder(const char* variable, const char* fallback) {
    const char* xdg = getenv(variable);
    if (xdg && xdg[0] == '/') return xdg;
    const std::string home = homeFolder();
    return home.empty() ? "" : home + fallback;
}

}  // namespace

std::string configPath() {
    const std::string base = xdgFolder("XDG_CONFIG_HOME", "/.config");
    return base.empty() ? "" : base + "/" + kConfigFolder + "/" + kConfigFile;
}

std::string recoveryFolder() {
    const std::string base = xdgFolder("XDG_STATE_HOME", "/.local/state");
    return base.empty() ? "" : base + "/" + kConfigFolder;
}

void createFolders(const std::string& folder) { createParentFolders(folder + "/"); }

void readSettings(FILE* file) {
    for (int32_t Settings::*field : kStoredOrder) {
        int32_t value;
        if (!readDecimal(file, &value)) break;
        settings.*field = value;
    }
    // Runs after a short or broken file too, so the fields that kept their values are bounded as
    // well.
    boundLoadedSettings();
}

std::string settingsText() {
    // Twelve characters per value hold a space and the eleven of "-2147483648", plus one byte for
    // the final zero, so snprintf never truncates and length stays inside the buffer.
    char text[kStoredSettings * 12 + 1];
    int length = 0;
    for (int i = 0; i < kStoredSettings; ++i) {
        length += snprintf(text + length, sizeof text - length, i ? " %d" : "%d",
                           static_cast<int>(settings.*kStoredOrder[i]));
    }
    return std::string(text, length);
}

int loadSettings(const char* path) {
    const int fd = openConfiguration(path, O_RDONLY);
    if (fd < 0) return 0;
    File file(fdopen(fd, "r"));
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
        return 0;
    }
    readSettings(file.get());
    return 1;
}

int saveSettings(const char* path) {
    const std::string text = settingsText();
    createParentFolders(path);
    // Asked before opening: a named pipe without a reader fails to open with a reason that
    // would tell the user nothing.
    struct stat old;
    if (stat(path, &old) == 0 && notAConfiguration(old)) {
        errno = notAConfiguration(old);
        return 0;
    }
    // Atomic, as songs are saved: a full disk leaves the old settings, not an empty file.
    return writeFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void boundLoadedSettings() {
    if (settings.packFormat < 0 || settings.packFormat > kLastPackFormat) {
        settings.packFormat = Settings{}.packFormat;
    }
    if (!isAddress(settings.packStartAddress)) {
        settings.packStartAddress = Settings{}.packStartAddress;
    }
    settings.packStartAddress &= kPageMask;
    if (settings.noteEntryLayout < 0 || settings.noteEntryLayout > kLastNoteEntryLayout) {
        settings.noteEntryLayout = 0;
    }
    if (settings.highlightStep != 0) {
        settings.highlightStep =
            clampValue(settings.highlightStep, kMinHighlightStep, kMaxHighlightStep);
    }
    settings.hardRestartAdsr &= kAdsrMask;
    if (!isAddress(settings.sid1Address)) settings.sid1Address = Settings{}.sid1Address;
    if (!isAddress(settings.sid2Address)) settings.sid2Address = Settings{}.sid2Address;
    if (settings.scopeWindow != 0 && settings.scopeWindow != 1) settings.scopeWindow = Settings{}.scopeWindow;
    settings.routineCycleLimit = boundCycleLimit(settings.routineCycleLimit);
    if (settings.midiInput != 0) settings.midiInput = 1;
}

// Has to follow loading, because boundLoadedSettings lets both zeros through. A zero sid2Address
// stays as it is.
void replaceZeroSettings() {
    if (settings.highlightStep == 0) settings.highlightStep = kDefaultHighlightStep;
    if (settings.sid1Address == 0) settings.sid1Address = kDefaultSid1Address;
}

void boundPlayerSettings() {
    settings.hardRestartFrames =
        clampValue(settings.hardRestartFrames, kMinHardRestartFrames, kMaxHardRestartFrames);
    settings.speedMultiplier =
        clampValue(settings.speedMultiplier, kMinSpeedMultiplier, kMaxSpeedMultiplier);
    // Derived from the two clamped values, so it must come last: 2 frames at multiplier 4 give 8
    // ticks, and the result lies within 1..64. It is not stored in the file, so a change to either
    // factor needs this call again.
    settings.hardRestartTicks = settings.hardRestartFrames * settings.speedMultiplier;
}
