// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: options that override the configuration file for one run.
#pragma once

#include <string>

// The MIDI input port that /J named for this run; empty for every hardware input.
inline std::string midiPortName;

// Applies every argument that begins with '-' or '/' from left to right; the letter after it
// picks the option in either case and the value follows without a space. Unknown letters and
// other arguments are ignored, and so is an argument that names a song (namesSong: an
// existing file, or an absolute path). A value that does not parse changes nothing. Returns 0 as
// soon as it meets /? (the usage screen is to be shown; later arguments are not looked at),
// else 1.
int parseOptions(int argc, char** argv);

// The exports (--render, --pack) check each option instead: empty when `argument` (beginning
// with '-' or '/') is one they use, written in full with its value in range, so that
// parseOptions takes it unchanged; else the message saying what is wrong: an unknown letter,
// one that does nothing in an export (/D, /H, /J, /K, /O, /W), a missing value, one that is not a
// whole number or lies outside the option's range, or anything after it.
std::string exportOptionProblem(const char* argument);
