// SPDX-License-Identifier: GPL-2.0-or-later
// The file dialog in real temporary folders, driven by scripted keys: the list it builds
// (roots, folders, filtered files, limits, order), what it draws, every key, the folders it
// enters and keeps, and the close request.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/file_selector.h"
#include "editor/main_screen.h"
#include "editor/modal_loop.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"
#include "support/key_script.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInside = 6;        // first column inside the box
constexpr int kInsideCells = 68;
constexpr int kCursorCycle[] = {1, 2, 7, 2};

// The screen as it stood when a key went down: what the user saw after the previous key.
struct Shot {
    std::vector<ScreenCell> cells;
    int phase;
    std::string text(int x, int y, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s += char(cells[y * kScreenColumns + x + i].character & 0xFF);
        return s;
    }
    int colour(int x, int y) const { return cells[y * kScreenColumns + x].colour; }
    // The 68 cells inside the box on a row.
    std::string row(int y) const { return text(kInside, y, kInsideCells); }
};
std::vector<Shot> shots;

void shootBeforeKeys() {
    if (!key_script::keyDownDue()) return;
    shots.push_back({std::vector<ScreenCell>(textScreen.cells, textScreen.cells + kScreenCells), cursorPhase});
}

std::string padded(const std::string& text, size_t width) {
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

std::string listRow(const std::string& name, const char* tail = "        ") { return padded(name, 60) + tail; }
std::string folderRow(const std::string& name) { return listRow(name, "   <DIR>"); }
std::string rootRow(const std::string& name) { return listRow(name, "   <DRV>"); }
const std::string kBlankRow(kInsideCells, ' ');

void touch(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

void pressKey(SDL_Keycode key, int times = 1) {
    for (int i = 0; i < times; ++i) key_script::press(key, SDL_SCANCODE_UNKNOWN);
}

void typeText(const std::string& text) {
    for (char c : text) key_script::type(c);
}

class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work_.path.empty());
        ASSERT_FALSE(home_.path.empty());
        work = fs::canonical(work_.path).string();
        home = fs::canonical(home_.path).string();
        const char* oldHome = std::getenv("HOME");
        hadHome = oldHome != nullptr;
        if (oldHome) savedHome = oldHome;
        setenv("HOME", home.c_str(), 1);
        here = std::make_unique<WorkingFolder>(work);
        textScreen.ready = 1;
        settings = Settings{};
        resetEditorState();
        clearChannelStates();
        clearSong(kClearAll);
        playerState = kPlayerStopped;
        cursorPhase = 0;
        quitRequested = 0;
        clearScreen();
        drawFullScreen();
        mainScreen = screenText();
        key_script::install();
        key_script::onPoll = shootBeforeKeys;
        shots.clear();
        std::memset(name, 0, sizeof name);
        std::memset(filter, 0, sizeof filter);
    }

    void TearDown() override {
        key_script::uninstall();
        here.reset();
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        textScreen.ready = 0;
    }

    // The dialog over the scripted keys, with name and filter as given.
    int run(const std::string& startName, const std::string& startFilter, int focus,
            const char* title = "LOAD SONG") {
        std::snprintf(name, sizeof name, "%s", startName.c_str());
        std::snprintf(filter, sizeof filter, "%s", startFilter.c_str());
        const int result = fileSelector(name, filter, title, focus);
        EXPECT_TRUE(key_script::allTaken()) << "the dialog ended before the script did";
        return result;
    }

    // The list rows 4 to 18 of a shot.
    static std::vector<std::string> shownRows(const Shot& shot) {
        std::vector<std::string> rows;
        for (int y = 4; y <= 18; ++y) rows.push_back(shot.row(y));
        return rows;
    }

    // Every character of the screen, row by row.
    static std::string screenText() { return cellText(0, 0, kScreenCells); }

    // After the dialog the main screen is back in full.
    void expectMainScreen() const { EXPECT_EQ(screenText(), mainScreen); }

    std::string mainScreen;
    TempDir work_{"tessduo-selector"};
    TempDir home_{"tessduo-home"};
    std::string work, home;
    std::unique_ptr<WorkingFolder> here;
    bool hadHome = false;
    std::string savedHome;
    char name[60];
    char filter[60];
};

