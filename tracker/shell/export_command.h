// SPDX-License-Identifier: GPL-2.0-or-later
// The command lines that run without the window: --help, --version, and the exports,
// --render (the song as a WAV file), --pack (the packer's output file), --cycles (a report
// of the packed play routine's cycles, see cycles_command.h) and --verify (the packed song
// against the tracker, see verify_command.h). All take the configuration file and the slash
// options as a normal run does, and never write the configuration back.
#pragma once

// True when the arguments ask for one of these; status is then the exit status (0, or 1 with
// a message on standard error). False for a normal run of the tracker.
bool runExportCommand(int argc, char** argv, int& status);

// "tessduo: " and the message on standard error, with a line end: every export's failures and
// notes.
void exportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
