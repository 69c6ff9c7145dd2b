// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/orderlist_editor.h"

#include <cstring>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

constexpr int kLastPosition = kOrderlistBytes - 1;
constexpr int kLastSubtune = kSubtunes - 1;
constexpr int kDigitHigh = 0;
constexpr int kDigitLow = 1;
constexpr int kPageSteps = 4;                // four digit steps: two entries
constexpr uint8_t kHighestRestartValue = 0xFD;
constexpr uint8_t kNewEntry = 0x00;          // what Insert puts in: pattern 00
constexpr uint8_t kEntryMinusOne = 0xEF;
constexpr uint8_t kEntryRepeatTwice = 0xD1;
constexpr uint8_t kHighNibble = 0xF0;
constexpr uint8_t kLowNibble = 0x0F;
constexpr int kKeyC = kKeyA + ('c' - 'a');
constexpr int kKeyV = kKeyA + ('v' - 'a');
constexpr int kKeyX = kKeyA + ('x' - 'a');

EditorState& e = editorState;

Orderlist& currentOrderlist() { return song.orderlists[e.subtune][e.orderChannel]; }
int currentLength() { return song.orderlistLength[e.subtune][e.orderChannel]; }
int lengthOf(int channel) { return song.orderlistLength[e.subtune][channel]; }

// After every change of the current list: its length, and a pattern number typed into it
// raises highestUsedPattern (recountCurrent also recounts the pattern editor's pattern).
// recountCurrent does nothing for a pattern number outside the table; the list's length must
// follow all the same, so such a number gives way to pattern 0.
void recountOrderlist() {
    int pattern = e.channelPattern[e.patternChannel];
    if (pattern < 0 || pattern >= kPatterns) pattern = 0;
    recountCurrent(pattern, e.subtune, e.orderChannel);
}

bool isPattern(uint8_t v) { return v <= kOrderHighestPattern; }

// Cursor values out of their ranges never let a key write outside a table.
void keepCursorInTables() {
    auto clamp = [](int& v, int low, int high) { v = v < low ? low : v > high ? high : v; };
    clamp(e.subtune, 0, kLastSubtune);
    clamp(e.orderChannel, 0, kChannels - 1);
    clamp(e.orderPosition, 0, kLastPosition);
    clamp(e.orderDigit, kDigitHigh, kDigitLow);
    clamp(e.patternChannel, 0, kChannels - 1);
}

// The position after p, over the end mark at L. Only entries and the end mark have one: the
// restart position (and the blank cells a cut may leave the cursor on) is the last stop.
bool hasNextPosition(int p, int length) { return p <= length; }
int nextPosition(int p, int length) { return p + 1 == length ? length + 1 : p + 1; }

// --- Hex digits -----------------------------------------------------------------------------

// Repeats and transposes down are typed as they are shown: R3 is stored as 0xD2, -3 as 0xED.
int storedLowDigit(uint8_t high, int d) {
    if (high == kOrderRepeatFirst) return (d - 1) & kLowNibble;
    if (high == kOrderTransposeFirst) return (16 - d) & kLowNibble;
    return d;
}

uint8_t entryWithDigit(uint8_t v, int d, int digit) {
    if (digit == kDigitHigh) {
        int w = (v & kLowNibble) | (d << 4);
        return static_cast<uint8_t>(w > kOrderHighestPattern ? kOrderHighestPattern : w);
    }
    uint8_t high = v & kHighNibble;
    int w = high | storedLowDigit(high, d);
    if (w == kOrderEndMark) return kOrderTransposeLast;   // +F would be the end mark
    if (w == kOrderTransposeFirst) return kEntryMinusOne;   // no -0: a typed 0 gives -1
    return static_cast<uint8_t>(w);
}

// The restart position is shown as a plain hex number, so its digits are taken plainly.
uint8_t restartWithDigit(uint8_t v, int d, int digit) {
    int w = digit == kDigitHigh ? (v & kLowNibble) | (d << 4) : (v & kHighNibble) | d;
    return static_cast<uint8_t>(w > kHighestRestartValue ? kHighestRestartValue : w);
}

void typeHexDigit(int d) {
    int length = currentLength();
    int p = e.orderPosition;
    if (p == length) return;   // the end mark is not typed over
    uint8_t& v = currentOrderlist().bytes[p];
    v = p < length ? entryWithDigit(v, d, e.orderDigit) : restartWithDigit(v, d, e.orderDigit);
    recountOrderlist();
    if (e.orderDigit == kDigitHigh) {
        e.orderDigit = kDigitLow;
        return;
    }
    e.orderDigit = kDigitHigh;
    if (hasNextPosition(p, length)) e.orderPosition = nextPosition(p, length);
}

// --- Entries and subtunes by character ------------------------------------------------------