// --- The list ------------------------------------------------------------------------------

struct Entry {
    std::string name;
    int kind;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) { return out << e.name << "/" << e.kind; }

std::vector<Entry> entriesOf(const FileList& list) {
    std::vector<Entry> entries;
    for (int i = 0; i < list.count; ++i) entries.push_back({list.entries[i].name, list.entries[i].kind});
    return entries;
}

std::vector<Entry> listFor(const char* filter) {
    auto list = std::make_unique<FileList>();
    findRoots(*list);
    buildFileList(*list, filter);
    return entriesOf(*list);
}

TEST_F(FileSelectorTest, FilterTakesTheTextAfterTheStarAgainstLowerCaseNames) {
    for (const char* file : {"tune.sng", "TUNE.SNG", "tune.sng.bak", "tune.ins"}) touch(file);
    fs::create_directory("Songs.INS");   // folders are listed whatever their names
    struct Case {
        const char* filter;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"*.sng", {"TUNE.SNG", "tune.sng", "tune.sng.bak"}},
        {"*.SNG", {}},   // the filter itself is not made lower case
        {"", {"TUNE.SNG", "tune.ins", "tune.sng", "tune.sng.bak"}},
        {"*", {"TUNE.SNG", "tune.ins", "tune.sng", "tune.sng.bak"}},
        {".ins", {"tune.ins"}},            // without a star the whole filter counts
        {"tune*.bak", {"tune.sng.bak"}},   // only the text after the first star
        {"*e.s", {"TUNE.SNG", "tune.sng", "tune.sng.bak"}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> want;
        for (const std::string& f : c.files) want.push_back({f, kEntryFile});
        want.insert(want.end(), {{".", kEntryDirectory}, {"..", kEntryDirectory}, {"Songs.INS", kEntryDirectory},
                                 {"/", kEntryRoot}, {home, kEntryRoot}});
        EXPECT_EQ(listFor(c.filter), want) << "filter \"" << c.filter << "\"";
    }
}

TEST_F(FileSelectorTest, AnEmptyFolderListsItselfItsParentAndTheRoots) {
    const std::vector<Entry> want = {
        {".", kEntryDirectory}, {"..", kEntryDirectory}, {"/", kEntryRoot}, {home, kEntryRoot}};
    EXPECT_EQ(listFor("*.sng"), want);
}

// Byte order within a kind: upper case before lower case, '.' and digits before letters,
// Latin-1 bytes after ASCII.
TEST_F(FileSelectorTest, EachKindIsSortedByTheBytesOfTheNames) {
    for (const char* file : {"b.sng", "B.sng", "a.sng", "\xe9t\xe9.sng", "_x.sng", "1.sng"}) touch(file);
    for (const char* folder : {"zeta", "Alpha", "alpha"}) fs::create_directory(folder);
    const std::vector<Entry> want = {
        {"1.sng", kEntryFile},      {"B.sng", kEntryFile},       {"_x.sng", kEntryFile},
        {"a.sng", kEntryFile},      {"b.sng", kEntryFile},       {"\xe9t\xe9.sng", kEntryFile},
        {".", kEntryDirectory},     {"..", kEntryDirectory},     {"Alpha", kEntryDirectory},
        {"alpha", kEntryDirectory}, {"zeta", kEntryDirectory},   {"/", kEntryRoot},
        {home, kEntryRoot},
    };
    EXPECT_EQ(listFor("*.sng"), want);
}

