// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the busy demo song to the file named as the argument, for scripts/cpu_usage.sh.
#include <cstdio>
#include <string>

#include "demo_song.h"
#include "song/song_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_song FILE.sng\n");
        return 2;
    }
    demo_song::buildDemoSong();
    std::string path = argv[1];
    if (!saveSong(path)) {
        std::fprintf(stderr, "demo_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
