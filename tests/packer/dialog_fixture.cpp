// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialog_fixture.h"

#include <cstdio>
#include <thread>

#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/file_selector.h"
#include "editor/modal_loop.h"
#include "packer/packer_dialog.h"
#include "player/player_lock.h"
#include "support/key_script.h"

int PackerDialogFixture::selectorAnswer = 0;
std::string PackerDialogFixture::selectorName;
std::vector<SelectorCall> PackerDialogFixture::selectorCalls;
std::vector<ScreenRows> PackerDialogFixture::screens;
std::vector<std::vector<uint16_t>> PackerDialogFixture::screenColours;

namespace {

// A dialog that waits this long on the fake clock after the last scripted key is stuck.
constexpr uint32_t kStuckMs = 60000;
bool stuck = false;
int waitsWithTheLockHeld = 0;

ScreenRows screenRows() {
    ScreenRows rows;
    for (int y = 0; y < kScreenRows; ++y) rows.push_back(cellText(0, y, kScreenColumns));
    return rows;
}

std::vector<uint16_t> screenColourCells() {
    std::vector<uint16_t> colours;
    for (const ScreenCell& cell : textScreen.cells) colours.push_back(cell.colour);
    return colours;
}

// Tries the lock from a second thread, since a try_lock by the thread that already holds a
// standard mutex is undefined or, if recursive, succeeds. The join comes before free is read.
bool playerLockFree() {
    bool free = false;
    std::thread([&] {
        if (playerMutex.try_lock()) {
            free = true;
            playerMutex.unlock();
        }
    }).join();
    return free;
}

void recordingSleep(uint32_t ms) {
    auto& screens = PackerDialogFixture::screens;
    auto& colours = PackerDialogFixture::screenColours;
    ScreenRows rows = screenRows();
    std::vector<uint16_t> cellColours = screenColourCells();
    // Only a change of text or colour is stored, so idle waits add nothing, but a screen that
    // comes back later is stored again.
    if (screens.empty() || screens.back() != rows || colours.back() != cellColours) {
        screens.push_back(std::move(rows));
        colours.push_back(std::move(cellColours));
        if (!playerLockFree()) ++waitsWithTheLockHeld;
    }
    // With nextKeyTime at 5000, the first sleep that finds the clock above 65000 queues the quit;
    // stuck keeps it to one.
    if (!stuck && key_script::events.empty() && key_script::now > key_script::nextKeyTime + kStuckMs) {
        stuck = true;   // end the wait with a close request; the test then fails
        key_script::add(key_script::now, sdl_events::quit());
    }
    key_script::sleep(ms);
}

int scriptedSelector(char* name, char* filter, const char* title, int focus) {
    SelectorCall call{name, filter, title, focus, screenRows(), {}};
    const int rows[] = {16, 19, 22, 25};
    for (int k = 0; k < 4; ++k) call.valueColour[k] = textScreen.cells[rows[k] * kScreenColumns + 1].colour;
    PackerDialogFixture::selectorCalls.push_back(call);
    // A cancelled call leaves the caller's buffer untouched; a longer name is cut to fit with its
    // terminator.
    if (PackerDialogFixture::selectorAnswer)
        std::snprintf(name, kPackerNameBytes, "%s", PackerDialogFixture::selectorName.c_str());
    return PackerDialogFixture::selectorAnswer;
}

}  // namespace

void PackerDialogFixture::SetUp() {
    resetPackerTest();
    resetEditorState();
    textScreen.ready = 1;
    clearScreen();
    quitRequested = 0;
    // These outlive a test, so a failure would otherwise carry over into the next one.
    stuck = false;
    waitsWithTheLockHeld = 0;
    freshScript();
    packerFileSelector = scriptedSelector;
    selectorAnswer = 0;
    selectorName.clear();
    selectorCalls.clear();
    screens.clear();
    screenColours.clear();
}

void PackerDialogFixture::TearDown() {
    EXPECT_FALSE(stuck) << "the dialog waited for a key the script did not have";
    EXPECT_EQ(waitsWithTheLockHeld, 0);
    packerFileSelector = fileSelector;
    key_script::uninstall();
    textScreen.ready = 0;
}

// Drops the screens of the run before, so shown searches the latest run only, while selectorCalls
// keeps adding up within a test.
void PackerDialogFixture::freshScript() {
    key_script::install();
    setInputHooks({key_script::milliseconds, recordingSleep, key_script::pump, key_script::nextEvent});
    screens.clear();
    screenColours.clear();
}

void PackerDialogFixture::keys(const std::vector<SDL_Keycode>& codes) {
    for (SDL_Keycode code : codes) key_script::press(code, SDL_SCANCODE_UNKNOWN);
}

void PackerDialogFixture::runDialog() {
    runPacker();
    EXPECT_TRUE(key_script::allTaken()) << "the dialog ended before the script";
}

bool PackerDialogFixture::shown(int x, int y, const std::string& text) const {
    for (const ScreenRows& rows : screens)
        if (rows[y].compare(x, text.size(), text) == 0) return true;
    return false;
}

// Text in another colour does not end the search: a later screen may still match in every cell.
bool PackerDialogFixture::shown(int x, int y, const std::string& text, int colour) const {
    for (size_t k = 0; k < screens.size(); ++k) {
        if (screens[k][y].compare(x, text.size(), text) != 0) continue;
        bool inColour = true;
        for (size_t i = 0; i < text.size(); ++i)
            inColour = inColour && screenColours[k][y * kScreenColumns + x + int(i)] == colour;
        if (inColour) return true;
    }
    return false;
}

const ScreenRows* PackerDialogFixture::screenWithCentred(int y, const std::string& text) const {
    // Ten characters start at column 35, eleven at 34. Text over 80 characters would wrap the
    // unsigned subtraction. The returned pointer holds only until screens changes.
    const size_t x = (80 - text.size()) / 2;
    for (const ScreenRows& rows : screens)
        if (rows[y].compare(x, text.size(), text) == 0) return &rows;
    return nullptr;
}