TEST_F(FileSelectorTest, NamesOverFiftyNineCharactersAreLeftOut) {
    const std::string fits(55, 'f'), tooLong(56, 'f');
    touch(fits + ".sng");      // 59 characters
    touch(tooLong + ".sng");   // 60
    fs::create_directory(std::string(60, 'd'));
    fs::create_directory(std::string(59, 'd'));
    const std::vector<Entry> want = {{fits + ".sng", kEntryFile}, {".", kEntryDirectory},
                                     {"..", kEntryDirectory}, {std::string(59, 'd'), kEntryDirectory},
                                     {"/", kEntryRoot}, {home, kEntryRoot}};
    EXPECT_EQ(listFor("*.sng"), want);
}

TEST_F(FileSelectorTest, TheListHoldsAtMost4096EntriesWithTheRootsFirst) {
    for (int i = 0; i < 4100; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "f%04d.sng", i);
        touch(file);
    }
    const std::vector<Entry> entries = listFor("*.sng");
    ASSERT_EQ(entries.size(), 4096u);
    // The roots went in before the folder's entries, so they survive the cut; the rest are
    // distinct entries of the folder, in order. Which ones were cut depends on the system's
    // order.
    EXPECT_EQ(entries[4094], (Entry{"/", kEntryRoot}));
    EXPECT_EQ(entries[4095], (Entry{home, kEntryRoot}));
    for (size_t i = 0; i < 4094; ++i) {
        const bool dot = entries[i].name == "." || entries[i].name == "..";
        EXPECT_EQ(entries[i].kind, dot ? kEntryDirectory : kEntryFile) << entries[i];
        EXPECT_TRUE(dot || fs::is_regular_file(entries[i].name)) << entries[i];
        if (i > 0 && entries[i].kind == entries[i - 1].kind) {
            EXPECT_LT(entries[i - 1].name, entries[i].name) << i;
        }
    }
}

TEST_F(FileSelectorTest, TheHomeFolderIsARootOnlyWhenItIsAnAbsoluteFolderThatFits) {
    const std::string longHome = home + "/" + std::string(58 - home.size(), 'h');   // 59 in all
    const std::string tooLongHome = longHome + "h";
    fs::create_directory(longHome);
    fs::create_directory(tooLongHome);
    touch(home + "/plain");
    struct Case {
        const char* value;   // nullptr: unset
        std::string home;
        bool listed;
    };
    const Case cases[] = {
        {nullptr, "", false},           {"", "", false},
        {"/", "", false},               {"relative", "", false},
        {"x", home + "/missing", false}, {"x", home + "/plain", false},
        {"x", longHome, true},          {"x", tooLongHome, false},
        {"x", home, true},
    };
    for (const Case& c : cases) {
        if (!c.value)
            unsetenv("HOME");
        else
            setenv("HOME", c.home.empty() ? c.value : c.home.c_str(), 1);
        auto list = std::make_unique<FileList>();
        findRoots(*list);
        SCOPED_TRACE(c.home.empty() ? (c.value ? c.value : "(unset)") : c.home);
        ASSERT_EQ(list->rootCount, c.listed ? 2 : 1);
        EXPECT_STREQ(list->roots[0].name, "/");
        if (c.listed) {
            EXPECT_EQ(list->roots[1].name, c.home);
        }
    }
}

// --- Drawing -------------------------------------------------------------------------------

