// SPDX-License-Identifier: GPL-2.0-or-later
#include "monitor_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Table.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <atomic>
#include <cstdio>
#include <thread>

#include "monitor_layout.h"
#include "monitor_log.h"
#include "monitor_state.h"

namespace {

constexpr const char* kTitle = "Fauxchip v0.2 - register monitor of the tessduo HardSID path";
constexpr const char* kSaveTitle = "Save the writes to";
constexpr const char* kSaveFilter = "view: text (*.txt)\t*.txt\nview: all (*.*)\t*.*";

// Text grid: cell (column, row) with column 0 and row 0 the headers; register n of chip d is
// cell (d + 1, n + 1).
class RegisterGrid : public Fl_Table {
public:
    explicit RegisterGrid(const MonitorLayout& layout)
        : Fl_Table(layout.grid.x, layout.grid.y, layout.grid.w, layout.grid.h) {
        box(kGridBox);
        rows(kGridRows);
        cols(chosenChipCount.load() + 1);
        cellSizes(layout);
        end();
    }

    void cellSizes(const MonitorLayout& layout) {
        row_height_all(layout.rowHeight);
        col_width_all(layout.columnWidth);
    }

    void setCell(int column, int row, const char* text) {
        if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return;
        std::snprintf(text_[row][column], sizeof text_[row][column], "%s", text);
    }

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int w, int h) override {
        if (context != CONTEXT_CELL) return;
        const bool header = row == 0 || column == 0;
        fl_push_clip(x, y, w, h);
        fl_color(header ? FL_BACKGROUND_COLOR : FL_WHITE);
        fl_rectf(x, y, w, h);
        fl_color(FL_BLACK);
        fl_font(kGridFont.face, kGridFont.size);
        if (row < kGridRows && column < kGridColumns)
            fl_draw(text_[row][column], x, y, w, h, FL_ALIGN_CENTER);
        fl_pop_clip();
    }

private:
    char text_[kGridRows][kGridColumns][4] = {};
};

struct MonitorWindow {
    Fl_Window* window = nullptr;
    Fl_Box* label3 = nullptr;
    Fl_Choice* sidow = nullptr;
    Fl_Button* button1 = nullptr;
    Fl_Check_Button* checkBox1 = nullptr;
    Fl_Check_Button* savef = nullptr;
    Fl_Box* label2 = nullptr;
    RegisterGrid* tbl = nullptr;
    Fl_Box* muteline = nullptr;
};

// Only the window's thread touches it.
MonitorWindow monitor;

void moveTo(Fl_Widget* widget, const Rect& rect) { widget->resize(rect.x, rect.y, rect.w, rect.h); }

void place(const MonitorLayout& layout) {
    moveTo(monitor.label3, layout.title);
    moveTo(monitor.sidow, layout.chips);
    moveTo(monitor.button1, layout.outfile);
    moveTo(monitor.checkBox1, layout.update);
    moveTo(monitor.savef, layout.toOutfile);
    moveTo(monitor.label2, layout.write);
    moveTo(monitor.tbl, layout.grid);
    monitor.tbl->cellSizes(layout);
    moveTo(monitor.muteline, layout.mute);
    monitor.window->redraw();
}

// Lays its widgets out again for each new size, so that the grid takes the room and the
// other widgets keep theirs.
class MonitorFrame : public Fl_Window {
public:
    MonitorFrame(const MonitorTextSizes& sizes, const MonitorLayout& layout, const char* title)
        : Fl_Window(layout.width, layout.height, title), sizes_(sizes) {}

    void resize(int x, int y, int w, int h) override {
        const bool sized = w != this->w() || h != this->h();
        Fl_Window::resize(x, y, w, h);
        if (sized && monitor.tbl) place(layoutMonitor(sizes_, w, h));
    }

private:
    MonitorTextSizes sizes_;
};

std::atomic<bool> stopping{false};
std::atomic<bool> running{false};
std::atomic<bool> displayLost{false};
std::thread* windowThread = nullptr;

void sidowChange(Fl_Widget*, void*) {
    const int chips = monitor.sidow->value() + 1;
    chosenChipCount.store(chips);
    monitor.tbl->cols(chips + 1);
    monitor.tbl->redraw();
}

