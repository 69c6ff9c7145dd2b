// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/stem_render.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "sound/chip_writes.h"
#include "sound/sound_output.h"
#include "sound/voice_shadows.h"

namespace {

// Renders stems beside a song's mix: a mono WAV file for each voice and one for each SID chip.
// Output::write takes the chip files from the two channels of the mix, while worker threads replay
// the chips' register images, chunk by chunk, into one chip per voice. An observer stages the
// chunks on the mix's thread, write publishes them with the mix's frame count under the mutex, and
// the workers follow. The order is begin, start, rendering through output, finish, then commit;
// abort drops whatever is unfinished, and the destructor calls it.
constexpr int kBitsPerSample = 16;
constexpr int kMonoFrameBytes = 2;
constexpr int kStereoFrameBytes = 4;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Low byte first whatever the host's byte order: 0x1234 in 2 bytes gives 34 12.
void putLe(uint8_t* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool appendSamples(AtomicFile& file, const int16_t* samples, size_t count) {
    std::vector<uint8_t> bytes(count * kMonoFrameBytes);
    for (size_t i = 0; i < count; ++i) putLe(&bytes[i * kMonoFrameBytes], static_cast<uint16_t>(samples[i]), 2);
    // No samples counts as success without touching the file; a pass gets here with none when the
    // mix has written nothing new.
    return count == 0 || appendAtomicFile(file, bytes.data(), bytes.size());
}

// Overwrites the zeroed header that begin put at the start of the file, now that the length is
// known.
bool writeMonoHeader(AtomicFile& file, int rate, int64_t frames) {
    uint8_t header[kWavHeaderSize];
    writeWavHeader(header, rate, 1, static_cast<uint32_t>(frames * kMonoFrameBytes));
    return writeAtomicFileAt(file, 0, header, sizeof header);
}

}  // namespace

void writeWavHeader(uint8_t* h, int rate, int channels, uint32_t dataBytes) {
    const int blockAlign = channels * kBitsPerSample / 8;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, plus the
    // samples.
    putLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);   // PCM
    putLe(h + 22, static_cast<uint32_t>(channels), 2);
    putLe(h + 24, static_cast<uint32_t>(rate), 4);
    putLe(h + 28, static_cast<uint32_t>(rate * blockAlign), 4);
    putLe(h + 32, static_cast<uint32_t>(blockAlign), 2);
    putLe(h + 34, kBitsPerSample, 2);
    std::memcpy(h + 36, "data", 4);
    putLe(h + 40, dataBytes, 4);
}

std::string stemPath(const std::string& outPath, const std::string& suffix) {
    const size_t slash = outPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // With suffix ch1, out/song.wav becomes out/song-ch1.wav and song becomes song-ch1.wav. A dot
    // in a folder name, as in a.b/song, lies before nameStart and so is not taken for an
    // extension.
    const size_t dot = outPath.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return outPath + "-" + suffix + ".wav";
    return outPath.substr(0, dot) + "-" + suffix + outPath.substr(dot);
}

// Voices come first, then chips; begin finds a chip's path at kStemVoices + c and depends on this
// order.
std::vector<std::string> stemPaths(const std::string& outPath) {
    std::vector<std::string> paths;
    for (int v = 0; v < kStemVoices; ++v) paths.push_back(stemPath(outPath, "ch" + std::to_string(v + 1)));
    for (int c = 0; c < kSidChipCount; ++c) paths.push_back(stemPath(outPath, "sid" + std::to_string(c + 1)));
    return paths;
}

// What one chunk of the mix wrote and how many frames it rendered.
struct StemRender::Chunk {
    SidImage images[kSidChipCount];
    int frames = 0;
};

// One voice on a chip of its own.
struct StemRender::Pass {
    int voice = 0;   // 0..5: chip voice / 3, voice voice % 3 of it
    std::string path;
    AtomicFile file;
    std::unique_ptr<SidChip> chip;
    std::vector<int16_t> pending;   // rendered beyond what the mix has written so far
    int64_t written = 0;            // worker only until the worker ends
    // A copy of written that passShare can read from the mix's thread while the worker goes on.
    std::atomic<int64_t> progress{0};
    // An errno value; once it is not 0 the worker skips this pass and renderError or finish
    // reports it.
    std::atomic<int> error{0};
};

