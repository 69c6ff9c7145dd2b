// SPDX-License-Identifier: GPL-2.0-or-later
#include "monitor_layout.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

int toolkitWidth(MonitorFont font, const char* text) {
    fl_font(font.face, font.size);
    return static_cast<int>(std::ceil(fl_width(text)));
}

int toolkitHeight(MonitorFont font) {
    fl_font(font.face, font.size);
    return fl_height();
}

// The widest of the digits.
char widestDigit(const TextMeasure& measure, MonitorFont font, const char* digits) {
    char widest = digits[0];
    int widestWidth = -1;
    for (const char* d = digits; *d; ++d) {
        const char text[2] = {*d, 0};
        const int width = measure.width(font, text);
        if (width > widestWidth) {
            widestWidth = width;
            widest = *d;
        }
    }
    return widest;
}

// Some space between the widgets of a row, beside the room the widgets keep themselves.
constexpr int kRowGap = 2;
constexpr int kColumnGap = 12;
constexpr int kMargin = 4;
constexpr int kGridX = 8;
// A cell keeps 3 pixels on either side of its text.
constexpr int kCellRoom = 6;
// A slanted font's last letter reaches beyond its advance.
constexpr int slant(MonitorFont font) { return font.size / 8; }

}  // namespace

const TextMeasure kToolkitMeasure{toolkitWidth, toolkitHeight};

MonitorTextSizes measureMonitorTexts(const TextMeasure& measure) {
    auto widest = [&measure](MonitorFont font, std::initializer_list<const char*> texts) {
        int width = 0;
        for (const char* text : texts) width = std::max(width, measure.width(font, text));
        return width;
    };
    MonitorTextSizes sizes;
    sizes.titleWidth = measure.width(kTitleFont, kTitleText);
    sizes.titleHeight = measure.height(kTitleFont);
    sizes.normalHeight = measure.height(kNormalFont);
    sizes.chipItemWidth = widest(kNormalFont, {kChipItems[0], kChipItems[1], kChipItems[2], kChipItems[3]});
    sizes.outfileWidth = measure.width(kNormalFont, kOutfileText);
    sizes.updateWidth = measure.width(kNormalFont, kUpdateText);
    sizes.toOutfileWidth = measure.width(kNormalFont, kToOutfileText);

    // Chip, register and value come as bytes and are shown as received: three decimal
    // digits, two hex digits, each the widest there is.
    const std::string decimal(3, widestDigit(measure, kWriteFont, "0123456789"));
    const std::string hex(2, widestDigit(measure, kWriteFont, "0123456789ABCDEF"));
    const std::string write = decimal + ": r " + decimal + "($" + hex + ") v " + decimal + "($" + hex + ")";
    sizes.writeWidth = widest(kWriteFont, {kFirstWriteText, write.c_str()});
    sizes.writeHeight = measure.height(kWriteFont);
    sizes.muteWidth = widest(kNormalFont, {kMuteTexts[0], kMuteTexts[1], kMuteTexts[2]});

    const std::string cell(2, widestDigit(measure, kGridFont, "0123456789ABCDEF"));
    sizes.cellWidth = widest(kGridFont, {cell.c_str(), "0:", "1:", "2:", "3:"});
    sizes.cellHeight = measure.height(kGridFont);
    sizes.gridFrame = Fl::box_dw(kGridBox);
    return sizes;
}

MonitorLayout layoutMonitor(const MonitorTextSizes& sizes, int width, int height) {
    MonitorLayout layout;
    // The smallest layout first, row by row.
    layout.title = {0, 0, sizes.titleWidth + kLabelRoom + slant(kTitleFont), sizes.titleHeight};

    const int chipsHeight = std::max(22, sizes.normalHeight + 2 * kChoiceFrame + 4);
    layout.chips = {0, layout.title.bottom() + kRowGap, sizes.chipItemWidth + choiceRoom(chipsHeight),
                    chipsHeight};
    layout.outfile = {layout.chips.right() + kColumnGap / 2, layout.chips.y,
                      sizes.outfileWidth + 2 * kButtonFrame + 8,
                      std::max(17, sizes.normalHeight + 2 * kButtonFrame)};

    const int checkHeight = std::max({17, sizes.normalHeight + 2, kNormalFont.size + 4});
    layout.update = {0, layout.chips.bottom() + kRowGap, checkRoom(kNormalFont) + sizes.updateWidth + kMargin,
                     checkHeight};
    layout.toOutfile = {layout.update.right() + kColumnGap, layout.update.y,
                        checkRoom(kNormalFont) + sizes.toOutfileWidth + kMargin, checkHeight};

    layout.write = {0, layout.update.bottom(), sizes.writeWidth + kLabelRoom, sizes.writeHeight + 1};

    layout.columnWidth = sizes.cellWidth + kCellRoom;
    layout.rowHeight = sizes.cellHeight;
    layout.grid = {kGridX, layout.write.bottom() + kMargin, kGridColumns * layout.columnWidth + sizes.gridFrame,
                   kGridRows * layout.rowHeight + sizes.gridFrame};
    layout.mute = {kGridX, layout.grid.bottom() + 1, sizes.muteWidth + kLabelRoom, sizes.normalHeight};

    const int smallestWidth = std::max({layout.title.right(), layout.outfile.right() + kMargin,
                                        layout.toOutfile.right() + kMargin, layout.write.right(),
                                        layout.grid.right() + kGridX, layout.mute.right()});
    const int smallestHeight = layout.mute.bottom() + kMargin;

    // The room a larger window gives goes to the grid's cells, all of a size, so what is left
    // over is less than a cell's share of a pixel each; the mute line follows the grid down.
    // The labels that change their texts reach to the window's right edge.
    layout.width = std::max(width, smallestWidth);
    layout.height = std::max(height, smallestHeight);
    layout.columnWidth += (layout.width - smallestWidth) / kGridColumns;
    layout.rowHeight += (layout.height - smallestHeight) / kGridRows;
    layout.grid.w = kGridColumns * layout.columnWidth + sizes.gridFrame;
    layout.grid.h = kGridRows * layout.rowHeight + sizes.gridFrame;
    layout.mute.y = layout.grid.bottom() + 1;
    layout.title.w = layout.width - layout.title.x;
    layout.write.w = layout.width - layout.write.x;
    layout.mute.w = layout.width - layout.mute.x;
    return layout;
}
