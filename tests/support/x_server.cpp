// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/x_server.h"

#include <csignal>

#include <unistd.h>

#include "support/process.h"

namespace {

// Runs Xvfb as a child that writes its display number into a pipe, and later ends it with SIGTERM.
constexpr const char* kXvfb = "/usr/bin/Xvfb";

}  // namespace

int startXServer(const std::string& screen, XServer* server) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    server->pid = startProcess(
        {kXvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        environmentWith({}), "");
    // The parent's write end must be closed before the loop, or a child that dies silently would
    // never produce end of file and read would block.
    close(fds[1]);
    std::string number;
    char c;
    while (server->pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (server->pid <= 0 || number.empty()) return 0;
    server->display = ":" + number;
    return 1;
}

void stopXServer(XServer* server, int timeoutSeconds) {
    if (server->pid <= 0) return;
    kill(server->pid, SIGTERM);
    waitForExit(server->pid, timeoutSeconds);
    server->pid = -1;
}
