// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of a flush (glyph expansion, palette conversion, presentation) against a plain
// copy of the same number of 32-bit pixels. Target: a flush takes at most 8 copies' time;
// FlushVsCopy alternates the two and reports flush_per_copy, that ratio. Every cell changes
// before each of these flushes, since a flush renders only changed cells; FlushOneCell and
// FlushUnchanged show what the usual blink of the cursor and an idle screen cost.
// The window runs on SDL's dummy video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/datafile.h"
#include "console/text_screen.h"
#include "console/video.h"
#include "data/builtin_archive.h"

namespace {

constexpr size_t kPixels = size_t(kPictureWidth) * kPictureHeight;

bool consoleUp() {
    static const bool up = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (!openArchive(builtinArchive, builtinArchiveSize) || !initConsole()) return false;
        // Every cell in use, glyphs and colours varied like a busy main screen.
        for (int y = 0; y < kScreenRows; ++y)
            for (int x = 0; x < kScreenColumns; ++x)
                textScreen.cells[y * kScreenColumns + x] = {uint16_t(33 + (x * 7 + y * 13) % 94),
                                                            uint16_t((x / 9 + y) % 8 * 16 + 8 + x % 8)};
        return true;
    }();
    return up;
}

// Every cell's foreground changes, so the next flush has to render them all.
void changeEveryCell() {
    for (ScreenCell& cell : textScreen.cells) cell.colour ^= 0x08;
}

void BM_FlushScreen(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    for (auto _ : state) {
        changeEveryCell();
        flushScreen();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_FlushScreen);

void BM_FlushOneCell(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    for (auto _ : state) {
        textScreen.cells[14 * kScreenColumns + 40].colour ^= 0x10;
        flushScreen();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlushOneCell);

void BM_FlushUnchanged(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    flushScreen();
    for (auto _ : state) {
        flushScreen();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlushUnchanged);

// The two halves of a flush on their own.
void BM_RenderCells(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    for (auto _ : state) {
        renderCells(videoPicture());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_RenderCells);

void BM_PresentFrame(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    for (auto _ : state) {
        presentFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_PresentFrame);

// The baseline: as many 32-bit pixels copied from one buffer to another.
void BM_CopyPixels(benchmark::State& state) {
    std::vector<uint32_t> from(kPixels);
    std::vector<uint32_t> to(kPixels);
    for (size_t i = 0; i < kPixels; ++i) from[i] = uint32_t(i * 2654435761u);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_CopyPixels);

// Both in one loop, so that the ratio compares runs under the same machine load.
void BM_FlushVsCopy(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<uint32_t> from(kPixels);
    std::vector<uint32_t> to(kPixels);
    for (size_t i = 0; i < kPixels; ++i) from[i] = uint32_t(i * 2654435761u);
    double flushSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        changeEveryCell();
        const auto t0 = Clock::now();
        flushScreen();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), kPixels * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        flushSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = double(state.iterations());
    state.counters["flush_ns"] = flushSeconds / iterations * 1e9;
    state.counters["copy_ns"] = copySeconds / iterations * 1e9;
    state.counters["flush_per_copy"] = copySeconds > 0 ? flushSeconds / copySeconds : 0;
}
BENCHMARK(BM_FlushVsCopy);

}  // namespace
