// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: where it lives, reading and writing the eighteen stored settings
// and the values appended after them (the scope window's state, the raster-time meter's
// cycle limit, the MIDI input switch), and the bounds the settings get before anything uses them.
#pragma once

#include <cstdio>
#include <string>

// $XDG_CONFIG_HOME/tessduo/tessduo.cfg, or ~/.config/tessduo/tessduo.cfg when the variable
// is unset, empty or not an absolute path. Empty when no home folder can be found either.
std::string configPath();

// $XDG_STATE_HOME/tessduo, or ~/.local/state/tessduo on the same rules: where the recovery
// copies of unsaved songs go. Empty when no home folder can be found.
std::string recoveryFolder();

// Creates the folder and every missing one on the way (mode 0700); an existing one is fine.
void createFolders(const std::string& folder);

// Reads the stored settings in file order, one "%d"-style decimal each, any whitespace
// between them. Reading stops at the first value that is missing, does not parse or does not
// fit in 32 bits; that setting and the later ones keep what they held. The values read are
// then brought into range (see boundLoadedSettings). Returns 1 if the file opened, else 0
// with errno; anything but a regular file (a named pipe, a device, a folder) is not opened.
int loadSettings(const char* path);

// The reading part of loadSettings, from a file already open.
void readSettings(std::FILE* file);

// The stored values as saveSettings writes them: the eighteen, then the appended ones.
std::string settingsText();

// Writes the stored values as "%d %d ... %d", single spaces, no line end, creating the
// file's folder first. Returns 1 on success, 0 with errno if the file could not be written;
// a name that is not a regular file is left as it is (EPERM, or EISDIR for a folder).
int saveSettings(const char* path);

// Values from a hand-edited or damaged file that other parts cannot take as they are:
// packFormat outside 0..2 becomes 1; packStartAddress outside $0000..$FFFF becomes $1000,
// otherwise it is rounded down to its page; noteEntryLayout outside 0..2 becomes 0;
// highlightStep other than 0 is kept within 2..80 (0 is replaced by replaceZeroSettings);
// hardRestartAdsr keeps its low 16 bits; sid1Address and sid2Address outside $0000..$FFFF
// get their start values; scopeWindow other than 0 or 1 becomes 0; routineCycleLimit outside
// 1..65535 becomes 3500. Called by loadSettings.
void boundLoadedSettings();

// Zero values that mean "not set": highlightStep 0 becomes 4, sid1Address 0 becomes $D400.
void replaceZeroSettings();

// The bounds the player depends on, for values from the file and the options alike:
// hardRestartFrames 1..2 and speedMultiplier 1..32; then hardRestartTicks.
void boundPlayerSettings();