// Between the mix's render and the workers. The chunks stay for the whole render: a few
// dozen bytes per chunk, a few chunks per player frame.
struct StemRender::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Only appended to while workers run, so each worker can keep a plain index of how far it has
    // read.
    std::vector<Chunk> chunks;      // published to the workers
    std::vector<Chunk> staged;      // observed in the current device buffer, mix thread only
    int64_t mixFrames = 0;          // frames of the mix written; the passes write no further
    bool done = false;              // mixFrames is final
    bool stop = false;
    int running = 0;                // workers not yet ended
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};   // stop as soon as the chunk at hand is done
};

// The chunk observer captures nothing and finds its render through this pointer, so one render at
// a time can be observed.
StemRender::Shared* StemRender::observed_ = nullptr;

class StemRender::Output final : public RenderOutput {
public:
    explicit Output(StemRender& stems) : stems_(stems) {}

    int write(const uint8_t* bytes, int frames) override {
        // A failed voice pass ends the whole render at the mix's next write.
        if (stems_.shared_->failed.load()) return 0;
        if (!mix_->write(bytes, frames)) return 0;
        for (int c = 0; c < kSidChipCount; ++c) {
            side_.resize(static_cast<size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                // Chip c is channel c of the stereo frame, so its sample lies at 4 * i + 2 * c.
                // The cast brings back the sign: bytes FF FF give 65535, then -1.
                const uint8_t* at = bytes + static_cast<size_t>(i) * kStereoFrameBytes + c * 2;
                side_[static_cast<size_t>(i)] = static_cast<int16_t>(at[0] | at[1] << 8);
            }
            if (!appendSamples(stems_.chipFiles_[c], side_.data(), side_.size())) {
                // Kept here because later calls may change errno before finish or renderError
                // reports it.
                chipError = errno;
                chipFailed = c;
                return 0;
            }
        }
        Shared& shared = *stems_.shared_;
        {
            // Chunks and frame count change under one lock, so a worker that sees the new count
            // also has the chunks that cover it.
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.chunks.insert(shared.chunks.end(), shared.staged.begin(), shared.staged.end());
            shared.mixFrames += frames;
        }
        shared.staged.clear();
        shared.changed.notify_all();
        return 1;
    }

    // Scales the mix's fraction by the slowest pass: with the mix half done and that pass at 800
    // of 1000 frames, 0.4 is shown.
    void progress(int64_t frames, double fraction) override { show(frames, fraction * stems_.passShare(frames)); }

    void show(int64_t frames, double fraction) {
        shown = fraction;
        mix_->progress(frames, fraction);
    }

    RenderOutput* mix_ = nullptr;
    std::vector<int16_t> side_;
    int chipFailed = -1;
    int chipError = 0;
    double shown = 0;   // the last fraction shown

private:
    StemRender& stems_;
};

StemRender::StemRender() : shared_(std::make_unique<Shared>()), output_(std::make_unique<Output>(*this)) {}

StemRender::~StemRender() { abort(); }

double StemRender::passShare(int64_t frames) const {
    if (frames <= 0) return 1.0;
    // Starting from frames keeps the share at 1.0 or below, also when there are no passes.
    int64_t slowest = frames;
    for (const auto& pass : passes_) slowest = std::min(slowest, pass->progress.load());
    return double(slowest) / double(frames);
}

bool StemRender::begin(const std::string& outPath, std::string& failedPath) {
    const std::vector<std::string> paths = stemPaths(outPath);
    // Zeros hold the header's place until finish knows the frame count.
    uint8_t header[kWavHeaderSize] = {};
    for (int v = 0; v < kStemVoices; ++v) {
        auto pass = std::make_unique<Pass>();
        pass->voice = v;
        pass->path = paths[static_cast<size_t>(v)];
        if (!beginAtomicFile(pass->file, pass->path.c_str()) ||
            !appendAtomicFile(pass->file, header, sizeof header)) {
            failedPath = pass->path;
            // Saved because the clean-up may change errno. This pass is not in passes_ yet, so
            // abort would not find its file and it has to be dropped here.
            const int error = errno;
            abortAtomicFile(pass->file);
            errno = error;
            return false;
        }
        passes_.push_back(std::move(pass));
    }
    for (int c = 0; c < kSidChipCount; ++c) {
        chipPaths_[c] = paths[static_cast<size_t>(kStemVoices + c)];
        // These files are members, so on failure abort can clean them up and nothing is dropped
        // here.
        if (!beginAtomicFile(chipFiles_[c], chipPaths_[c].c_str()) ||
            !appendAtomicFile(chipFiles_[c], header, sizeof header)) {
            failedPath = chipPaths_[c];
            return false;
        }
    }
    return true;
}