TEST_F(FileSelectorTest, DrawsTheBoxTitleListAndFields) {
    for (const char* file : {"tune.sng", "TUNE.SNG", "tune.sng.bak", "tune.ins"}) touch(file);
    fs::create_directory("Folder");
    pressKey(SDLK_ESCAPE);
    EXPECT_EQ(run("", "*.sng", 0), 0);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];

    for (int y : {2, 22}) {
        EXPECT_EQ(s.text(5, y, 70), std::string(70, '-')) << y;
        for (int x = 5; x < 75; ++x) EXPECT_EQ(s.colour(x, y), 15) << x << "," << y;
    }
    for (int y = 3; y <= 21; ++y) {
        EXPECT_EQ(s.text(5, y, 1), "|") << y;
        EXPECT_EQ(s.text(74, y, 1), "|") << y;
    }
    EXPECT_EQ(s.row(3), padded("LOAD SONG", kInsideCells));
    for (int x = kInside; x < kInside + kInsideCells; ++x) EXPECT_EQ(s.colour(x, 3), 0x1F) << x;

    const std::vector<std::string> want = {
        kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow,
        listRow("TUNE.SNG"), listRow("tune.sng"), listRow("tune.sng.bak"), folderRow("."),
        folderRow(".."), folderRow("Folder"), rootRow("/"), rootRow(home),
    };
    EXPECT_EQ(shownRows(s), want);
    // The selected row in the cursor colour (the list has the focus), the others in 7.
    const int cursor = kCursorCycle[s.phase] * 16 + 15;
    for (int x = kInside; x < kInside + kInsideCells; ++x) {
        EXPECT_EQ(s.colour(x, 11), cursor) << x;
        EXPECT_EQ(s.colour(x, 12), 7) << x;
        EXPECT_EQ(s.colour(x, 4), 7) << x;
    }
    // Rows 19 and the fields.
    EXPECT_EQ(s.row(19), kBlankRow);
    EXPECT_EQ(s.row(20), "FILTER: " + padded("*.sng", 60));
    EXPECT_EQ(s.row(21), "NAME:   " + padded("", 60));
    for (int y : {20, 21}) {
        EXPECT_EQ(s.colour(kInside, y), 15);
        for (int x = 14; x < 74; ++x) EXPECT_EQ(s.colour(x, y), 7) << x << "," << y;
    }
    // The rest of the screen is the main screen's.
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenColumns; ++x) {
            if (y >= 2 && y <= 22 && x >= 5 && x <= 74) continue;
            EXPECT_EQ(s.text(x, y, 1)[0], mainScreen[size_t(y * kScreenColumns + x)]) << x << "," << y;
        }
    }
    // Before it returns the dialog draws the main screen in full.
    expectMainScreen();
}

TEST_F(FileSelectorTest, ListRowsAreCentredOnTheSelection) {
    for (int i = 1; i <= 20; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "f%02d.sng", i);
        touch(file);
    }
    pressKey(SDLK_ESCAPE);
    EXPECT_EQ(run("f10.sng", "*.sng", 0), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].row(4), listRow("f03.sng"));
    EXPECT_EQ(shots[0].row(11), listRow("f10.sng"));
    EXPECT_EQ(shots[0].row(18), listRow("f17.sng"));
    EXPECT_EQ(shots[0].colour(kInside, 11) & 15, 15);   // highlighted
    EXPECT_EQ(shots[0].colour(kInside, 10), 7);
    EXPECT_EQ(shots[0].row(21), "NAME:   " + padded("f10.sng", 60));
}

// A text field with the focus is drawn in 10 with the cursor just after its text; the list
// then shows the selected row in 10 without the cursor.
TEST_F(FileSelectorTest, TheFocusedFieldShowsTheCursorAfterItsText) {
    touch("a.sng");
    pressKey(SDLK_TAB);
    pressKey(SDLK_TAB);
    pressKey(SDLK_ESCAPE);
    EXPECT_EQ(run("a.sng", "*.sng", 0), 0);
    ASSERT_EQ(shots.size(), 3u);
    struct Want {
        int filterColour, nameColour, cursorRow, cursorColumn;
    };
    const Want wants[] = {{7, 7, 11, -1}, {10, 7, 20, 14 + 5}, {7, 10, 21, 14 + 5}};
    for (size_t i = 0; i < 3; ++i) {
        const Shot& s = shots[i];
        const int cursor = kCursorCycle[s.phase] * 16 + 15;
        SCOPED_TRACE(i);
        EXPECT_EQ(s.colour(14, 20), wants[i].filterColour);
        EXPECT_EQ(s.colour(14, 21), wants[i].nameColour);
        if (wants[i].cursorColumn < 0) {
            EXPECT_EQ(s.colour(kInside, 11), cursor);
            continue;
        }
        EXPECT_EQ(s.colour(kInside, 11), 10);
        EXPECT_EQ(s.colour(wants[i].cursorColumn, wants[i].cursorRow), cursor);
        EXPECT_EQ(s.colour(wants[i].cursorColumn + 1, wants[i].cursorRow), 10);
        EXPECT_EQ(s.colour(wants[i].cursorColumn - 1, wants[i].cursorRow), 10);
    }
}

