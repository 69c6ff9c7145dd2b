// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: options that override the configuration file for one run.
#pragma once

// Applies every argument that begins with '-' or '/' from left to right; the letter after it
// picks the option in either case and the value follows without a space. Unknown letters and
// other arguments are ignored, and so is an argument that names an existing file (it is the
// song to load). A value that does not parse changes nothing. Returns 0 as
// soon as it meets /? (the usage screen is to be shown; later arguments are not looked at),
// else 1.
int parseOptions(int argc, char** argv);