bool StemRender::start() {
    for (auto& pass : passes_) {
        // Voice 4, for example, is voice 1 of chip 1. The chips of the sound output must exist by
        // now, and begin must have filled passes_.
        pass->chip = makeVoiceChip(*soundOutput.chips[pass->voice / kVoicesPerChip], pass->voice % kVoicesPerChip);
        if (!pass->chip) return false;
    }
    // Set before the observer is installed, since the observer uses it without a check.
    observed_ = shared_.get();
    soundOutput.chunkObserver = [](const SidImage* images, int frameCount) {
        Chunk chunk;
        std::copy(images, images + kSidChipCount, chunk.images);
        chunk.frames = frameCount;
        observed_->staged.push_back(chunk);
    };
    // One thread per pass while the cores this process may use have room for them beside the
    // mix's.
    const int threads = std::clamp(usableCores() - 1, 1, kStemVoices);
    // Voices are dealt out in turn: with 4 usable cores, 3 threads take voices 0 and 3, 1 and 4, 2
    // and 5. A single core still gets one thread, with all the voices.
    std::vector<std::vector<Pass*>> shares(static_cast<size_t>(threads));
    for (int v = 0; v < kStemVoices; ++v)
        shares[static_cast<size_t>(v % threads)].push_back(passes_[static_cast<size_t>(v)].get());
    // Set before any thread starts, because each worker counts itself out when it ends.
    shared_->running = threads;
    for (auto& share : shares) workers_.emplace_back(&StemRender::work, this, share);
    return true;
}

// Must be called before the first write or progress, which go straight through mix_.
RenderOutput& StemRender::output(RenderOutput& mix) {
    output_->mix_ = &mix;
    return *output_;
}

// Renders each new chunk into the passes' chips as the mix's chips rendered it, and writes
// what the mix has written too. A pass that fails stops there and fails the render.
void StemRender::work(std::vector<Pass*> passes) {
    Shared& shared = *shared_;
    size_t next = 0;
    std::vector<Chunk> chunks;
    std::vector<int16_t> buffer;
    for (;;) {
        int64_t mixFrames = 0;
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.changed.wait(lock, [&] { return shared.stop || shared.done || shared.chunks.size() > next; });
            if (shared.stop) break;
            // Copied so that rendering runs without the lock; the shared vector may move its
            // storage when the mix appends.
            chunks.assign(shared.chunks.begin() + static_cast<std::ptrdiff_t>(next), shared.chunks.end());
            next = shared.chunks.size();
            mixFrames = shared.mixFrames;
            done = shared.done;
        }
        for (Pass* pass : passes) {
            if (pass->error) continue;
            const int chip = pass->voice / kVoicesPerChip;
            for (const Chunk& chunk : chunks) {
                // Leaving chunks out is harmless to the result here, as stopping is set only when
                // the render is being given up.
                if (shared.stopping.load(std::memory_order_relaxed)) break;
                // Sized to the chunk, so pending grows by exactly chunk.frames samples.
                buffer.assign(static_cast<size_t>(chunk.frames), 0);
                writeImage(*pass->chip, chunk.images[chip]);
                int budget = cycleBudget(chunk.frames, soundOutput.emulationClock, soundOutput.emulationRate);
                pass->chip->clock(budget, buffer.data(), chunk.frames);
                pass->pending.insert(pass->pending.end(), buffer.begin(), buffer.end());
            }
            // Writes no further than the mix: with mixFrames 1000, written 600 and 500 samples
            // pending, 400 go out and 100 wait.
            const auto n = static_cast<size_t>(
                std::clamp<int64_t>(mixFrames - pass->written, 0, static_cast<int64_t>(pass->pending.size())));
            if (!appendSamples(pass->file, pass->pending.data(), n)) {
                // An error of 0 would read as success, so a failure without a reason becomes EIO.
                pass->error = errno ? errno : EIO;
                shared.failed = true;
                continue;
            }
            pass->pending.erase(pass->pending.begin(), pass->pending.begin() + static_cast<std::ptrdiff_t>(n));
            pass->written += static_cast<int64_t>(n);
            pass->progress = pass->written;
        }
        // The last chunks are published together with done.
        if (done) break;
    }
    // Reached after a stop as well as after the last chunk; finish waits for this count to get to
    // 0.
    std::lock_guard<std::mutex> lock(shared.mutex);
    --shared.running;
    shared.changed.notify_all();
}

