// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker from start to end: start-up, the main loop, writing the settings back.
#pragma once

// Runs the whole program. Returns when the program is to end: after the main loop, after
// the usage screen, or when the console or sound cannot start. The exit status is always 0.
void runTracker(int argc, char** argv);
