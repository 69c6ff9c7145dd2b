// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/undo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/keyboard.h"
#include "editor/editor_state.h"
#include "player/play_control.h"
#include "player/player_lock.h"
#include "shell/file_names.h"
#include "song/song.h"

namespace {

// The stored tables lead the Song record; the derived values after them are recounted.
constexpr size_t kSongBytes = offsetof(Song, orderlistLength);

// The editor's view: mode, cursors, views and marks, the fields before the clipboards. The
// clipboards, the octave, auto-advance and jam/edit mode are the musician's tools, not part
// of what a step changed, so undo leaves them as they are.
constexpr size_t kViewBytes = offsetof(EditorState, patternClipboard);
static_assert(offsetof(EditorState, songNameRow) < kViewBytes);
static_assert(offsetof(EditorState, effectClipboard) >= kViewBytes);
static_assert(offsetof(EditorState, orderlistClipboard) >= kViewBytes);
static_assert(offsetof(EditorState, instrumentClipboard) >= kViewBytes);
static_assert(offsetof(EditorState, filterClipboard) >= kViewBytes);

// One changed range in a step's data, followed by its bytes.
struct RangeHeader {
    uint32_t offset;   // into the song's stored tables
    uint32_t length;
};

// Ranges closer than one header are joined: it costs no more than a second header, and it
// bounds a step at the song's size plus one header per nine bytes.
constexpr size_t kMergeGap = sizeof(RangeHeader);
constexpr size_t kMaxStepBytes = kSongBytes + (kSongBytes / (kMergeGap + 1) + 1) * sizeof(RangeHeader);
static_assert(kMaxStepBytes <= kUndoPoolBytes);

// Equal stretches are skipped this many bytes at a time.
constexpr size_t kCompareBlock = 64;

// The player's start positions, which a load or a clear of the orderlists resets.
struct StartPositions {
    int channels[kChannels];
};

// The names a save starts from, which a load sets: an undone load must not leave the loaded
// file's name there, or the next save would write the old song over that file.
struct FileNames {
    char song[kFileNameBytes];
    char instrument[kFileNameBytes];
};

struct Step {
    uint64_t id;          // of the state after the step
    uint32_t dataStart;   // in the pool
    uint32_t dataBytes;
    uint8_t viewBefore[kViewBytes];
    uint8_t viewAfter[kViewBytes];
    StartPositions startsBefore, startsAfter;
    FileNames namesBefore, namesAfter;
};

struct History {
    Step steps[kUndoSteps];   // a ring from `first`
    int first;
    int count;                // steps kept
    int position;             // of them, the ones that can be undone; the rest can be redone
    uint64_t baseId;          // of the state before the oldest kept step
    uint64_t lastId;          // the newest id handed out
    uint32_t writeEnd;        // pool offset after the newest step's data
    uint8_t pool[kUndoPoolBytes];
    uint8_t scratch[kMaxStepBytes];
    uint8_t songBefore[kSongBytes];
    uint8_t viewBefore[kViewBytes];
    StartPositions startsBefore;
    FileNames namesBefore;
};

History history;

uint8_t* songData() { return reinterpret_cast<uint8_t*>(&song); }

Step& stepAt(int index) { return history.steps[(history.first + index) % kUndoSteps]; }

// A field that means nothing in memory: a save writes it, so a save would look like a change.
void ignoreWavetableLengths() {
    for (int i = 0; i < kInstruments; ++i) {
        const size_t at = offsetof(Song, instruments) + size_t(i) * sizeof(Instrument) +
                          offsetof(Instrument, wavetableLength);
        history.songBefore[at] = song.instruments[i].wavetableLength;
    }
}

// The changed ranges of now against before, each a header and the bytes before the key.
// Returns the bytes written to out (at most kMaxStepBytes).
size_t diffSong(uint8_t* out, const uint8_t* before, const uint8_t* now) {
    size_t used = 0;
    size_t i = 0;
    while (i < kSongBytes) {
        if (i % kCompareBlock == 0 && i + kCompareBlock <= kSongBytes &&
            std::memcmp(before + i, now + i, kCompareBlock) == 0) {
            i += kCompareBlock;
            continue;
        }
        if (before[i] == now[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        for (size_t j = end; j < kSongBytes && j - end < kMergeGap; ++j)
            if (before[j] != now[j]) end = j + 1;
        const RangeHeader header{uint32_t(i), uint32_t(end - i)};
        std::memcpy(out + used, &header, sizeof header);
        used += sizeof header;
        std::memcpy(out + used, before + i, end - i);
        used += end - i;
        i = end;
    }
    return used;
}

void dropOldest() {
    history.baseId = stepAt(0).id;
    history.first = (history.first + 1) % kUndoSteps;
    --history.count;
    if (history.position > 0) --history.position;
    if (history.count == 0) history.writeEnd = 0;
}

void dropRedoSteps() {
    history.count = history.position;
    if (history.count == 0) {
        history.writeEnd = 0;
        return;
    }
    const Step& newest = stepAt(history.count - 1);
    history.writeEnd = newest.dataStart + newest.dataBytes;
}

bool oldestOverlaps(uint32_t from, uint32_t to) {
    if (history.count == 0) return false;
    const Step& oldest = stepAt(0);
    return oldest.dataStart < to && from < oldest.dataStart + oldest.dataBytes;
}

// Room for `bytes` after the newest step, or from the pool's start when the end is too
// near; the steps in the way are the oldest ones, and they go.
uint32_t placeInPool(size_t bytes) {
    uint32_t at = history.count ? history.writeEnd : 0;
    if (at + bytes > kUndoPoolBytes) {
        while (oldestOverlaps(at, uint32_t(kUndoPoolBytes))) dropOldest();
        at = 0;
    }
    while (oldestOverlaps(at, uint32_t(at + bytes))) dropOldest();
    return at;
}

void swapStepBytes(const Step& step) {
    uint8_t* data = songData();
    const uint8_t* end = history.pool + step.dataStart + step.dataBytes;
    for (uint8_t* p = history.pool + step.dataStart; p < end;) {
        RangeHeader header;
        std::memcpy(&header, p, sizeof header);
        p += sizeof header;
        std::swap_ranges(data + header.offset, data + header.offset + header.length, p);
        p += header.length;
    }
}

void restoreView(const uint8_t* view) {
    EditorState& e = editorState;
    const int octave = e.octave;
    const int autoAdvance = e.autoAdvance;
    const bool recordMode = e.recordMode;
    std::memcpy(static_cast<void*>(&e), view, kViewBytes);
    e.octave = octave;
    e.autoAdvance = autoAdvance;
    e.recordMode = recordMode;
}

StartPositions currentStarts() {
    StartPositions starts;
    std::memcpy(starts.channels, startPosition, sizeof starts.channels);
    return starts;
}

bool sameStarts(const StartPositions& a, const StartPositions& b) {
    return std::memcmp(a.channels, b.channels, sizeof a.channels) == 0;
}

FileNames currentNames() {
    FileNames names;
    std::memcpy(names.song, songFileName, sizeof names.song);
    std::memcpy(names.instrument, instrumentFileName, sizeof names.instrument);
    return names;
}

// Each name goes back only when the step's own key changed it, as for the start positions.
void restoreNames(const Step& step, const FileNames& names) {
    if (std::memcmp(step.namesBefore.song, step.namesAfter.song, kFileNameBytes) != 0)
        std::memcpy(songFileName, names.song, kFileNameBytes);
    if (std::memcmp(step.namesBefore.instrument, step.namesAfter.instrument, kFileNameBytes) != 0)
        std::memcpy(instrumentFileName, names.instrument, kFileNameBytes);
}

// The stored bytes hold the other side of the step after the swap, so the same step serves
// undo and redo. The start positions are set with a key that is no step; they go back only
// when the step's own key changed them, so a start set after the step survives its undo.
void applyStep(const Step& step, const uint8_t* view, const StartPositions& starts,
               const FileNames& names) {
    {
        PlayerGuard guard;
        swapStepBytes(step);
        recountSong();
        if (!sameStarts(step.startsBefore, step.startsAfter))
            std::memcpy(startPosition, starts.channels, sizeof starts.channels);
    }
    restoreView(view);
    restoreNames(step, names);
}

}  // namespace

void beginUndoStep() {
    std::memcpy(history.songBefore, songData(), kSongBytes);
    std::memcpy(history.viewBefore, static_cast<const void*>(&editorState), kViewBytes);
    history.startsBefore = currentStarts();
    history.namesBefore = currentNames();
}

void endUndoStep() {
    ignoreWavetableLengths();
    const size_t bytes = diffSong(history.scratch, history.songBefore, songData());
    if (bytes == 0) return;
    dropRedoSteps();
    if (history.count == kUndoSteps) dropOldest();
    const uint32_t at = placeInPool(bytes);
    std::memcpy(history.pool + at, history.scratch, bytes);
    Step& step = stepAt(history.count);
    step.id = ++history.lastId;
    step.dataStart = at;
    step.dataBytes = uint32_t(bytes);
    std::memcpy(step.viewBefore, history.viewBefore, kViewBytes);
    std::memcpy(step.viewAfter, static_cast<const void*>(&editorState), kViewBytes);
    step.startsBefore = history.startsBefore;
    step.startsAfter = currentStarts();
    step.namesBefore = history.namesBefore;
    step.namesAfter = currentNames();
    ++history.count;
    history.position = history.count;
    history.writeEnd = uint32_t(at + bytes);
}

int undoStep() {
    if (history.position == 0) return 0;
    const Step& step = stepAt(history.position - 1);
    applyStep(step, step.viewBefore, step.startsBefore, step.namesBefore);
    --history.position;
    return 1;
}

int redoStep() {
    if (history.position == history.count) return 0;
    const Step& step = stepAt(history.position);
    applyStep(step, step.viewAfter, step.startsAfter, step.namesAfter);
    ++history.position;
    return 1;
}

int undoKey() {
    if (!ctrlHeld) return 0;
    if (keyCode == kKeyUndo) {
        undoStep();
        return 1;
    }
    if (keyCode == kKeyRedo) {
        redoStep();
        return 1;
    }
    return 0;
}

void clearUndoHistory() {
    // The song stays as it is, and so does the name of its state.
    history.baseId = undoStateId();
    history.first = 0;
    history.count = 0;
    history.position = 0;
    history.writeEnd = 0;
}

uint64_t undoStateId() {
    return history.position == 0 ? history.baseId : stepAt(history.position - 1).id;
}

int undoStepsAvailable() { return history.position; }

int redoStepsAvailable() { return history.count - history.position; }

size_t undoPoolBytesUsed() {
    size_t used = 0;
    for (int i = 0; i < history.count; ++i) used += stepAt(i).dataBytes;
    return used;
}

size_t undoStepRecordBytes() { return sizeof(Step); }

size_t undoMemoryBytes() { return sizeof history; }
