// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/song_argument.h"

#include <sys/stat.h>

// Picks the start-up song by testing arguments with stat, which follows links; null, empty and
// non-regular names are passed over.
bool namesExistingFile(const char* argument) {
    struct stat info;
    return argument && *argument && stat(argument, &info) == 0 && S_ISREG(info.st_mode);
}

int findSongArgument(int argc, const char* const* argv) {
    int found = -1;
    for (int i = 1; i < argc; ++i)
        if (namesExistingFile(argv[i])) found = i;
    return found;
}
