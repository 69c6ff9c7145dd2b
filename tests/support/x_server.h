// SPDX-License-Identifier: GPL-2.0-or-later
// An X server of the test's own: Xvfb picks a free display and reports its number once it
// accepts clients, so servers started at the same time never meet.
#pragma once

#include <string>

#include <sys/types.h>

struct XServer {
    pid_t pid = -1;
    std::string display;   // ":N"
};

// Starts Xvfb with one screen of the given geometry ("1280x1024x24"). 1, or 0 when it did not
// start (server->pid is then still set when a process was started, for stopXServer).
int startXServer(const std::string& screen, XServer* server);

// Ends the server started by startXServer, if any.
void stopXServer(XServer* server, int timeoutSeconds);
