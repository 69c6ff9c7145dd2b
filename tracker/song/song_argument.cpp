// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/song_argument.h"

#include <cstring>

#include <sys/stat.h>

// Finds the song on the command line by asking the file system first and judging the argument's
// spelling second.
bool namesExistingFile(const char* argument) {
    struct stat info;
    return argument && *argument && stat(argument, &info) == 0 && S_ISREG(info.st_mode);
}

bool namesSong(const char* argument) {
    if (!argument || !*argument) return false;
    if (namesExistingFile(argument)) return true;
    // The search starts behind the first slash, so "/song" fails and "/music/song" passes.
    if (argument[0] == '/') return std::strchr(argument + 1, '/') != nullptr;
    return argument[0] != '-';
}

int findSongArgument(int argc, const char* const* argv) {
    int found = -1;
    for (int i = 1; i < argc; ++i)
        if (namesSong(argv[i])) found = i;
    return found;
}
