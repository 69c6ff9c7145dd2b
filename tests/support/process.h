// SPDX-License-Identifier: GPL-2.0-or-later
// Running real programs from tests: start with a given environment and folder, wait with a
// deadline, capture what a command prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

using Environment = std::vector<std::string>;   // "NAME=value" entries

// The test's own environment with the given variables set (or replaced).
Environment environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides);

// Starts argv[0] (a full path) in folder `cwd`; stdout and stderr go to outputFd when it is
// not -1. Returns the process id, or -1.
pid_t startProcess(const std::vector<std::string>& argv, const Environment& environment,
                   const std::string& cwd, int outputFd = -1);

// The exit status (0..255), 128 + the signal when a signal ended it, or -1 when it had not
// ended within timeoutSeconds (it is then killed and reaped).
int waitForExit(pid_t pid, int timeoutSeconds);

struct CommandResult {
    int status;           // as waitForExit
    std::string output;   // stdout and stderr
};

// Runs a command to its end with the test's environment.
CommandResult runCommand(const std::vector<std::string>& argv, int timeoutSeconds);

// Waits until the process catches the signal (it has installed a handler for it). 1 or 0 on
// timeout or when the process has gone.
int waitForSignalHandler(pid_t pid, int signal, int timeoutSeconds);