void button1Click(Fl_Widget*, void*) {
    Fl_Native_File_Chooser dialog(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    dialog.title(kSaveTitle);
    dialog.filter(kSaveFilter);
    // 0 when a file was chosen; cancelling or a failed dialog leaves everything as it was.
    const int result = dialog.show();
    // Closed because the library is going: a name typed but never confirmed empties nothing.
    if (stopping.load()) return;
    if (result != 0 || !dialog.filename()) return;
    if (!chooseLogFile(dialog.filename())) return;
    monitor.savef->activate();
    monitor.savef->value(1);
}

void checkBox1Click(Fl_Widget*, void*) { updatingDisplay.store(monitor.checkBox1->value() != 0); }

void savefClick(Fl_Widget*, void*) { setLogging(monitor.savef->value() != 0); }

// Neither the close button nor Escape closes the monitor: it lives as long as the library.
void keepOpen(Fl_Widget*, void*) {}

void writeHeaders() {
    char text[4];
    for (int chip = 0; chip < kMonitorChips; ++chip) {
        std::snprintf(text, sizeof text, "%d:", chip);
        monitor.tbl->setCell(chip + 1, 0, text);
    }
    for (int reg = 0; reg < kMonitorRegisters; ++reg) {
        std::snprintf(text, sizeof text, "%02X", reg);
        monitor.tbl->setCell(0, reg + 1, text);
    }
}

template <class Widget>
Widget* labelled(Widget* widget, MonitorFont font = kNormalFont) {
    widget->labelfont(font.face);
    widget->labelsize(font.size);
    return widget;
}

// The window as it is created: four chips chosen, "update " checked, "to outfile" enabled
// only when a log file was named before (then checked), the mute line not yet called.
void createWindow() {
    const MonitorTextSizes sizes = measureMonitorTexts();
    const MonitorLayout layout = layoutMonitor(sizes);
    MonitorFrame* window = new MonitorFrame(sizes, layout, kTitle);
    window->position((Fl::w() - layout.width) / 2, (Fl::h() - layout.height) / 2);
    window->callback(keepOpen);
    monitor.window = window;

    const Rect& title = layout.title;
    monitor.label3 = labelled(new Fl_Box(title.x, title.y, title.w, title.h, kTitleText), kTitleFont);
    monitor.label3->labelcolor(FL_RED);
    monitor.label3->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);

    const Rect& chips = layout.chips;
    monitor.sidow = labelled(new Fl_Choice(chips.x, chips.y, chips.w, chips.h));
    monitor.sidow->textfont(kNormalFont.face);
    monitor.sidow->textsize(kNormalFont.size);
    for (const char* item : kChipItems) monitor.sidow->add(item, 0, nullptr, nullptr, 0);
    monitor.sidow->tooltip("numer of SID chips");
    monitor.sidow->value(chosenChipCount.load() - 1);
    monitor.sidow->callback(sidowChange);

    const Rect& outfile = layout.outfile;
    monitor.button1 = labelled(new Fl_Button(outfile.x, outfile.y, outfile.w, outfile.h, kOutfileText));
    monitor.button1->callback(button1Click);

    const Rect& update = layout.update;
    monitor.checkBox1 = labelled(new Fl_Check_Button(update.x, update.y, update.w, update.h, kUpdateText));
    monitor.checkBox1->value(updatingDisplay.load() ? 1 : 0);
    monitor.checkBox1->callback(checkBox1Click);

    const Rect& toOutfile = layout.toOutfile;
    monitor.savef = labelled(new Fl_Check_Button(toOutfile.x, toOutfile.y, toOutfile.w, toOutfile.h, kToOutfileText));
    monitor.savef->value(loggingOn() ? 1 : 0);
    if (!logFileChosen()) monitor.savef->deactivate();
    monitor.savef->callback(savefClick);

    const Rect& write = layout.write;
    monitor.label2 = labelled(new Fl_Box(write.x, write.y, write.w, write.h, kFirstWriteText), kWriteFont);
    monitor.label2->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    monitor.label2->box(FL_FLAT_BOX);   // a shorter text must cover the longer one before

    monitor.tbl = new RegisterGrid(layout);
    writeHeaders();

    const Rect& mute = layout.mute;
    monitor.muteline = labelled(new Fl_Box(mute.x, mute.y, mute.w, mute.h, kMuteTexts[0]));
    monitor.muteline->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    monitor.muteline->box(FL_FLAT_BOX);

    window->end();
    window->resizable(monitor.tbl);
    // No larger limit: the grid takes whatever the window gains.
    window->size_range(layout.width, layout.height);
    window->show();
}

void showWrite(const ShownWrite& write) {
    char text[48];
    std::snprintf(text, sizeof text, "%d: r %d($%02X) v %d($%02X)", write.chip, write.reg, write.reg,
                  write.value, write.value);
    monitor.label2->copy_label(text);
}