// Does nothing without workers, so it may be called again. The caller must not hold the mutex: it
// is taken here, and the workers need it to end.
void StemRender::stopWorkers() {
    if (workers_.empty()) return;
    shared_->stopping = true;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Changed under the mutex so that a worker about to sleep cannot miss the wake-up;
        // stopping above reaches those busy with a batch.
        shared_->stop = true;
    }
    shared_->changed.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

bool StemRender::finish(int64_t frames, int rate, bool (*stopRequested)(), std::string& failedPath) {
    // Detached first, so no more chunks are staged while the last ones are handed over.
    soundOutput.chunkObserver = nullptr;
    observed_ = nullptr;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        // The last buffer's chunks were staged after the last write.
        shared_->chunks.insert(shared_->chunks.end(), shared_->staged.begin(), shared_->staged.end());
        shared_->staged.clear();
        shared_->mixFrames = frames;
        shared_->done = true;
        shared_->changed.notify_all();
        while (shared_->running > 0) {
            if (stopRequested()) {
                lock.unlock();
                stopWorkers();
                // Lets the caller tell a requested stop from a failed write.
                errno = EINTR;
                return false;
            }
            // Wakes at least every 100 ms to ask for a stop and show progress, even if no worker
            // ends.
            shared_->changed.wait_for(lock, kProgressInterval);
            if (shared_->running == 0) break;
            // Progress is shown without the lock, so workers are not held up by it.
            lock.unlock();
            output_->show(frames, passShare(frames));
            lock.lock();
        }
    }
    if (output_->shown < 1.0) output_->show(frames, 1.0);
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    if (output_->chipFailed >= 0) {
        failedPath = chipPaths_[output_->chipFailed];
        errno = output_->chipError;
        return false;
    }
    for (auto& pass : passes_) {
        // Never short of the mix: every frame it wrote came from a chunk the pass rendered.
        if (pass->error || pass->written != frames || !writeMonoHeader(pass->file, rate, frames)) {
            failedPath = pass->path;
            // The pass's own error goes first, then EIO for a wrong length; otherwise errno is
            // from the header write.
            errno = pass->error ? pass->error.load() : pass->written != frames ? EIO : errno;
            return false;
        }
    }
    for (int c = 0; c < kSidChipCount; ++c) {
        if (!writeMonoHeader(chipFiles_[c], rate, frames)) {
            failedPath = chipPaths_[c];
            return false;
        }
    }
    return true;
}

bool StemRender::commit(std::string& failedPath) {
    std::vector<AtomicFile*> files;
    std::vector<std::string> paths;
    for (auto& pass : passes_) files.push_back(&pass->file), paths.push_back(pass->path);
    for (int c = 0; c < kSidChipCount; ++c) files.push_back(&chipFiles_[c]), paths.push_back(chipPaths_[c]);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string target = files[i]->target;
        if (commitAtomicFile(*files[i])) continue;
        const int error = errno;
        failedPath = paths[i];
        // The stems come as a full set or not at all: those already put in place are removed, and
        // abort drops the rest.
        for (size_t j = 0; j < i; ++j) unlink(files[j]->target.c_str());
        abort();
        errno = error;
        return false;
    }
    return true;
}

// Gives the errno of the first stem found to have failed, chips before voices, or 0 when the
// failure was not in a stem.
int StemRender::renderError(std::string& failedPath) const {
    if (output_->chipFailed >= 0) {
        failedPath = chipPaths_[output_->chipFailed];
        return output_->chipError ? output_->chipError : EIO;
    }
    for (const auto& pass : passes_) {
        if (pass->error) {
            failedPath = pass->path;
            return pass->error;
        }
    }
    return 0;
}

void StemRender::abort() {
    // Detaches the observer only if it is this render's, so destroying one that never started
    // leaves another's alone.
    if (observed_ == shared_.get()) {
        soundOutput.chunkObserver = nullptr;
        observed_ = nullptr;
    }
    // Workers must have ended before their files are dropped, since they append to them.
    stopWorkers();
    for (auto& pass : passes_)
        if (pass->file.fd >= 0 || !pass->file.temporary.empty()) abortAtomicFile(pass->file);
    for (AtomicFile& file : chipFiles_)
        if (file.fd >= 0 || !file.temporary.empty()) abortAtomicFile(file);
}
