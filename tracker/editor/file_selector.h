// SPDX-License-Identifier: GPL-2.0-or-later
// The one modal file dialog: loading and saving songs and instruments, and saving packed music.
#pragma once

#include <cstdint>

// Edits name and filter (each at most 59 characters and the terminator) in place; 1 when a
// name was chosen, 0 when cancelled by Escape or a close request. focus: 0 the list, 1 the
// filter field, 2 the name field. Entering a folder or a root changes the working folder,
// and the change stays. Redraws the main screen before it returns.
int fileSelector(char* name, char* filter, const char* title, int focus);

// The dialog's list, for tests.

constexpr int kFileListEntries = 4096;
constexpr int kFileListNameBytes = 60;   // at most 59 characters and the terminator
constexpr int kFileListRoots = 2;        // "/" and the home folder

enum FileEntryKind : uint8_t { kEntryFile = 0, kEntryDirectory = 1, kEntryRoot = 2 };

struct FileListEntry {
    char name[kFileListNameBytes];
    uint8_t kind;
};

struct FileList {
    FileListEntry entries[kFileListEntries];
    int count;
    FileListEntry roots[kFileListRoots];   // found once per dialog, listed first
    int rootCount;
};

// The roots that stand for drives: "/", and the home folder ($HOME) when it is an absolute
// name of at most 59 characters of a folder other than "/".
void findRoots(FileList& list);

// The roots, then the entries of the working folder in the order the system lists them: every
// folder, and the files whose lower-case name holds the filter's text after its first '*' (the
// whole filter when it has none). Names over 59 characters and entries beyond 4096 are left
// out; a folder that cannot be read gives the roots alone. Sorted by kind (files, folders,
// roots), then by the bytes of the names.
void buildFileList(FileList& list, const char* filter);