struct EntryCharacter {
    int character;
    uint8_t entry;
};
constexpr EntryCharacter kEntryCharacters[] = {
    {'+', kOrderTransposeZero},   // +0
    {'-', kEntryMinusOne},
    {'R', kEntryRepeatTwice},
};

struct SubtuneCharacter {
    int character;
    int step;
};
constexpr SubtuneCharacter kSubtuneCharacters[] = {
    {'<', -1}, {'(', -1}, {'[', -1}, {'>', 1}, {')', 1}, {']', 1},
};

// A play request not yet taken counts too: its start frame would take the old subtune.
bool songPlaying() {
    uint8_t state = playerState.load(std::memory_order_relaxed);
    return state != kPlayerStopped && state != kRequestStop;
}

void selectSubtune(int step) {
    int subtune = e.subtune + step;
    e.subtune = subtune < 0 ? 0 : subtune > kLastSubtune ? kLastSubtune : subtune;
    bool anyEntries = false;
    for (int c = 0; c < kChannels; ++c) {
        startPosition[c] = 0;
        int pattern = loadedChannelPattern(e.subtune, c);
        if (pattern < 0) continue;
        e.channelPattern[c] = pattern;
        anyEntries = true;
    }
    if (anyEntries) {
        e.patternRow = 0;
        e.patternViewTop = -kPatternEditLine;
    }
    e.markChannel = -1;
    e.orderPosition = currentLength() == 0 ? 1 : 0;
    e.orderViewStart = 0;
    // The player keeps the subtune it started with; the screen would show another one.
    if (songPlaying()) stopPlay();
}

void typeCharacter() {
    if (e.orderPosition < currentLength()) {
        for (const EntryCharacter& c : kEntryCharacters) {
            if (keyChar != c.character) continue;
            currentOrderlist().bytes[e.orderPosition] = c.entry;
            e.orderDigit = kDigitLow;   // the next digit gives the amount
        }
    }
    for (const SubtuneCharacter& c : kSubtuneCharacters)
        if (keyChar == c.character) selectSubtune(c.step);
}

// --- Cursor keys ----------------------------------------------------------------------------

void changeChannel(int step) {
    e.orderChannel = (e.orderChannel + step + kChannels) % kChannels;
    int length = currentLength();
    if (e.orderPosition == length || e.orderPosition > length + 1) {
        e.orderPosition = length + 1;
        e.orderDigit = kDigitHigh;
    }
}

void stepRight() {
    if (e.orderDigit == kDigitHigh) {
        e.orderDigit = kDigitLow;
        return;
    }
    int length = currentLength();
    if (!hasNextPosition(e.orderPosition, length)) return;
    e.orderDigit = kDigitHigh;
    e.orderPosition = nextPosition(e.orderPosition, length);
}

void stepLeft() {
    if (e.orderDigit == kDigitLow) {
        e.orderDigit = kDigitHigh;
        return;
    }
    if (e.orderPosition == 0) return;
    int length = currentLength();
    int q = e.orderPosition - 1;
    if (q == length) q = length - 1;   // from the restart position over the end mark
    if (q < 0) return;                 // an empty list has only its restart position
    e.orderPosition = q;
    e.orderDigit = kDigitLow;
}

void pageRight() {
    for (int k = 0; k < kPageSteps; ++k) stepRight();
}

void pageLeft() {
    for (int k = 0; k < kPageSteps; ++k) stepLeft();
}

void goHome() {
    e.orderPosition = currentLength() == 0 ? 1 : 0;
    e.orderDigit = kDigitHigh;
}

void goEnd() {
    e.orderPosition = currentLength() + 1;
    e.orderDigit = kDigitHigh;
}

// --- Start positions and the pattern editor -------------------------------------------------

void setStartPosition() {
    if (modifierHeld)
        setStartPositions(e.orderPosition, e.subtune);
    else if (e.orderPosition < currentLength())
        startPosition[e.orderChannel] = e.orderPosition;
}

// Channel c shows the pattern at position q of its own orderlist, if that is a pattern entry.
void showPatternAt(int c, int q) {
    if (q < 0 || q >= lengthOf(c)) return;
    uint8_t v = song.orderlists[e.subtune][c].bytes[q];
    if (isPattern(v)) e.channelPattern[c] = v;
}

void enterPatternEditor() {
    e.patternChannel = e.orderChannel;
    int p = e.orderPosition;
    if (p < currentLength()) {
        if (!modifierHeld) {
            showPatternAt(e.orderChannel, p);
        } else {
            bool fromStarts = p == startPosition[e.orderChannel];
            for (int c = 0; c < kChannels; ++c) showPatternAt(c, fromStarts ? startPosition[c] : p);
        }
        e.markChannel = -1;
    }
    e.patternColumn = kPatternColumnNote;
    e.patternRow = 0;
    e.patternViewTop = -kPatternEditLine;
    e.editMode = PatternEdit;
    if (e.markChannel == e.patternChannel) e.markChannel = -1;
}

