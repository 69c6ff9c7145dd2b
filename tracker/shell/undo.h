// SPDX-License-Identifier: GPL-2.0-or-later
// Undo and redo of song changes. The dispatcher brackets every key with beginUndoStep and
// endUndoStep; whatever the key changed in the song's stored tables (patterns, orderlists,
// instruments, wavetables, filter table, names) becomes one step, however many bytes it took,
// so no editor knows about undo. A key that changed nothing records nothing.
//
// A step keeps the changed byte ranges with one copy of their bytes (undo and redo swap them
// with the song's), the editor's view before and after the key, and the player's start
// positions and the song and instrument file names before and after it (put back only when the
// key changed them, as a load does). The history is bounded by a step count and by a byte pool;
// the oldest steps go first when either is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/key_codes.h"

constexpr int kUndoSteps = 1024;                  // steps kept at most
constexpr size_t kUndoPoolBytes = size_t(8) << 20; // changed bytes and their places, all steps
constexpr int kKeyUndo = kKeyA + ('z' - 'a');     // Ctrl+Z
constexpr int kKeyRedo = kKeyA + ('y' - 'a');     // Ctrl+Y

// Before a key: notes the song's tables and the editor's view.
void beginUndoStep();
// After the key: the difference from what beginUndoStep noted becomes one step, and the
// steps that could have been redone are dropped. Without a difference nothing happens.
void endUndoStep();

// Take back the last step, or do again the last one taken back: the song's bytes, then the
// editor's view as it was before (undo) or after (redo) the key. Runs under the player lock
// and recounts the derived values; a playing song keeps playing. 1 when there was a step.
int undoStep();
int redoStep();

// Ctrl+Z and Ctrl+Y (Ctrl only: Shift+Z and Shift+Y stay the editors'). 1 when the key was
// one of them, whether or not there was a step to take.
int undoKey();

// Forgets every step.
void clearUndoHistory();

// Names the song's state as the history reached it. Each recorded step gives a new number;
// undo and redo give back the number of the state they restore, so the state of the last
// save is told by its number however the song got back there. Forgetting the steps keeps it.
uint64_t undoStateId();

int undoStepsAvailable();
int redoStepsAvailable();
// Bytes of the pool the kept steps use.
size_t undoPoolBytesUsed();
// What each step takes in the step table beside its pool bytes: its place in the pool and
// the editor's view before and after.
size_t undoStepRecordBytes();
// Everything the history holds in memory, whatever it records: the pool, the step table and
// the copies of the song and the editor's view a key is compared against.
size_t undoMemoryBytes();
