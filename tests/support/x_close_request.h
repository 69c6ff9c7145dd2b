// SPDX-License-Identifier: GPL-2.0-or-later
// The close button of a window manager, which Xvfb has none of: WM_DELETE_WINDOW sent to the
// window in a WM_PROTOCOLS client message, as a desktop does when the window is closed.
#pragma once

#include <string>

// To the window (an id as xdotool prints it) on $DISPLAY; false when it could not be sent.
bool sendCloseRequest(const std::string& window);
