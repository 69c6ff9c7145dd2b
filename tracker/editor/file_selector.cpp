// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/file_selector.h"

#include "editor/main_screen.h"

// Until the dialog itself is built every call is a cancel.
int fileSelector(char*, char*, const char*, int) {
    drawFullScreen();
    return 0;
}
