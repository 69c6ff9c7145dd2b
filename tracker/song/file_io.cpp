// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/file_io.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int readFileBytes(const char* path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    // A named pipe would make a plain open wait for a writer, with the tracker frozen; opened
    // without waiting, one with no writer reads as empty and one being written reads as usual.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    // A folder opens for reading on Linux and then reads nothing.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        errno = EISDIR;
        return 0;
    }
    const int flags = fcntl(fd, F_GETFL);
    FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : fdopen(fd, "rb");
    if (!f) {
        const int error = errno;
        close(fd);
        errno = error;
        return 0;
    }
    constexpr size_t kChunk = 65536;
    while (out.size() < maxBytes) {
        size_t want = maxBytes - out.size() < kChunk ? maxBytes - out.size() : kChunk;
        size_t old = out.size();
        out.resize(old + want);
        size_t got = std::fread(out.data() + old, 1, want, f);
        out.resize(old + got);
        if (got < want) break;
    }
    std::fclose(f);
    return 1;
}

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr const char* kTemporaryPrefix = ".tessduo-";
constexpr const char* kTemporarySuffix = ".tmp";

// This machine's name as temporary names carry it: a process id means something only on the
// machine that wrote it, and a folder may be shared between machines. Characters other than
// letters, digits, '.' and '-' become '_'.
std::string hostTag() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    std::string tag;
    for (const char* c = name; *c; ++c) {
        const bool plain = std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-';
        tag += plain ? *c : '_';
    }
    return tag.empty() ? "_" : tag;
}

// Digits only, written as std::to_string writes them (no sign, no leading zero); -1 otherwise.
long long canonicalNumber(const std::string& text) {
    if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The process id in a name of our temporary files made on this machine
// (".tessduo-HOST-PID-N.tmp"), or 0 for any other name.
pid_t temporaryOwner(const std::string& name, const std::string& host) {
    const std::string start = kTemporaryPrefix + host + "-";
    const std::string end = kTemporarySuffix;
    if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return 0;
    const std::string middle = name.substr(start.size(), name.size() - start.size() - end.size());
    const size_t dash = middle.find('-');
    if (dash == std::string::npos || canonicalNumber(middle.substr(dash + 1)) < 0) return 0;
    const long long pid = canonicalNumber(middle.substr(0, dash));
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Temporary files of our own whose process is gone (killed before it could remove its file,
// or the machine stopped) would stay in the folder forever; each new one clears them first.
// Only regular files of this user named as ours are removed, and only when kill() says the
// process no longer exists: EPERM means it lives under another user.
void removeLeftovers(const std::string& folder, const std::string& host) {
    const int error = errno;
    DIR* dir = opendir(folder.c_str());
    if (dir) {
        const int fd = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const pid_t owner = temporaryOwner(entry->d_name, host);
            if (owner == 0 || owner == getpid()) continue;
            if (kill(owner, 0) == 0 || errno != ESRCH) continue;
            struct stat info;
            if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(info.st_mode) && info.st_uid == geteuid()) unlinkat(fd, entry->d_name, 0);
        }
        closedir(dir);
    }
    errno = error;
}

// Creates a fresh file beside the target; the umask applies as for any new file. The name
// carries the machine and the process, so that a later write can tell a leftover.
int createTemporary(const std::string& folder, std::string& name) {
    static std::atomic<unsigned> counter = 0;
    const std::string host = hostTag();
    removeLeftovers(folder, host);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/" + kTemporaryPrefix + host + "-" + std::to_string(getpid()) + "-" +
               std::to_string(counter++) + kTemporarySuffix;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) {
            errno = ENOSPC;
            return 0;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

// Follows `target` through symbolic links to the name the data really goes to, as opening
// the file for writing would, so a save replaces the file a link points at and keeps the link.
// 0 for a loop of links or a link that cannot be read.
int followLinks(std::string& target) {
    constexpr int kMaxLinks = 40;
    for (int depth = 0; depth < kMaxLinks; ++depth) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 1;
        std::string link(PATH_MAX, '\0');
        ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return 0;
        if (n == 0 || static_cast<size_t>(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return 0;
        }
        link.resize(static_cast<size_t>(n));
        target = link.front() == '/' ? link : folderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return 0;
}

void syncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);   // best effort: the rename itself has already happened
    close(fd);
}

// The reason a name cannot be replaced by a regular file, or 0 when it can.
int unreplaceable(const struct stat& old) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    return S_ISREG(old.st_mode) ? 0 : EPERM;
}

int failWith(int error) {
    errno = error;
    return 0;
}

}  // namespace

int beginAtomicFile(AtomicFile& file, const char* path) {
    file = AtomicFile{};
    file.target = path;
    if (file.target.empty()) return failWith(ENOENT);
    if (file.target.back() == '/') return failWith(EISDIR);
    if (!followLinks(file.target)) return 0;
    // Only a regular file is replaced, and only one that could be opened for writing: a
    // write-protected file or a device, pipe or folder of that name makes the save fail.
    struct stat old;
    const bool exists = stat(file.target.c_str(), &old) == 0;
    if (exists && unreplaceable(old)) return failWith(unreplaceable(old));
    // Asked as the effective user, the one an open for writing would be checked against.
    if (exists && faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) return 0;

    file.fd = createTemporary(folderOf(file.target), file.temporary);
    if (file.fd < 0) return 0;
    if (exists && fchmod(file.fd, old.st_mode & 07777) != 0) {
        const int error = errno;
        abortAtomicFile(file);
        return failWith(error);
    }
    return 1;
}

int appendAtomicFile(AtomicFile& file, const uint8_t* data, size_t size) {
    if (file.fd < 0 || file.failed) return failWith(EBADF);
    if (!writeAll(file.fd, data, size)) file.failed = true;
    return file.failed ? 0 : 1;
}

int writeAtomicFileAt(AtomicFile& file, size_t offset, const uint8_t* data, size_t size) {
    if (file.fd < 0 || file.failed) return failWith(EBADF);
    const off_t end = lseek(file.fd, 0, SEEK_CUR);
    file.failed = end < 0 || lseek(file.fd, static_cast<off_t>(offset), SEEK_SET) < 0 ||
                  !writeAll(file.fd, data, size) || lseek(file.fd, end, SEEK_SET) < 0;
    return file.failed ? 0 : 1;
}

int commitAtomicFile(AtomicFile& file) {
    if (file.fd < 0 || file.failed) {
        abortAtomicFile(file);
        return failWith(EBADF);
    }
    int ok = fsync(file.fd) == 0;
    int error = ok ? 0 : errno;
    if (close(file.fd) != 0 && ok) {
        ok = 0;
        error = errno;
    }
    file.fd = -1;
    if (ok && rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        ok = 0;
        error = errno;
    }
    if (!ok) {
        abortAtomicFile(file);
        return failWith(error);
    }
    file.temporary.clear();
    syncFolder(folderOf(file.target));
    return 1;
}

void abortAtomicFile(AtomicFile& file) {
    const int error = errno;
    if (file.fd >= 0) close(file.fd);
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.fd = -1;
    file.temporary.clear();
    file.failed = true;
    errno = error;
}

int writeFileAtomic(const char* path, const uint8_t* data, size_t size) {
    AtomicFile file;
    if (!beginAtomicFile(file, path)) return 0;
    if (!appendAtomicFile(file, data, size)) {
        abortAtomicFile(file);
        return 0;
    }
    return commitAtomicFile(file);
}
