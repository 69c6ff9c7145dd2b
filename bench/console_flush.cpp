// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of a flush (glyph expansion, palette conversion, presentation) against a plain
// copy of the same number of 32-bit pixels. Target: a flush takes at most 8 copies' time.
// The window runs on SDL's dummy video driver unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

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

void BM_FlushScreen(benchmark::State& state) {
    if (!consoleUp()) {
        state.SkipWithError("console could not start");
        return;
    }
    for (auto _ : state) {
        flushScreen();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}
BENCHMARK(BM_FlushScreen);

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

}  // namespace
