// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/file_selector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/main_screen.h"
#include "editor/modal_loop.h"
#include "editor/text_line.h"

namespace {

// Runs a modal dialog in which the user picks a file name by browsing folders or by typing.
// fileSelector fills the shared dialog record, gathers the roots, builds the sorted list and then
// loops: a key goes through kSelectorKeys to an action, whose Outcome keeps the loop going or ends
// it. Browsing changes the working directory of the whole process. The caller's name and filter
// buffers are edited in place, so changes remain there even after a cancel.
constexpr int kMaxNameLength = kFileListNameBytes - 1;

// Where the dialog is drawn.
constexpr int kBoxColumn = 5;
constexpr int kBoxRow = 2;
constexpr int kBoxWidth = 70;
constexpr int kBoxHeight = 21;
constexpr int kBoxColour = 15;
constexpr int kInsideColumn = 6;
constexpr int kInsideCells = 68;
constexpr int kTitleRow = 3;
constexpr int kTitleColour = 0x1F;
constexpr int kFirstListRow = 4;
constexpr int kListRows = 15;
// The middle of rows 4 to 18: the selected entry stays here and the list scrolls past it, seven
// rows to each side.
constexpr int kSelectedRow = 11;
constexpr int kFilterRow = 20;
constexpr int kNameRow = 21;
constexpr int kLabelColour = 15;
constexpr int kFieldColumn = 14;
constexpr int kLitColour = 10;
constexpr int kPlainColour = 7;

constexpr int kPageSteps = 4;

// The values serve as bit numbers in the masks of kSelectorKeys and as the Tab order.
enum Focus { kFocusList = 0, kFocusFilter = 1, kFocusName = 2, kFocusCount = 3 };

// What a dialog key leads to.
enum class Outcome { Stay, Cancel, Choose };

struct Dialog {
    char* name;
    char* filter;
    const char* title;
    int focus;
    int selected;
};

// The list is large; one dialog runs at a time.
FileList fileList;
Dialog dialog;

// --- The list ---------------------------------------------------------------------------------

bool isFolder(const char* path) {
    // stat follows symbolic links, so a link to a folder counts as one; when stat fails the path
    // counts as no folder.
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool fitsName(const char* name) { return std::strlen(name) <= size_t(kMaxNameLength); }

void addEntry(FileList& list, const char* name, FileEntryKind kind) {
    if (list.count >= kFileListEntries || !fitsName(name)) return;
    FileListEntry& entry = list.entries[list.count++];
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.kind = kind;
}

// Looks for the text after the first star anywhere in the lower-cased file name, so *.txt accepts
// both A.TXT and a.txt.old. The filter itself is compared as given; without a star its whole text
// is searched for.
bool matchesFilter(const char* fileName, const char* filter) {
    const char* star = std::strchr(filter, '*');
    const char* text = star ? star + 1 : filter;
    char lower[kFileListNameBytes];
    size_t i = 0;
    for (; fileName[i] && i < sizeof lower - 1; ++i) {
        const char c = fileName[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    lower[i] = 0;
    return std::strstr(lower, text) != nullptr;
}

// Names are tested relative to the directory being read, which is the current one, so isFolder
// needs no path added. Folders skip the filter, and reading stops once the list is full.
void addFolderEntries(FileList& list, const char* filter) {
    DIR* folder = opendir(".");
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        if (list.count >= kFileListEntries) break;
        const char* name = entry->d_name;
        if (!fitsName(name)) continue;
        if (isFolder(name))
            addEntry(list, name, kEntryDirectory);
        else if (matchesFilter(name, filter))
            addEntry(list, name, kEntryFile);
    }
    closedir(folder);
}

// Strict ordering for std::sort: kind first, then name bytes, so within one kind Z comes before a.
bool entryBefore(const FileListEntry& a, const FileListEntry& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return std::strcmp(a.name, b.name) < 0;   // compares the bytes as unsigned char
}

// The file entry of that name, or else the first entry.
int entryOfName(const FileList& list, const char* name) {
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].kind == kEntryFile && std::strcmp(list.entries[i].name, name) == 0) return i;
    return 0;
}

void rebuild() {
    buildFileList(fileList, dialog.filter);
    dialog.selected = entryOfName(fileList, dialog.name);
}

// --- Drawing ----------------------------------------------------------------------------------

const char* const kKindTails[] = {"        ", "   <DIR>", "   <DRV>"};

void drawListRow(int row) {
    // With entry 3 selected, row 11 shows entry 3, row 8 entry 0, and rows 4 to 7 give negative
    // indexes and stay blank.
    const int index = dialog.selected + row - kSelectedRow;
    char text[kInsideCells + 1];
    std::snprintf(text, sizeof text, "%*s", kInsideCells, "");
    int colour = kPlainColour;
    if (index >= 0 && index < fileList.count) {
        const FileListEntry& entry = fileList.entries[index];
        // 60 name cells and an 8-cell tail fill the 68; a longer name pushes the tail out and is
        // cut by the buffer size.
        std::snprintf(text, sizeof text, "%-60s%s", entry.name, kKindTails[entry.kind % 3]);
        if (index == dialog.selected) colour = kLitColour;
    }
    printText(kInsideColumn, row, colour, text);
}

void drawField(int row, const char* label, const char* text, int focus) {
    char padded[kFileListNameBytes + 1];
    std::snprintf(padded, sizeof padded, "%-60s", text);
    printText(kInsideColumn, row, kLabelColour, label);
    printText(kFieldColumn, row, dialog.focus == focus ? kLitColour : kPlainColour, padded);
    if (dialog.focus == focus)
        highlightCells(kFieldColumn + int(std::strlen(text)), row, cursorBackground(), 1);
}

void drawDialog() {
    for (int row = kBoxRow; row < kBoxRow + kBoxHeight; ++row) clearCells(kBoxColumn, row, kBoxWidth);
    drawBox(kBoxColumn, kBoxRow, kBoxColour, kBoxWidth, kBoxHeight);
    fillCells(kInsideColumn, kTitleRow, kTitleColour, kInsideCells);
    printText(kInsideColumn, kTitleRow, kTitleColour, dialog.title);
    for (int row = kFirstListRow; row < kFirstListRow + kListRows; ++row) drawListRow(row);
    if (dialog.focus == kFocusList)
        highlightCells(kInsideColumn, kSelectedRow, cursorBackground(), kInsideCells);
    drawField(kFilterRow, "FILTER: ", dialog.filter, kFocusFilter);
    drawField(kNameRow, "NAME:   ", dialog.name, kFocusName);
    flushScreen();
}

// --- Keys ---------------------------------------------------------------------------------------

Outcome nextFocus() {
    dialog.focus = (dialog.focus + 1) % kFocusCount;
    return Outcome::Stay;
}

// Moving onto a file puts its name into the name field; folders and roots leave it alone.
void moveSelection(int step) {
    const int next = dialog.selected + step;
    // A step off either end is ignored, which also stops paging there: pageUp from entry 2 moves
    // twice and drops the other two steps.
    if (next < 0 || next >= fileList.count) return;
    dialog.selected = next;
    const FileListEntry& entry = fileList.entries[next];
    if (entry.kind == kEntryFile) std::snprintf(dialog.name, kFileListNameBytes, "%s", entry.name);
}

Outcome selectPrevious() {
    moveSelection(-1);
    return Outcome::Stay;
}

Outcome selectNext() {
    moveSelection(1);
    return Outcome::Stay;
}

Outcome pageUp() {
    // Single steps let each file passed put its name into the field, so a page ending on a folder
    // keeps the name of the last file passed.
    for (int i = 0; i < kPageSteps; ++i) moveSelection(-1);
    return Outcome::Stay;
}

Outcome pageDown() {
    for (int i = 0; i < kPageSteps; ++i) moveSelection(1);
    return Outcome::Stay;
}

// A file is chosen; a folder or a root is entered. A root needs no separator added: its name
// is a whole path already.
Outcome enterEntry() {
    // entryOfName gives 0 for an empty list too; this check turns that away before an entry is
    // read.
    if (dialog.selected < 0 || dialog.selected >= fileList.count) return Outcome::Stay;
    const FileListEntry& entry = fileList.entries[dialog.selected];
    if (entry.kind == kEntryFile) {
        std::snprintf(dialog.name, kFileListNameBytes, "%s", entry.name);
        return Outcome::Choose;
    }
    // A folder that cannot be entered is not reported: the list shows where we still are.
    const int changed = chdir(entry.name);
    (void)changed;
    rebuild();
    return Outcome::Stay;
}

Outcome applyFilter() {
    dialog.focus = kFocusList;
    rebuild();
    return Outcome::Stay;
}

Outcome chooseTypedName() { return Outcome::Choose; }
Outcome cancel() { return Outcome::Cancel; }

// Null while the list has the focus; deleteLastCharacter needs no check because its key is bound
// to the text fields only.
char* focusedField() {
    if (dialog.focus == kFocusFilter) return dialog.filter;
    if (dialog.focus == kFocusName) return dialog.name;
    return nullptr;
}

Outcome deleteLastCharacter() {
    char* field = focusedField();
    const size_t length = std::strlen(field);
    if (length > 0) field[length - 1] = 0;
    return Outcome::Stay;
}

void typeCharacter(int character) {
    char* field = focusedField();
    if (!field || !printableCharacter(character)) return;
    const size_t length = std::strlen(field);
    if (length >= size_t(kMaxNameLength)) return;
    field[length] = char(character);
    field[length + 1] = 0;
}

constexpr uint8_t kOnList = 1 << kFocusList;
constexpr uint8_t kOnFilter = 1 << kFocusFilter;
constexpr uint8_t kOnName = 1 << kFocusName;
constexpr uint8_t kOnText = kOnFilter | kOnName;
constexpr uint8_t kOnAny = kOnList | kOnText;

struct SelectorKey {
    int code;
    uint8_t focuses;
    Outcome (*action)();
};

// The first row matching both key and focus wins. Return has three rows with separate masks, so
// its meaning depends on the focus; a pair with no row falls through to typeCharacter.
constexpr SelectorKey kSelectorKeys[] = {
    {kKeyTab, kOnAny, nextFocus},
    {kKeyUp, kOnList, selectPrevious},
    {kKeyDown, kOnList, selectNext},
    {kKeyPageUp, kOnList, pageUp},
    {kKeyPageDown, kOnList, pageDown},
    {kKeyReturn, kOnList, enterEntry},
    {kKeyReturn, kOnFilter, applyFilter},
    {kKeyReturn, kOnName, chooseTypedName},
    {kKeyEscape, kOnAny, cancel},
    {kKeyBackspace, kOnText, deleteLastCharacter},
};

Outcome handleKey() {
    for (const SelectorKey& key : kSelectorKeys)
        if (key.code == keyCode && (key.focuses & (1 << dialog.focus))) return key.action();
    typeCharacter(keyChar);
    return Outcome::Stay;
}

}  // namespace

