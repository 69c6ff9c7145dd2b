// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's window on the X display in $DISPLAY, seen from outside through xdotool and
// ImageMagick as a person's desktop would see it.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "support/rgb_image.h"

inline constexpr const char* kXdotool = "/usr/bin/xdotool";
inline constexpr const char* kTrackerWindowName = "^Tessera Stereo$";

// Waits until the process has a window with the tracker's name and returns its id, or an
// empty string (with what xdotool said in *output) when none showed within timeoutSeconds.
std::string trackerWindowOf(pid_t pid, int timeoutSeconds, std::string* output);

// The window's picture through /usr/bin/import and /usr/bin/convert; the files go to
// `folder`. 1, or 0 when a tool failed or its picture was not readable.
int screenshot(const std::string& window, const std::filesystem::path& folder, int toolSeconds,
               Image* image);
