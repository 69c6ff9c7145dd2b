// SPDX-License-Identifier: GPL-2.0-or-later
// The command lines that run without the window: --help, --version, and the exports,
// --render (the song as a WAV file), --pack (the packer's output file), --cycles (a report
// of the packed play routine's cycles, see cycles_command.h) and --verify (the packed song
// against the tracker, see verify_command.h). All take the configuration file and the slash
// options as a normal run does, and never write the configuration back.
#pragma once

#include <memory>

struct PackedSong;

// True when the arguments ask for one of these; status is then the exit status (0, or 1 with
// a message on standard error). False for a normal run of the tracker.
bool runExportCommand(int argc, char** argv, int& status);

// "tessduo: " and the message on standard error, with a line end: every export's failures and
// notes.
void exportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The loaded song packed (its data taken under the player lock) with the playroutine image
// of `kind` (Standard or Gamemusic); null after the packer's message through exportFailure.
std::unique_ptr<PackedSong> packSongForExport(int kind);

// A packer dialog message (a printf format with one number, padded to blank its screen row)
// through exportFailure, without the padding.
void failWithDialogMessage(const char* format, int value);
