// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window's layout on the display in $DISPLAY, from build/tests/monitor_layout_probe
// (a process of its own, so the test's process never touches the toolkit the library runs).
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "monitor_layout.h"
#include "support/process.h"

// The layout for a window of that inside size (0 for the first size); width 0 when the
// probe failed.
inline MonitorLayout probedMonitorLayout(int width = 0, int height = 0) {
    const std::string probe = std::string(TESSDUO_BINARY_DIR) + "/tests/monitor_layout_probe";
    const CommandResult result = runCommand({probe, std::to_string(width), std::to_string(height)}, 60);
    MonitorLayout layout;
    if (result.status != 0) return layout;
    std::map<std::string, Rect> rects;
    std::istringstream lines(result.output);
    std::string name;
    for (Rect rect; lines >> name >> rect.x >> rect.y >> rect.w >> rect.h;) rects[name] = rect;
    const char* names[] = {"window", "cell", "title", "chips", "outfile", "update", "toOutfile", "write", "grid", "mute"};
    for (const char* wanted : names)
        if (!rects.count(wanted)) return layout;
    layout.title = rects["title"];
    layout.chips = rects["chips"];
    layout.outfile = rects["outfile"];
    layout.update = rects["update"];
    layout.toOutfile = rects["toOutfile"];
    layout.write = rects["write"];
    layout.grid = rects["grid"];
    layout.mute = rects["mute"];
    layout.columnWidth = rects["cell"].w;
    layout.rowHeight = rects["cell"].h;
    layout.width = rects["window"].w;
    layout.height = rects["window"].h;
    return layout;
}