// Waiting for a key, the cursor steps through its colours every fifth frame tick.
std::vector<int> cursorBackgrounds;

void watchCursor() {
    const int background = textScreen.cells[11 * kScreenColumns + kInside].colour >> 4;
    if (cursorBackgrounds.empty() || cursorBackgrounds.back() != background)
        cursorBackgrounds.push_back(background);
}

TEST_F(FileSelectorTest, TheCursorColourCyclesWhileTheDialogWaits) {
    cursorBackgrounds.clear();
    key_script::onPoll = watchCursor;
    key_script::nextKeyTime += 2000;   // about a hundred frame ticks before the key
    pressKey(SDLK_ESCAPE);
    EXPECT_EQ(run("", "", 0), 0);
    ASSERT_GE(cursorBackgrounds.size(), 12u);
    for (size_t i = 0; i < cursorBackgrounds.size(); ++i)
        EXPECT_EQ(cursorBackgrounds[i], kCursorCycle[i % 4]) << i;
}

// --- Keys ----------------------------------------------------------------------------------

struct MoveCase {
    const char* start;
    std::vector<SDL_Keycode> keys;
    const char* name;       // the name buffer afterwards
    std::string selected;   // the selected row afterwards
};

// Folder a.sng, b.sng, d/: the list is a.sng, b.sng, ., .., d, /, home.
TEST_F(FileSelectorTest, MovingOntoAFileTakesItsNameAndFoldersLeaveTheName) {
    touch("a.sng");
    touch("b.sng");
    fs::create_directory("d");
    const MoveCase cases[] = {
        {"", {SDLK_DOWN}, "b.sng", listRow("b.sng")},
        {"", {SDLK_DOWN, SDLK_DOWN}, "b.sng", folderRow(".")},
        {"", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, "b.sng", folderRow("d")},
        {"b.sng", {SDLK_UP}, "a.sng", listRow("a.sng")},
        {"b.sng", {SDLK_DOWN, SDLK_UP, SDLK_UP}, "a.sng", listRow("a.sng")},
        {"", {SDLK_UP}, "", listRow("a.sng")},              // nothing before the first
        {"zz.sng", {}, "zz.sng", listRow("a.sng")},         // not listed: the first is selected
        {"d", {}, "d", listRow("a.sng")},                   // only a file is found by its name
        {"", std::vector<SDL_Keycode>(9, SDLK_DOWN), "b.sng", rootRow(home)},   // stops at the last
        {"", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_UP, SDLK_UP}, "b.sng", listRow("b.sng")},
        {"a.sng", {SDLK_RIGHT, SDLK_LEFT, SDLK_HOME, SDLK_END, SDLK_F1}, "a.sng", listRow("a.sng")},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from \"" << c.start << "\", " << c.keys.size() << " keys");
        key_script::install();
        key_script::onPoll = shootBeforeKeys;
        shots.clear();
        for (SDL_Keycode k : c.keys) pressKey(k);
        pressKey(SDLK_ESCAPE);
        EXPECT_EQ(run(c.start, "*.sng", 0), 0);
        EXPECT_STREQ(name, c.name);   // kept though the dialog was cancelled
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots.back().row(11), c.selected);
    }
}