// Runs on the window's thread whenever callers left something; also inside the save
// dialog's own loop, so the monitor stays live while a file is being chosen.
void applyUpdate(void*) {
    DisplayUpdate update;
    if (!takeUpdate(&update)) return;
    // Only brought back when iconified: raising it over the host's window would take the
    // musician's keys away from the tracker.
    if (update.show && !monitor.window->visible()) monitor.window->show();
    if (update.labelChanged) showWrite(update.label);
    bool cells = false;
    char text[4];
    for (int chip = 0; chip < kMonitorChips; ++chip) {
        for (int reg = 0; reg < kMonitorRegisters; ++reg) {
            if (!update.cellChanged[chip][reg]) continue;
            std::snprintf(text, sizeof text, "%02X", update.cells[chip][reg]);
            monitor.tbl->setCell(chip + 1, reg + 1, text);
            cells = true;
        }
    }
    if (cells) monitor.tbl->redraw();
    if (update.mute >= 0) monitor.muteline->copy_label(update.mute ? kMuteTexts[1] : kMuteTexts[2]);
}

void wakeWindow() { Fl::awake(applyUpdate, nullptr); }

// Ends whatever loop the window's thread is in: the main loop sees `stopping`; an open menu
// holds the grab and runs its own loop until it reads Escape, which is handed to it as its
// loop would read it; the save dialog's loop runs until its window goes.
void closeWindows(void*) {
    if (Fl_Window* menu = Fl::grab()) {
        Fl::e_keysym = FL_Escape;
        menu->handle(FL_KEYBOARD);
    }
    while (Fl_Window* window = Fl::first_window()) {
        window->hide();
        if (Fl::first_window() == window) break;
    }
}

// Xlib's own answer to a broken connection ends the whole process from this thread, taking
// the host and its unsaved work with it. For the monitor's connection the handlers return
// instead, which ends only the monitor: its loops are closed as at a stop, and the library
// goes on without a window. The host's connections keep the handler they had.
// Read by whichever thread's connection breaks.
std::atomic<Display*> monitorDisplay{nullptr};
std::atomic<XIOErrorHandler> hostIoErrorHandler{nullptr};

int ioErrorHandler(Display* display) {
    const XIOErrorHandler host = hostIoErrorHandler.load();
    if (display != monitorDisplay.load() && host) return host(display);
    return 0;
}

void displayGone(Display*, void*) {
    if (displayLost.exchange(true)) return;
    Fl::awake(closeWindows, nullptr);
}

void runWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    monitorDisplay.store(display);
    hostIoErrorHandler.store(XSetIOErrorHandler(ioErrorHandler));
    XSetIOErrorExitHandler(display, displayGone, nullptr);
    fl_open_display(display);
    Fl::lock();
    // The toolkit's own save dialog rather than GTK's: GTK's runs a loop of its own that
    // takes no part in this thread's events, so neither the monitor's updates nor the stop at
    // the program's end would reach this thread while it is open.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    FL_NORMAL_SIZE = kNormalFont.size;
    createWindow();
    running.store(true);
    setWakeWindow(wakeWindow);
    while (!stopping.load() && !displayLost.load()) Fl::wait();
    setWakeWindow(nullptr);
    if (!displayLost.load()) {
        monitor.window->hide();
        // The unmap would otherwise wait in the client's buffer for a flush that never comes.
        XSync(fl_display, False);
    }
    // The library's code may be unloaded next: the host's handler goes back, unless the host
    // has set one of its own meanwhile.
    const XIOErrorHandler current = XSetIOErrorHandler(hostIoErrorHandler.load());
    if (current != ioErrorHandler) XSetIOErrorHandler(current);
    Fl::unlock();
}

void stopMonitorWindow() {
    if (!windowThread) return;
    stopping.store(true);
    if (running.load()) Fl::awake(closeWindows, nullptr);
    windowThread->join();
    delete windowThread;
    windowThread = nullptr;
}

}  // namespace

void startMonitorWindow() {
    if (windowThread) return;
    windowThread = new std::thread(runWindow);
    // A static of the library's own: its destructor runs when the library is unloaded as
    // well as at the program's end, before the toolkit's statics go (they were made first).
    // A plain atexit would not do: a sanitizer's atexit forgets which library it came from
    // and calls it after an unload.
    struct StopAtUnload {
        ~StopAtUnload() { stopMonitorWindow(); }
    };
    static StopAtUnload stopAtUnload;
}
