// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file reads and atomic whole-file writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Both functions leave errno at the reason when they return 0, for the message a user sees.

// Reads at most `maxBytes` of the file into `out`. Returns 1 when the file could be opened
// (a read error leaves what was read so far), 0 when it could not or names a folder.
int readFileBytes(const char* path, size_t maxBytes, std::vector<uint8_t>& out);

// Writes `data` into a new temporary file in the target's folder, flushes it to the disk and
// renames it over `path` only when every byte is there. Returns 1 on success; on any failure
// the temporary file is removed, whatever was at `path` is left as it was, and 0 is returned.
// A symbolic link is followed: the file it points at is replaced and the link stays. An
// existing target must be a regular file that may be written; its permission bits carry over
// to the new file. The temporary file is ".tessduo-HOST-PID-N.tmp" (this machine's name,
// the process id, a count); such files of this user whose process on this machine is gone,
// left by a process killed while it wrote, are removed from the folder first.
int writeFileAtomic(const char* path, const uint8_t* data, size_t size);

// The same write in pieces, for files too large to hold in memory: begin creates the
// temporary file (with the checks of writeFileAtomic), append and writeAt add to it, commit
// flushes it and renames it over the target, abort removes it. Every function returns 1 or 0
// with errno; after a failed append or writeAt only abort is left, and a file that is never
// committed leaves no trace.
struct AtomicFile {
    int fd = -1;
    std::string target;      // the name the data goes to, links followed
    std::string temporary;
    bool failed = false;
};
int beginAtomicFile(AtomicFile& file, const char* path);
int appendAtomicFile(AtomicFile& file, const uint8_t* data, size_t size);
// Overwrites bytes already appended, from `offset` on (a header whose sizes are known last).
int writeAtomicFileAt(AtomicFile& file, size_t offset, const uint8_t* data, size_t size);
int commitAtomicFile(AtomicFile& file);
void abortAtomicFile(AtomicFile& file);
