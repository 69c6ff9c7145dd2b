// SPDX-License-Identifier: GPL-2.0-or-later
// The stems of --render --stems: one mono WAV file per voice and one per chip beside the mix.
// A voice's file comes from a chip of its own that gets exactly the register writes of the
// mix's chip, chunk by chunk, with the chip's other two voices muted inside reSID, so the
// filter and the volume act on it as in the mix. The player is global state, so it runs once
// (in the mix's render) and its writes are handed to the voice chips, which run on worker
// threads beside it. A chip's file is that chip's channel of the mix.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/sid_image.h"
#include "song/file_io.h"
#include "sound/offline_render.h"

inline constexpr int kStemVoices = kSidChipCount * kVoicesPerChip;
inline constexpr int kWavHeaderSize = 44;

// The canonical 44-byte header of a 16-bit PCM file.
void writeWavHeader(uint8_t* header, int rate, int channels, uint32_t dataBytes);

// OUT.wav -> OUT-SUFFIX.wav: the suffix goes before the extension of the file's name, and a
// name without one gets ".wav".
std::string stemPath(const std::string& outPath, const std::string& suffix);
// The stem files of a mix in the order they are written: ch1..ch6, then sid1 and sid2.
std::vector<std::string> stemPaths(const std::string& outPath);

class StemRender {
public:
    StemRender();
    ~StemRender();   // aborts what was not committed
    StemRender(const StemRender&) = delete;
    StemRender& operator=(const StemRender&) = delete;

    // Begins the stem files, each with a header to be filled in by finish. False with errno
    // and the file's name.
    bool begin(const std::string& outPath, std::string& failedPath);
    // After initOfflineSound, before the render: the voice chips as the mix's chips are set
    // up, the observer of the mix's chunks and the worker threads. False when a chip cannot
    // be had.
    bool start();
    // The output to give renderOffline: the mix goes to `mix`, the chip stems are split off,
    // the chunks are handed to the voice passes, and the progress covers all passes.
    RenderOutput& output(RenderOutput& mix);
    // After renderOffline wrote `frames` frames: waits for the voice passes (showing their
    // progress through the mix's output), cuts them to the mix's length and writes the headers.
    // stopRequested ends the wait as interrupted. False with errno (EINTR when stopped) and
    // the failed file's name.
    bool finish(int64_t frames, int rate, bool (*stopRequested)(), std::string& failedPath);
    // Renames all stem files into place; a failure removes those already renamed, so either
    // all are there or none. False with errno and the name.
    bool commit(std::string& failedPath);
    void abort();
    // Why the render stopped when a stem failed during it: errno and the file's name, or 0.
    int renderError(std::string& failedPath) const;

private:
    struct Chunk;
    struct Pass;
    struct Shared;
    class Output;
    void stopWorkers();
    // The part of the mix's frames the slowest voice pass has written, 0..1.
    double passShare(int64_t frames) const;
    // The chunk observer is a plain function: the one stem render that runs.
    static Shared* observed_;
    void work(std::vector<Pass*> passes);

    std::vector<std::unique_ptr<Pass>> passes_;   // one per voice
    AtomicFile chipFiles_[kSidChipCount];
    std::string chipPaths_[kSidChipCount];
    std::unique_ptr<Shared> shared_;
    std::unique_ptr<Output> output_;
    std::vector<std::thread> workers_;
};
