// SPDX-License-Identifier: GPL-2.0-or-later
// Prints the monitor window's layout as the library works it out on the display in
// $DISPLAY: `monitor_layout_probe [WIDTH HEIGHT]`, one line per widget, "name x y w h".
// Window tests run it to find the widgets without loading the toolkit into their process,
// where the library's window thread owns it.
#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

#include "monitor_layout.h"

int main(int argc, char** argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: monitor_layout_probe [WIDTH HEIGHT]\n");
        return 2;
    }
    fl_open_display();
    if (!fl_display) return 1;
    const int width = argc == 3 ? std::atoi(argv[1]) : 0;
    const int height = argc == 3 ? std::atoi(argv[2]) : 0;
    const MonitorLayout layout = layoutMonitor(measureMonitorTexts(), width, height);
    std::printf("window 0 0 %d %d\n", layout.width, layout.height);
    std::printf("cell 0 0 %d %d\n", layout.columnWidth, layout.rowHeight);
    const struct {
        const char* name;
        const Rect& rect;
    } widgets[] = {{"title", layout.title},         {"chips", layout.chips}, {"outfile", layout.outfile},
                   {"update", layout.update},       {"toOutfile", layout.toOutfile},
                   {"write", layout.write},         {"grid", layout.grid},   {"mute", layout.mute}};
    for (const auto& widget : widgets)
        std::printf("%s %d %d %d %d\n", widget.name, widget.rect.x, widget.rect.y, widget.rect.w, widget.rect.h);
    return 0;
}
