// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup.h"

int main(int argc, char** argv) {
    runTracker(argc, argv);
    return 0;
}
