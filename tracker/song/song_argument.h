// SPDX-License-Identifier: GPL-2.0-or-later
// The song named on the tracker's command line. An argument that names an existing file is the
// song to load at start-up, whatever it begins with, so an absolute path is not taken for an
// option; when several do, the last one wins.
#pragma once

// True when `argument` names an existing file (a regular file, or a link to one). The option parser
// skips such arguments.
bool namesExistingFile(const char* argument);

// Index in argv of the song to load at start-up, or -1 when no argument after the program name
// names an existing file.
int findSongArgument(int argc, const char* const* argv);