// Files f1..f6: Page Up and Page Down are four steps, each taking the name of a file it
// passes onto, and stop at the ends.
TEST_F(FileSelectorTest, PageKeysMoveFourEntries) {
    for (int i = 1; i <= 6; ++i) touch("f" + std::to_string(i) + ".sng");
    const MoveCase cases[] = {
        {"f4.sng", {SDLK_PAGEUP}, "f1.sng", listRow("f1.sng")},
        {"f2.sng", {SDLK_PAGEUP}, "f1.sng", listRow("f1.sng")},
        {"f1.sng", {SDLK_PAGEUP}, "f1.sng", listRow("f1.sng")},
        {"f1.sng", {SDLK_PAGEDOWN}, "f5.sng", listRow("f5.sng")},
        {"f5.sng", {SDLK_PAGEDOWN}, "f6.sng", rootRow("/")},   // f6, ., .., /
        {"f5.sng", {SDLK_PAGEDOWN, SDLK_PAGEDOWN}, "f6.sng", rootRow(home)},
        {"f6.sng", {SDLK_PAGEDOWN, SDLK_PAGEUP}, "f6.sng", listRow("f6.sng")},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << ", " << c.keys.size() << " keys");
        key_script::install();
        key_script::onPoll = shootBeforeKeys;
        shots.clear();
        for (SDL_Keycode k : c.keys) pressKey(k);
        pressKey(SDLK_ESCAPE);
        EXPECT_EQ(run(c.start, "*.sng", 0), 0);
        EXPECT_STREQ(name, c.name);
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots.back().row(11), c.selected);
    }
}

TEST_F(FileSelectorTest, EnterOnAFileChoosesIt) {
    touch("a.sng");
    touch("b.sng");
    pressKey(SDLK_DOWN);
    pressKey(SDLK_RETURN);
    EXPECT_EQ(run("something else", "*.sng", 0), 1);
    EXPECT_STREQ(name, "b.sng");
    EXPECT_STREQ(filter, "*.sng");
}

TEST_F(FileSelectorTest, EnterInTheFilterFieldRebuildsTheListAndGivesTheListTheFocus) {
    touch("tune.sng");
    touch("tune.ins");
    pressKey(SDLK_BACKSPACE, 3);
    typeText("ins");
    pressKey(SDLK_RETURN);
    pressKey(SDLK_RETURN);   // now on the list: takes its first file
    EXPECT_EQ(run("", "*.sng", 1), 1);
    EXPECT_STREQ(filter, "*.ins");
    EXPECT_STREQ(name, "tune.ins");
    ASSERT_EQ(shots.size(), 8u);
    // While the filter was typed the list still showed the old filter's files.
    EXPECT_EQ(shots[6].row(11), listRow("tune.sng"));
    EXPECT_EQ(shots[6].row(20), "FILTER: " + padded("*.ins", 60));
    EXPECT_EQ(shots[7].row(11), listRow("tune.ins"));
    EXPECT_EQ(shots[7].colour(14, 20), 7);
    EXPECT_EQ(shots[7].colour(kInside, 11) & 15, 15);
}

struct TextCase {
    int focus;
    const char* startName;
    const char* startFilter;
    std::vector<SDL_Keycode> keys;
    std::string typed;               // typed after the keys
    std::vector<SDL_Keycode> ending;
    int result;
    std::string name, filter;
};