void switchMode() { switchModeOnTab(); }

// --- Insert and Delete ----------------------------------------------------------------------

// The end mark and the restart value r written behind `length` entries.
void closeList(uint8_t* bytes, int length, uint8_t restart) {
    bytes[length] = kOrderEndMark;
    bytes[length + 1] = restart;
}

void insertEntry() {
    uint8_t* bytes = currentOrderlist().bytes;
    int length = currentLength();
    int p = e.orderPosition;
    bool grows = length < kMaxOrderlistEntries;
    if (p < length) {
        uint8_t restart = bytes[length + 1];
        int newLength = grows ? length + 1 : length;   // a full list loses its last entry
        std::memmove(bytes + p + 1, bytes + p, static_cast<size_t>(newLength - 1 - p));
        bytes[p] = kNewEntry;
        if (restart > p && restart < newLength - 1) ++restart;
        if (grows) {
            closeList(bytes, newLength, restart);
            recountOrderlist();
        } else {
            bytes[length + 1] = restart;
        }
    } else if (p == length + 1 && grows) {
        uint8_t restart = bytes[length + 1];
        bytes[length] = kNewEntry;
        closeList(bytes, length + 1, restart);
        recountOrderlist();
        e.orderPosition = length + 2;
    }
}

void deleteEntry() {
    uint8_t* bytes = currentOrderlist().bytes;
    int length = currentLength();
    int p = e.orderPosition;
    if (p < length) {
        uint8_t restart = bytes[length + 1];
        std::memmove(bytes + p, bytes + p + 1, static_cast<size_t>(length - 1 - p));
        closeList(bytes, length - 1, restart);
        bytes[length + 1] = 0;
        recountOrderlist();
        if (e.orderPosition == currentLength()) e.orderPosition = currentLength() + 1;
        if (restart > e.orderPosition) bytes[currentLength() + 1] = restart - 1;
    } else if (p == length + 1 && length >= 1) {
        uint8_t restart = bytes[length + 1];
        closeList(bytes, length - 1, restart);
        bytes[length + 1] = 0;
        recountOrderlist();
        e.orderPosition = length;
    }
}

// --- Clipboard ------------------------------------------------------------------------------

void copyOrderlist() { e.orderlistClipboard = currentOrderlist(); }

void cutOrderlist() {
    copyOrderlist();
    Orderlist& list = currentOrderlist();
    std::memset(list.bytes, 0, sizeof list.bytes);
    list.bytes[0] = kOrderEndMark;
    recountOrderlist();
}

void pasteOrderlist() {
    currentOrderlist() = e.orderlistClipboard;
    recountOrderlist();
}

// --- Key table ------------------------------------------------------------------------------

struct OrderlistKey {
    int code;
    bool needsModifier;   // SHIFT+C, X and V; the other keys look at the modifier themselves
    void (*action)();
};

constexpr OrderlistKey kOrderlistKeys[] = {
    {kKeyUp, false, [] { changeChannel(-1); }},
    {kKeyDown, false, [] { changeChannel(1); }},
    {kKeyRight, false, stepRight},
    {kKeyLeft, false, stepLeft},
    {kKeyPageUp, false, pageLeft},
    {kKeyPageDown, false, pageRight},
    {kKeyHome, false, goHome},
    {kKeyEnd, false, goEnd},
    {kKeySpace, false, setStartPosition},
    {kKeyReturn, false, enterPatternEditor},
    {kKeyTab, false, switchMode},
    {kKeyInsert, false, insertEntry},
    {kKeyDelete, false, deleteEntry},
    {kKeyC, true, copyOrderlist},
    {kKeyX, true, cutOrderlist},
    {kKeyV, true, pasteOrderlist},
};

void keepCursorInView() {
    if (e.orderPosition < e.orderViewStart) e.orderViewStart = e.orderPosition;
    if (e.orderPosition - e.orderViewStart >= kOrderPositionsShown)
        e.orderViewStart = e.orderPosition - (kOrderPositionsShown - 1);
}

}  // namespace

void orderlistEditorKey() {
    // The player reads the orderlists and start positions that these keys change.
    PlayerGuard guard;
    if (followPlay.load(std::memory_order_relaxed)) {
        switchModeOnTab();
        return;
    }
    keepCursorInTables();
    if (typedHexDigit >= 0 && typedHexDigit <= kLowNibble) typeHexDigit(typedHexDigit);
    typeCharacter();
    for (const OrderlistKey& key : kOrderlistKeys) {
        if (key.code != keyCode || (key.needsModifier && !modifierHeld)) continue;
        key.action();
        break;
    }
    keepCursorInView();
}
