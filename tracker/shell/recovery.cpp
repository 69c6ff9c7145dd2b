// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/recovery.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "editor/main_screen.h"
#include "player/player_lock.h"
#include "shell/file_names.h"
#include "shell/global_keys.h"
#include "shell/settings_file.h"
#include "shell/undo.h"
#include "song/byte_stream.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stored tables lead the Song record; the derived values after them are recounted.
constexpr size_t kSongBytes = offsetof(Song, orderlistLength);
constexpr const char* kCopyExtension = ".sng";
constexpr const char* kInfoExtension = ".info";
constexpr const char* kLockExtension = ".lock";
constexpr const char* kKeptPrefix = "kept-";
constexpr size_t kPromptNameLength = 40;   // the rest of the question takes 39 of 80 cells
constexpr size_t kSongNameOffset = sizeof kSongMagic;

struct Recovery {
    bool active = false;
    std::string folder;
    std::string id;   // of this run
    int lockFd = -1;
    bool copyExists = false;
    uint64_t copiedId = 0;   // undo state in the copy
    bool pending = false;    // a change the copy lacks
    Clock::time_point pendingSince;
};

Recovery recovery;
// Written out after the lock is let go; too large for the stack.
Song snapshot;

std::string fileOf(const std::string& id, const char* extension) {
    return recovery.folder + "/" + id + extension;
}