TEST_F(FileSelectorTest, TextFieldsAndEnterInTheNameField) {
    touch("listed.sng");
    const std::string long57(57, 'n');
    const std::vector<SDL_Keycode> enter = {SDLK_RETURN};
    const std::vector<SDL_Keycode> escape = {SDLK_ESCAPE};
    const TextCase cases[] = {
        // Saving with Enter at once gives the caller's name back unchanged.
        {2, "keep me", "*.sng", {}, "", enter, 1, "keep me", "*.sng"},
        {2, "", "*.sng", {}, "", enter, 1, "", "*.sng"},   // an empty name is a name
        {2, "", "*.sng", {}, "new", enter, 1, "new", "*.sng"},
        {2, "old", "*.sng", {SDLK_BACKSPACE, SDLK_BACKSPACE}, "k", enter, 1, "ok", "*.sng"},
        {2, "x", "*.sng", {SDLK_BACKSPACE, SDLK_BACKSPACE}, "", enter, 1, "", "*.sng"},
        // Only 59 characters fit: the 60th and later are ignored.
        {2, long57.c_str(), "*.sng", {}, "abc", enter, 1, long57 + "ab", "*.sng"},
        {1, "n", long57.c_str(), {}, "xyz", {SDLK_TAB, SDLK_RETURN}, 1, "n", long57 + "xy"},
        // Arrow and page keys do nothing in a text field.
        {2, "x", "*.sng", {SDLK_UP, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN}, "", enter, 1, "x", "*.sng"},
        // Tab moves list, filter, name, list; characters go to the field with the focus.
        {0, "", "*.sng", {SDLK_TAB}, "f", escape, 0, "", "*.sngf"},
        {0, "", "*.sng", {SDLK_TAB, SDLK_TAB}, "f", enter, 1, "f", "*.sng"},
        {0, "", "*.sng", {SDLK_TAB, SDLK_TAB, SDLK_TAB}, "q", enter, 1, "listed.sng", "*.sng"},
        {2, "", "*.sng", {SDLK_TAB}, "", enter, 1, "listed.sng", "*.sng"},
        {1, "", "*.sng", {SDLK_TAB}, "z", enter, 1, "z", "*.sng"},
        // Escape cancels from any focus and keeps what was typed.
        {2, "a", "*.sng", {}, "b", escape, 0, "ab", "*.sng"},
        {1, "a", "*.s", {}, "ng", escape, 0, "a", "*.sng"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " \"" << c.startName << "\" \""
                                        << c.startFilter << "\" typed \"" << c.typed << "\"");
        key_script::install();
        for (SDL_Keycode k : c.keys) pressKey(k);
        typeText(c.typed);
        for (SDL_Keycode k : c.ending) pressKey(k);
        EXPECT_EQ(run(c.startName, c.startFilter, c.focus, "SAVE SONG"), c.result);
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(std::string(filter), c.filter);
    }
}

// Only printable characters go into a field: not Delete's 127, not control characters.
TEST_F(FileSelectorTest, OnlyPrintableCharactersAreTyped) {
    key_script::press(SDLK_DELETE, SDL_SCANCODE_UNKNOWN);
    key_script::press(SDLK_a, SDL_SCANCODE_UNKNOWN, "\x7f");
    key_script::press(SDLK_a, SDL_SCANCODE_UNKNOWN, "\xc2\x85");   // U+0085, a control character
    key_script::press(SDLK_SPACE, SDL_SCANCODE_UNKNOWN, " ");
    key_script::press(SDLK_e, SDL_SCANCODE_UNKNOWN, "\xc3\xa9");   // é, Latin-1 0xE9
    key_script::press(SDLK_a, SDL_SCANCODE_UNKNOWN, "~");
    key_script::press(SDLK_KP_5, SDL_SCANCODE_KP_5);               // keypad digits type too
    pressKey(SDLK_RETURN);
    EXPECT_EQ(run("n", "*", 2), 1);
    EXPECT_EQ(std::string(name), "n \xe9~5");
}

// sub/ holds inner.sng: entering it lists its files, ".." goes back, and the working folder
// stays where the dialog left it, also when it was cancelled.
TEST_F(FileSelectorTest, EnteringAFolderAndItsParentChangesTheWorkingFolder) {
    touch("top.sng");
    fs::create_directory("sub");
    touch("sub/inner.sng");
    pressKey(SDLK_DOWN, 3);   // top.sng, ., .., sub
    pressKey(SDLK_RETURN);
    pressKey(SDLK_ESCAPE);
    EXPECT_EQ(run("", "*.sng", 0), 0);
    EXPECT_EQ(currentFolder(), work + "/sub");
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_EQ(shots[4].row(11), listRow("inner.sng"));   // "top.sng" is not here: the first entry
    EXPECT_EQ(shots[4].row(12), folderRow("."));
    EXPECT_EQ(shots[4].row(13), folderRow(".."));
    EXPECT_STREQ(name, "");   // only moving onto a file takes its name

    key_script::install();
    key_script::onPoll = shootBeforeKeys;
    shots.clear();
    pressKey(SDLK_DOWN, 2);   // inner.sng, ., ..
    pressKey(SDLK_RETURN);
    pressKey(SDLK_RETURN);    // back on top.sng, found from the name: chosen
    EXPECT_EQ(run("top.sng", "*.sng", 0), 1);
    EXPECT_STREQ(name, "top.sng");
    EXPECT_EQ(currentFolder(), work);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[3].row(11), listRow("top.sng"));
}

