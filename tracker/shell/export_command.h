// SPDX-License-Identifier: GPL-2.0-or-later
// The command lines that run without the window: --help, --version, the two exports,
// --render (the song as a WAV file) and --pack (the packer's output file), and --verify (the
// packed song against the tracker, in shell/verify_command.h). All take the configuration
// file and the slash options as a normal run does, and never write the configuration back.
#pragma once

// True when the arguments ask for one of these; status is then the exit status (0, or 1 with
// a message on standard error). False for a normal run of the tracker.
bool runExportCommand(int argc, char** argv, int& status);
