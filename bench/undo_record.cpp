// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of recording one key's change for undo against one drawMainScreen in the same run,
// and the memory the history takes. Target: recording costs less than a redraw;
// RecordVsRedraw alternates the two over typical edits and reports record_per_redraw.
// TypicalStepsMemory reports the pool bytes 1000 typical edits take; WholeClearRecord the
// worst single key, a change of every table of a full song; UndoRedoVsRedraw takes that key
// back and does it again (Ctrl+Z and Ctrl+Y, with the recount) against a redraw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/main_screen.h"
#include "shell/undo.h"
#include "song/song.h"

namespace {

using Clock = std::chrono::steady_clock;

// Six channels of notes, instruments and names, as a song being worked on.
void buildBusySong() {
    clearSong(kClearAll);
    for (int p = 0; p < kPatterns; ++p)
        for (int r = 0; r < kStartPatternLength; ++r)
            song.patterns[p].rows[r] = {uint8_t((p + r) % 90), uint8_t(8 * (1 + r % 8) + r % 8), uint8_t(r)};
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c) {
            for (int e = 0; e < 40; ++e) song.orderlists[s][c].bytes[e] = uint8_t((s * 6 + c + e) % kPatterns);
            song.orderlists[s][c].bytes[40] = kOrderEndMark;
            song.orderlists[s][c].bytes[41] = 0;
        }
    for (int i = 1; i < kInstruments; ++i) {
        song.instruments[i] = {0x09, 0xA9, 0x40, 0x20, 0x20, 0xC0, uint8_t(i % 8), 0, "Instrument"};
        for (int w = 0; w < 20; ++w) song.wavetables[i].pairs[w] = {uint8_t(0x41 + w), uint8_t(w)};
    }
    std::strcpy(song.name, "Busy song");
    recountSong();
    resetEditorState();
}

// One key's edit of each kind a musician makes most: a note with its instrument, a command,
// a row inserted (the rest of the pattern moves), an orderlist entry, an instrument
// parameter, a wavetable step, a name character.
void typicalEdit(int i) {
    Pattern& pattern = song.patterns[i % kPatterns];
    switch (i % 7) {
        case 0: pattern.rows[i % 64] = {uint8_t(i % 90), 0x10, 0x00}; break;
        case 1: pattern.rows[i % 64].data = uint8_t(i); pattern.rows[i % 64].info ^= 0x03; break;
        case 2:
            std::memmove(&pattern.rows[(i % 32) + 1], &pattern.rows[i % 32],
                         sizeof(PatternRow) * size_t(kMaxPatternLength - 1 - i % 32));
            pattern.rows[i % 32] = {kNoteRest, 0, 0};
            break;
        case 3: song.orderlists[0][i % kChannels].bytes[i % 40] = uint8_t(i % kPatterns); break;
        case 4: song.instruments[1 + i % 31].attackDecay = uint8_t(i); break;
        case 5: song.wavetables[1 + i % 31].pairs[i % 20].note = uint8_t(i); break;
        default: song.name[i % 30] = char('a' + i % 26); break;
    }
}

void BM_RecordVsRedraw(benchmark::State& state) {
    buildBusySong();
    textScreen.ready = 1;
    clearUndoHistory();
    double recordSeconds = 0;
    double redrawSeconds = 0;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        beginUndoStep();
        const auto t1 = Clock::now();
        typicalEdit(i++);
        const auto t2 = Clock::now();
        endUndoStep();
        const auto t3 = Clock::now();
        drawMainScreen();
        benchmark::ClobberMemory();
        const auto t4 = Clock::now();
        recordSeconds += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
        redrawSeconds += std::chrono::duration<double>(t4 - t3).count();
    }
    const double iterations = double(state.iterations());
    state.counters["record_ns"] = recordSeconds / iterations * 1e9;
    state.counters["redraw_ns"] = redrawSeconds / iterations * 1e9;
    state.counters["record_per_redraw"] = redrawSeconds > 0 ? recordSeconds / redrawSeconds : 0;
    textScreen.ready = 0;
}
BENCHMARK(BM_RecordVsRedraw);

void BM_TypicalStepsMemory(benchmark::State& state) {
    constexpr int kSteps = 1000;
    for (auto _ : state) {
        // Every round from the same song, so the figures do not depend on the round count.
        state.PauseTiming();
        buildBusySong();
        clearUndoHistory();
        state.ResumeTiming();
        // An edit that happens to write what was there is no step; go on to 1000 steps.
        for (int i = 0; undoStepsAvailable() < kSteps; ++i) {
            beginUndoStep();
            typicalEdit(i);
            endUndoStep();
        }
    }
    state.counters["steps_kept"] = undoStepsAvailable();
    state.counters["pool_bytes_1000_steps"] = double(undoPoolBytesUsed());
    state.counters["bytes_1000_steps"] = double(undoPoolBytesUsed() + kSteps * undoStepRecordBytes());
    state.counters["history_bytes_total"] = double(undoMemoryBytes());
}
BENCHMARK(BM_TypicalStepsMemory)->Unit(benchmark::kMillisecond);

// Every table changed at once, as a whole clear of a full song, recorded and taken back.
void BM_WholeClearRecord(benchmark::State& state) {
    buildBusySong();
    clearUndoHistory();
    double recordSeconds = 0;
    size_t stepBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        beginUndoStep();
        const auto t1 = Clock::now();
        clearSong(kClearAll);
        const auto t2 = Clock::now();
        const size_t used = undoPoolBytesUsed();
        endUndoStep();
        const auto t3 = Clock::now();
        stepBytes = undoPoolBytesUsed() - used;
        recordSeconds += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
        state.PauseTiming();
        undoStep();
        clearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["record_ns"] = recordSeconds / double(state.iterations()) * 1e9;
    state.counters["step_bytes"] = double(stepBytes);
}
BENCHMARK(BM_WholeClearRecord)->Unit(benchmark::kMicrosecond);

// The largest undo and redo: every table of a full song swapped back, then the recount.
void BM_UndoRedoVsRedraw(benchmark::State& state) {
    buildBusySong();
    textScreen.ready = 1;
    clearUndoHistory();
    beginUndoStep();
    clearSong(kClearAll);
    endUndoStep();
    double stepSeconds = 0;
    double redrawSeconds = 0;
    bool undone = false;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (undone)
            redoStep();
        else
            undoStep();
        undone = !undone;
        const auto t1 = Clock::now();
        drawMainScreen();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        redrawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = double(state.iterations());
    state.counters["step_ns"] = stepSeconds / iterations * 1e9;
    state.counters["redraw_ns"] = redrawSeconds / iterations * 1e9;
    state.counters["step_per_redraw"] = redrawSeconds > 0 ? stepSeconds / redrawSeconds : 0;
    clearUndoHistory();
    textScreen.ready = 0;
}
BENCHMARK(BM_UndoRedoVsRedraw);

}  // namespace