TEST_F(FileSelectorTest, EnteringARootChangesToIt) {
    struct Case {
        int downs;   // from "." in an empty folder: ., .., /, home
        std::string folder;
    };
    const Case cases[] = {{2, "/"}, {3, home}, {0, work}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(chdir(work.c_str()), 0);
        key_script::install();
        pressKey(SDLK_DOWN, c.downs);
        pressKey(SDLK_RETURN);
        pressKey(SDLK_ESCAPE);
        EXPECT_EQ(run("", "*.sng", 0), 0);
        EXPECT_EQ(currentFolder(), c.folder);
    }
}

// locked/ may be entered but not read: it lists the roots alone. closed/ may not be entered:
// the dialog stays where it is without a word.
TEST_F(FileSelectorTest, FoldersThatCannotBeReadOrEntered) {
    touch("a.sng");
    fs::create_directory("closed");
    fs::create_directory("locked");
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    ASSERT_EQ(chmod("closed", 0700), 0);   // made by root when the tests run as root
    ASSERT_EQ(chmod("locked", 0711), 0);
    if (geteuid() != 0) {
        // An ordinary user owns what it made, so the owner's bits must shut it out too.
        ASSERT_EQ(chmod("closed", 0000), 0);
        ASSERT_EQ(chmod("locked", 0111), 0);
    }
    {
        OrdinaryUser user;
        ASSERT_TRUE(user.active());
        pressKey(SDLK_DOWN, 3);   // a.sng, ., .., closed
        pressKey(SDLK_RETURN);
        pressKey(SDLK_ESCAPE);
        EXPECT_EQ(run("", "*.sng", 0), 0);
        EXPECT_EQ(currentFolder(), work);
        ASSERT_EQ(shots.size(), 5u);
        EXPECT_EQ(shots[4].row(11), listRow("a.sng"));
        EXPECT_EQ(shots[4].row(14), folderRow("closed"));

        key_script::install();
        key_script::onPoll = shootBeforeKeys;
        shots.clear();
        pressKey(SDLK_DOWN, 4);   // a.sng, ., .., closed, locked
        pressKey(SDLK_RETURN);
        pressKey(SDLK_DOWN);
        pressKey(SDLK_RETURN);    // the home root
        pressKey(SDLK_ESCAPE);
        EXPECT_EQ(run("", "*.sng", 0), 0);
        ASSERT_EQ(shots.size(), 8u);
        const std::vector<std::string> want = {
            kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow,
            rootRow("/"), rootRow(home), kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow, kBlankRow,
        };
        EXPECT_EQ(shownRows(shots[5]), want);   // before the Down inside locked/
        EXPECT_EQ(currentFolder(), home);
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    chmod("closed", 0700);
    chmod("locked", 0700);
}

TEST_F(FileSelectorTest, ACloseRequestEndsTheDialogAtOnce) {
    touch("a.sng");
    key_script::close();
    typeText("x");
    pressKey(SDLK_RETURN);
    std::snprintf(name, sizeof name, "typed");
    std::snprintf(filter, sizeof filter, "*.sng");
    EXPECT_EQ(fileSelector(name, filter, "SAVE SONG", 2), 0);
    EXPECT_FALSE(key_script::allTaken());   // the keys after the close were never read
    EXPECT_EQ(quitRequested, 1);
    EXPECT_STREQ(name, "typed");
    expectMainScreen();

    // A request made before the dialog opened ends it as well.
    quitRequested = 0;
    EXPECT_EQ(fileSelector(name, filter, "LOAD SONG", 0), 0);
    EXPECT_EQ(quitRequested, 1);
}

}  // namespace
