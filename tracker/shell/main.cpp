// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/export_command.h"
#include "shell/startup.h"

// Lets the export command claim the run and set the exit status; otherwise starts the tracker.
int main(int argc, char** argv) {
    int status = 0;
    if (runExportCommand(argc, argv, status)) return status;
    runTracker(argc, argv);
    return 0;
}