// Adds / and then the home folder, if HOME is an absolute path to an existing folder other than /.
// At most two roots result, so list.roots needs room for two.
void findRoots(FileList& list) {
    list.rootCount = 0;
    auto addRoot = [&](const char* name) {
        FileListEntry& root = list.roots[list.rootCount++];
        std::snprintf(root.name, sizeof root.name, "%s", name);
        root.kind = kEntryRoot;
    };
    addRoot("/");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/' && std::strcmp(home, "/") != 0 && fitsName(home) && isFolder(home))
        addRoot(home);
}

// Needs findRoots to have set rootCount. Roots go in before the folder's entries, so a folder with
// too many names cannot crowd them out; the sort then settles the final order.
void buildFileList(FileList& list, const char* filter) {
    list.count = 0;
    for (int i = 0; i < list.rootCount && i < kFileListRoots; ++i) {
        list.entries[list.count] = list.roots[i];
        ++list.count;
    }
    addFolderEntries(list, filter);
    std::sort(list.entries, list.entries + list.count, entryBefore);
}

// name and filter must each have kFileListNameBytes bytes: the last one is overwritten with a
// terminator here, and typing stops at that limit. Returns 1 with the choice in name, or 0 on
// cancel or when waitModalKey returns false.
int fileSelector(char* name, char* filter, const char* title, int focus) {
    name[kMaxNameLength] = 0;
    filter[kMaxNameLength] = 0;
    dialog = {name, filter, title ? title : "", focus >= 0 && focus < kFocusCount ? focus : 0, 0};
    findRoots(fileList);
    rebuild();
    drawDialog();
    Outcome outcome = Outcome::Stay;
    while (outcome == Outcome::Stay) {
        if (!waitModalKey(drawDialog)) {
            outcome = Outcome::Cancel;
            break;
        }
        outcome = handleKey();
    }
    drawFullScreen();
    return outcome == Outcome::Choose ? 1 : 0;
}
