// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window's layout against every text its widgets can show: in the toolkit's
// fonts on the display of xvfb-run, and in a made-up font far wider than any the toolkit
// picks (no display needed for that one). Each text fits its widget with the room the
// toolkit's widget keeps around it, no two widgets overlap, the grid's cells fit in a real
// table without scroll bars, and a larger window goes to the grid.
#include <gtest/gtest.h>

// After gtest: the X headers define None and Bool.
#include <FL/Fl.H>
#include <FL/Fl_Table.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "monitor_layout.h"

namespace {

// Every character as wide as the font is high, lines twice as high.
const TextMeasure kWideMeasure{
    [](MonitorFont font, const char* text) { return static_cast<int>(std::string(text).size()) * font.size; },
    [](MonitorFont font) { return 2 * font.size; }};

std::vector<std::string> writeTexts() {
    std::vector<std::string> texts{kFirstWriteText};
    char text[48];
    for (int v = 0; v < 256; ++v) {
        std::snprintf(text, sizeof text, "%d: r %d($%02X) v %d($%02X)", v, v, v, v, v);
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> cellTexts() {
    std::vector<std::string> texts{"0:", "1:", "2:", "3:"};
    char text[4];
    for (int v = 0; v < 256; ++v) {
        std::snprintf(text, sizeof text, "%02X", v);
        texts.push_back(text);
    }
    return texts;
}

// The grid as the window makes it, to see whether the table would need scroll bars.
class Grid : public Fl_Table {
public:
    explicit Grid(const MonitorLayout& layout)
        : Fl_Table(layout.grid.x, layout.grid.y, layout.grid.w, layout.grid.h) {
        box(kGridBox);
        rows(kGridRows);
        cols(kGridColumns);
        row_height_all(layout.rowHeight);
        col_width_all(layout.columnWidth);
        end();
    }
    bool scrolls() const { return hscrollbar->visible() || vscrollbar->visible(); }

protected:
    void draw_cell(TableContext, int, int, int, int, int, int) override {}
};

// Empty, or a line for each text that does not fit and each pair of widgets that overlap.
std::string problems(const MonitorLayout& layout, const TextMeasure& measure) {
    std::ostringstream out;
    auto fits = [&](const char* widget, const Rect& rect, MonitorFont font, const std::string& text,
                    int room, int frame) {
        const int width = measure.width(font, text.c_str()) + room;
        const int height = measure.height(font) + frame;
        if (rect.w < width || rect.h < height)
            out << widget << " is " << rect.w << "x" << rect.h << ", \"" << text << "\" needs " << width << "x"
                << height << "\n";
    };
    fits("title", layout.title, kTitleFont, kTitleText, kLabelRoom, 0);
    for (const char* item : kChipItems)
        fits("chip list", layout.chips, kNormalFont, item, choiceRoom(layout.chips.h), 2 * kChoiceFrame);
    fits("outfile", layout.outfile, kNormalFont, kOutfileText, 2 * kButtonFrame, 2 * kButtonFrame);
    fits("update", layout.update, kNormalFont, kUpdateText, checkRoom(kNormalFont), 0);
    fits("to outfile", layout.toOutfile, kNormalFont, kToOutfileText, checkRoom(kNormalFont), 0);
    for (const std::string& text : writeTexts()) fits("write label", layout.write, kWriteFont, text, kLabelRoom, 0);
    for (const char* text : kMuteTexts) fits("mute line", layout.mute, kNormalFont, text, kLabelRoom, 0);
    const Rect cell{0, 0, layout.columnWidth, layout.rowHeight};
    for (const std::string& text : cellTexts()) fits("grid cell", cell, kGridFont, text, 2, 0);
    if (Grid(layout).scrolls()) out << "the grid needs scroll bars\n";

    const struct {
        const char* name;
        Rect rect;
    } widgets[] = {{"title", layout.title},          {"chip list", layout.chips},  {"outfile", layout.outfile},
                   {"update", layout.update},        {"to outfile", layout.toOutfile},
                   {"write label", layout.write},    {"grid", layout.grid},        {"mute line", layout.mute}};
    for (size_t i = 0; i < std::size(widgets); ++i) {
        const Rect& a = widgets[i].rect;
        if (a.x < 0 || a.y < 0 || a.right() > layout.width || a.bottom() > layout.height)
            out << widgets[i].name << " reaches out of the " << layout.width << "x" << layout.height << " window\n";
        for (size_t j = i + 1; j < std::size(widgets); ++j) {
            const Rect& b = widgets[j].rect;
            if (a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom())
                out << widgets[i].name << " overlaps " << widgets[j].name << "\n";
        }
    }
    return out.str();
}

void expectFirstSizeAndLarger(const TextMeasure& measure) {
    const MonitorLayout first = layoutMonitor(measureMonitorTexts(measure));
    EXPECT_EQ(problems(first, measure), "");

    // Below the first size in either direction, the window keeps that direction's first size.
    const MonitorLayout small = layoutMonitor(measureMonitorTexts(measure), first.width - 40, 10);
    EXPECT_EQ(small.width, first.width);
    EXPECT_EQ(small.height, first.height);
    EXPECT_EQ(small.grid.w, first.grid.w);
    EXPECT_EQ(small.grid.h, first.grid.h);

    const MonitorLayout large = layoutMonitor(measureMonitorTexts(measure), first.width + 150, first.height + 260);
    EXPECT_EQ(problems(large, measure), "");
    EXPECT_EQ(large.width, first.width + 150);
    EXPECT_EQ(large.height, first.height + 260);
    // The cells take the room, up to less than a cell's share of a pixel each.
    EXPECT_GT(large.grid.w, first.grid.w + 150 - kGridColumns);
    EXPECT_GT(large.grid.h, first.grid.h + 260 - kGridRows);
    EXPECT_GE(large.columnWidth, first.columnWidth + 150 / kGridColumns);
    EXPECT_GE(large.rowHeight, first.rowHeight + 260 / kGridRows);
    // The widgets above the grid keep their places and sizes; the mute line stays below it,
    // at the bottom.
    for (auto rect : {&MonitorLayout::chips, &MonitorLayout::outfile, &MonitorLayout::update,
                      &MonitorLayout::toOutfile}) {
        EXPECT_EQ((large.*rect).x, (first.*rect).x);
        EXPECT_EQ((large.*rect).y, (first.*rect).y);
        EXPECT_EQ((large.*rect).w, (first.*rect).w);
        EXPECT_EQ((large.*rect).h, (first.*rect).h);
    }
    EXPECT_GE(large.mute.y, large.grid.bottom());
    EXPECT_GT(large.mute.y, first.mute.y + 260 - kGridRows);
}

TEST(MonitorLayout, EveryTextFitsInTheDisplaysFontsAtTheFirstSizeAndLarger) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
    fl_open_display();
    ASSERT_NE(fl_display, nullptr);
    expectFirstSizeAndLarger(kToolkitMeasure);
}

TEST(MonitorLayout, EveryTextFitsInAFarWiderFont) { expectFirstSizeAndLarger(kWideMeasure); }

}  // namespace