// The lock of a run's id, held; -1 when another running tracker holds it.
int takeLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFileAtomic(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The copy first, then its side file: a side file never names a copy that is not there.
bool writeCopy() {
    copySongForRecovery();
    const uint64_t state = undoStateId();
    ByteWriter out;
    encodeSongCopy(out, snapshot);
    if (!writeFileAtomic(fileOf(recovery.id, kCopyExtension).c_str(), out.bytes.data(), out.bytes.size()))
        return false;
    writeText(fileOf(recovery.id, kInfoExtension), recoveryInfoText(songSource()));
    recovery.copyExists = true;
    recovery.copiedId = state;
    recovery.pending = false;
    return true;
}

void removeCopy() {
    recovery.pending = false;
    if (!recovery.copyExists) return;
    unlink(fileOf(recovery.id, kCopyExtension).c_str());
    unlink(fileOf(recovery.id, kInfoExtension).c_str());
    recovery.copyExists = false;
}

bool copyUpToDate() { return recovery.copyExists && recovery.copiedId == undoStateId(); }

// --- Copies left by trackers that have ended -------------------------------------------------

struct Orphan {
    std::string id;
    timespec written{};   // the copy's modification time
    SongSource source;
    int lockFd = -1;
};

bool endsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    DIR* dir = opendir(recovery.folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), 1 << 16, bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

// Newest first; each one's lock is held until it has been dealt with.
std::vector<Orphan> findOrphans() {
    std::vector<Orphan> orphans;
    for (const std::string& name : folderNames()) {
        if (!endsWith(name, kCopyExtension) || name.rfind(kKeptPrefix, 0) == 0 || name[0] == '.') continue;
        Orphan orphan;
        orphan.id = name.substr(0, name.size() - std::strlen(kCopyExtension));
        if (orphan.id == recovery.id) continue;
        struct stat info;
        if (stat(fileOf(orphan.id, kCopyExtension).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        orphan.lockFd = takeLock(fileOf(orphan.id, kLockExtension));
        if (orphan.lockFd < 0) continue;   // its tracker still runs
        orphan.written = info.st_mtim;
        orphan.source = parseRecoveryInfo(readText(fileOf(orphan.id, kInfoExtension)));
        orphans.push_back(orphan);
    }
    std::sort(orphans.begin(), orphans.end(),
              [](const Orphan& a, const Orphan& b) { return later(a.written, b.written); });
    return orphans;
}

void release(Orphan& orphan, bool forget) {
    if (forget) {
        unlink(fileOf(orphan.id, kInfoExtension).c_str());
        unlink(fileOf(orphan.id, kLockExtension).c_str());
    }
    close(orphan.lockFd);
    orphan.lockFd = -1;
}

// Asked about when the file it belongs to is older than the copy, gone, or was never there.
bool newerThanSource(const Orphan& orphan) {
    if (orphan.source.path.empty()) return true;
    struct stat info;
    if (stat(orphan.source.path.c_str(), &info) != 0) return true;
    return later(orphan.written, info.st_mtim);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's own name, or for a song of no file the name typed into the song.
std::string shownName(const Orphan& orphan) {
    std::string name = baseName(orphan.source.path);
    if (name.empty()) {
        const std::string bytes = readText(fileOf(orphan.id, kCopyExtension));
        if (bytes.size() >= kSongNameOffset + kSongNameBytes)
            name = std::string(bytes.c_str() + kSongNameOffset, strnlen(bytes.c_str() + kSongNameOffset, kSongNameBytes));
    }
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = "(untitled)";
    return name.size() > kPromptNameLength ? name.substr(0, kPromptNameLength) : name;
}

std::string localTime(const timespec& when, const char* format) {
    const time_t seconds = when.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Letters, digits, '.', '-' and '_' of the file's name without its extension.
std::string keptName(const Orphan& orphan) {
    std::string name = baseName(orphan.source.path);
    if (endsWith(name, kSongExtension)) name.resize(name.size() - std::strlen(kSongExtension));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    if (name.empty()) name = "untitled";
    return std::string(kKeptPrefix) + localTime(orphan.written, "%Y-%m-%d-%H%M%S") + "-" + name;
}

// Only the newest kept copies stay; the date in their names sorts them.
void pruneKept() {
    std::vector<std::string> kept;
    for (const std::string& name : folderNames())
        if (name.rfind(kKeptPrefix, 0) == 0 && endsWith(name, kCopyExtension)) kept.push_back(name);
    std::sort(kept.begin(), kept.end(), std::greater<>());
    for (size_t i = kKeptRecoveryCopies; i < kept.size(); ++i) unlink((recovery.folder + "/" + kept[i]).c_str());
}

void keepAside(Orphan& orphan) {
    const std::string base = keptName(orphan);
    std::string target = recovery.folder + "/" + base + kCopyExtension;
    for (int n = 2; access(target.c_str(), F_OK) == 0; ++n)
        target = recovery.folder + "/" + base + "-" + std::to_string(n) + kCopyExtension;
    const bool moved = rename(fileOf(orphan.id, kCopyExtension).c_str(), target.c_str()) == 0;
    release(orphan, moved);
    pruneKept();
}

// The song file name a save starts from, in the working folder the file selector starts in.
void pointSavesAt(const std::string& path) {
    if (path.empty()) return;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = chdir(folder.c_str()) == 0 ? baseName(path) : path;
    if (name.size() < kFileNameBytes) std::snprintf(songFileName, kFileNameBytes, "%s", name.c_str());
}

// One undo step, like a load through the file selector. The orphan goes only once this run's
// own copy holds the song.
bool adopt(Orphan& orphan) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(fileOf(orphan.id, kCopyExtension).c_str(), maxSongFileBytes(kChannels), bytes)) return false;
    beginUndoStep();
    int loaded = 0;
    {
        PlayerGuard guard;
        loaded = loadSongFromBytes(bytes.data(), bytes.size());
    }
    endUndoStep();
    if (!loaded) return false;
    pointSavesAt(orphan.source.path);
    setSongSource(orphan.source);
    drawFullScreen();
    if (recovery.active && writeCopy()) {
        unlink(fileOf(orphan.id, kCopyExtension).c_str());
        release(orphan, true);
    } else {
        release(orphan, false);
    }
    return true;
}

}  // namespace

int startRecovery() {
    recovery.folder = recoveryFolder();
    if (recovery.folder.empty()) return 0;
    createFolders(recovery.folder);
    // The process id tells running trackers apart; the time keeps a later run that gets the
    // same id off a copy that was left behind.
    recovery.id = std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    recovery.lockFd = takeLock(fileOf(recovery.id, kLockExtension));
    if (recovery.lockFd < 0) return 0;
    // The copy's pages are faulted in now, not on the first copy under the lock.
    std::memset(static_cast<void*>(&snapshot), 0, sizeof snapshot);
    recovery.active = true;
    return 1;
}

void copySongForRecovery() {
    PlayerGuard guard;
    std::memcpy(static_cast<void*>(&snapshot), static_cast<const void*>(&song), kSongBytes);
}

std::string recoveryCopyPath() { return recovery.active ? fileOf(recovery.id, kCopyExtension) : ""; }

void recoveryTick() {
    if (!recovery.active) return;
    if (!songHasUnsavedChanges()) {
        removeCopy();
        return;
    }
    if (copyUpToDate()) {
        recovery.pending = false;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!recovery.pending) {
        recovery.pending = true;
        recovery.pendingSince = now;
    }
    if (closeRequested || now - recovery.pendingSince >= std::chrono::milliseconds(kRecoveryDelayMs)) {
        // A copy that could not be written is tried again after the same delay.
        if (!writeCopy()) recovery.pendingSince = now;
    }
}

void flushRecoveryCopy() {
    if (recovery.active && songHasUnsavedChanges() && !copyUpToDate()) writeCopy();
}

void finishRecovery() {
    if (!recovery.active) return;
    if (closeRequested && songHasUnsavedChanges()) {
        if (!copyUpToDate()) writeCopy();
    } else {
        removeCopy();
    }
    unlink(fileOf(recovery.id, kLockExtension).c_str());
    close(recovery.lockFd);
    recovery.lockFd = -1;
    recovery.active = false;
}

void offerRecovery() {
    if (recovery.folder.empty()) return;
    std::vector<Orphan> orphans = findOrphans();
    bool done = false;
    for (Orphan& orphan : orphans) {
        if (done || closeRequested) {
            release(orphan, false);
            continue;
        }
        if (!newerThanSource(orphan)) {
            keepAside(orphan);
            continue;
        }
        const std::string question = "Recover unsaved song " + shownName(orphan) + " from " +
                                     localTime(orphan.written, "%H:%M") + " (y/n)?";
        if (askLongYesNo(question.c_str())) {
            done = true;
            if (!adopt(orphan)) keepAside(orphan);
        } else if (!closeRequested) {
            keepAside(orphan);
        } else {
            release(orphan, false);
        }
    }
}

std::string recoveryInfoText(const SongSource& source) {
    // A name with a line break cannot be written on one line; the copy then names no file.
    const bool oneLine = source.path.find('\n') == std::string::npos;
    return "source=" + (oneLine ? source.path : std::string()) + "\n" +
           "time=" + std::to_string(oneLine ? source.time : 0) + "\n";
}

SongSource parseRecoveryInfo(const std::string& text) {
    SongSource source;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind("source=", 0) == 0) source.path = line.substr(7);
        else if (line.rfind("time=", 0) == 0) source.time = std::strtoll(line.c_str() + 5, nullptr, 10);
        start = end + 1;
    }
    return source;
}
