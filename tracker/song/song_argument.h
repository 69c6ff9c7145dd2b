// SPDX-License-Identifier: GPL-2.0-or-later
// The song named on the tracker's command line. An argument that names an existing file is the
// song to load at start-up, whatever it begins with, so an absolute path is not taken for an
// option. An argument that is no option is a song name too, whether or not the file is there,
// and so is one that begins with '/' and holds another '/' (an absolute path: no option's value
// holds one), so that a name the tracker cannot load is reported rather than passed over. When
// several arguments name songs, the last one wins.
#pragma once

// True when `argument` names an existing file (a regular file, or a link to one).
bool namesExistingFile(const char* argument);

// True when `argument` is a song name by the rules above. The option parser skips such
// arguments.
bool namesSong(const char* argument);

// Index in argv of the song to load at start-up, or -1 when no argument after the program name
// names a song.
int findSongArgument(int argc, const char* const* argv);
