// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/routine_meter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "packer/play_cost.h"
#include "packer/song_packer.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

// Calls run between two looks at the requests: a fraction of a second of the 6502, so an
// edit or a stop is taken up soon.
constexpr int kCallsPerChunk = 500;
// Whole rates are enough, as they only set how many calls the look-ahead holds.
constexpr int kPalFramesPerSecond = 50;
constexpr int kNtscFramesPerSecond = 60;

constexpr const char* kOnlyFromStart = "Only when playing from the start (F1)";
constexpr const char* kPacking = "Packing...";
constexpr const char* kMeasuring = "Measuring...";
constexpr const char* kNotPlaying = "Not playing";
constexpr const char* kPastMeteredLength = "Past the length the meter keeps";

std::string subtuneNotPacked(int subtune) {
    char text[64];
    std::snprintf(text, sizeof text, "Subtune %02X is not packed: an orderlist is empty", subtune);
    return text;
}

// The start address check as the packer dialog makes it, its message with the address in.
std::string startAddressMessage(int start, int total) {
    // The problem is a message format that takes the address, so it goes through snprintf before
    // any blanks at its end are cut off.
    const char* problem = startAddressProblem(start, total);
    if (!problem) return {};
    char text[96];
    std::snprintf(text, sizeof text, problem, start);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    return text;
}

// Saturates instead of wrapping, so a huge count cannot turn into a small one when it is stored in
// a Call.
uint32_t cyclesOf(uint64_t cycles) { return uint32_t(std::min<uint64_t>(cycles, UINT32_MAX)); }

}  // namespace

RoutineMeterSettings routineMeterSettings() {
    return RoutineMeterSettings{relocationSettings(), settings.ntscTiming ? 1 : 0};
}

int boundCycleLimit(int limit) {
    // A value out of range becomes the default, not the nearest bound: 0 and 70000 both give
    // kDefaultCycleLimit.
    return limit < kMinCycleLimit || limit > kMaxCycleLimit ? kDefaultCycleLimit : limit;
}

RoutineMeter::RoutineMeter(HeardFrameSource heard) : heard_(heard) {}

// The worker has to be joined before its members go; destroying a joinable std::thread would end
// the program.
RoutineMeter::~RoutineMeter() { stop(); }

void RoutineMeter::start(const RoutineMeterSettings& with, int cycleLimit) {
    if (running()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        edits_ = packed_ = 0;
        packing_ = false;
        packError_.clear();
        run_ = Run{};
        wantedSubtune_ = -1;
        wantedCalls_ = 0;
        limit_ = boundCycleLimit(cycleLimit);
    }
    seenPlay_ = -1;
    last_ = RoutineMeterView{};
    // The archive is the main thread's: the routine is read here, once, for every packing.
    image_.clear();
    PackedSong* image = new (std::nothrow) PackedSong();
    std::unique_ptr<PackedSong> holder(image);
    // Preset for a failed allocation, when the loader is not called at all.
    const char* message = kOutOfMemoryMessage;
    if (image && loadPlayroutineImage(kPlayroutineStandard, *image, &message))
        image_.assign(image->image.get(), image->image.get() + image->imageSize);
    else {
        std::lock_guard<std::mutex> lock(mutex_);
        packError_ = message;
    }
    // Queued before the thread exists, so the worker finds a song on its first pass. image_ is
    // also complete by then, which lets the worker read it without the lock.
    songEdited(with);
    worker_ = std::thread([this] { work(); });
}

void RoutineMeter::stop() {
    if (!running()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing the flag and going to
        // sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker looks at the flag between its steps, so this waits for a packing or a chunk of
    // calls under way. After it, the worker's own members can be released here.
    worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    pendingSong_.reset();
    spareSong_.reset();
    run_ = Run{};
    song_.reset();
    machine_.reset();
    machineStarted_ = false;
}

void RoutineMeter::songEdited(const RoutineMeterSettings& with) {
    // The copy the worker has packed already, if it gave one back: no allocation per key.
    std::unique_ptr<Song> copy;
    {
        // The lock is held for taking the spare and again for handing the copy over, not while the
        // song is copied, so the worker is not held up.
        std::lock_guard<std::mutex> lock(mutex_);
        copy = std::move(spareSong_);
    }
    // The main thread is the only one that changes the song, so its copy needs no lock.
    if (copy) *copy = song;
    else copy.reset(new (std::nothrow) Song(song));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!copy) {
            packError_ = kOutOfMemoryMessage;
            return;
        }
        // Replaces a copy still waiting, so a burst of edits is packed from the latest one.
        pendingSong_ = std::move(copy);
        pendingSettings_ = with;
        // packed_ now differs from edits_, so figures of the older packing stop counting as
        // current at once.
        ++edits_;
        packing_ = true;
    }
    wake_.notify_all();
}

void RoutineMeter::playStarted(int subtune, int request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wantedSubtune_ = subtune;
        wantedRequest_ = request;
        // Set rather than raised, since a new play begins at frame 0. Calls already run for the
        // same packing and subtune are kept and used again.
        wantedCalls_ = lookaheadCalls();
    }
    wake_.notify_all();
}

void RoutineMeter::playStopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The run is kept, and a worker in the middle of a chunk finishes it.
    wantedRequest_ = 0;
}

void RoutineMeter::setLimit(int cycleLimit) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The limit is applied when a view is made, so changing it needs no new measurement.
    limit_ = boundCycleLimit(cycleLimit);
}

int RoutineMeter::limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

int RoutineMeter::lookaheadCalls() const {
    // PAL at multiplier 2 gives 50 * 2 * 5 = 500 calls. Call it under mutex_, because the worker
    // writes ntsc_ and multiplier_ after each packing.
    const int perSecond = (ntsc_ ? kNtscFramesPerSecond : kPalFramesPerSecond) * std::max(multiplier_, 1);
    return kMeterLookaheadSeconds * perSecond;
}

RoutineMeterView RoutineMeter::view() { return viewOf(heard_()); }

// Chooses figures or a status under the lock, in a fixed order of precedence, and derives the
// lines and limit flags after releasing it. Asking for a view also drives the worker, since
// wantedCalls_ rises with the frame heard.
RoutineMeterView RoutineMeter::viewOf(const PlayedFrame& heard) {
    RoutineMeterView v;
    v.running = running();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        v.limit = limit_;
        v.lineCycles = ntsc_ ? kNtscLineCycles : kPalLineCycles;
        if (!v.running) return v;
        // An error from an older packing is not shown once a newer edit is waiting; the status is
        // then about the packing.
        const bool current = !packing_ && packed_ == edits_;
        if (current && !packError_.empty()) {
            v.status = packError_;
        } else if (!heard.playing()) {
            // The figures of the last play stay to be read.
            v.status = kNotPlaying;
            v.figures = last_.figures;
            v.cycles = last_.cycles;
            v.worst = last_.worst;
            v.frame = last_.frame;
            v.subtune = last_.subtune;
        } else {
            v.frame = heard.frame;
            v.subtune = heard.subtune;
            if (heard.play != seenPlay_) {
                // A new play: the worst starts again, and the worker follows the subtune heard
                // even when no playStarted told it (a song that ends and is started again).
                seenPlay_ = heard.play;
                last_ = RoutineMeterView{};
                if (wantedSubtune_ != heard.subtune || wantedRequest_ != heard.request) {
                    wantedSubtune_ = heard.subtune;
                    wantedRequest_ = heard.request;
                    wake = true;
                }
            }
            // At frame 1000 on PAL at speed 1 the look-ahead is 250, so 1250 calls are wanted, and
            // the worker is woken if fewer than 1125 are there.
            const int64_t wanted = std::min<int64_t>(int64_t(heard.frame) + lookaheadCalls(), kMaxMeteredCalls);
            if (wanted > wantedCalls_) {
                wantedCalls_ = wanted;
                // The worker is woken only once half its lead is used up, so it runs its calls
                // in batches rather than a few at every redraw.
                if (int64_t(run_.calls.size()) < int64_t(heard.frame) + lookaheadCalls() / 2) wake = true;
            }
            if (heard.request != kRequestPlayFromStart) {
                v.status = kOnlyFromStart;
            } else if (heard.frame >= kMaxMeteredCalls) {
                v.status = kPastMeteredLength;
            } else if (current && run_.subtune == heard.subtune && run_.packing == packed_ && !run_.problem.empty()) {
                v.status = run_.problem;
            } else if (current && run_.subtune == heard.subtune && run_.packing == packed_ &&
                       size_t(heard.frame) < run_.calls.size()) {
                // Call index and frame are the same number. worstSoFar covers the calls up to this
                // one, so costly calls run ahead do not show before they are heard.
                const Call& call = run_.calls[size_t(heard.frame)];
                v.figures = true;
                v.cycles = call.cycles;
                v.worst = call.worstSoFar;
            } else {
                // The last figures, until the repacked song's calls reach the frame heard.
                v.status = packing_ || packed_ != edits_ ? kPacking : kMeasuring;
                if (last_.figures) {
                    v.figures = true;
                    v.stale = true;
                    v.cycles = last_.cycles;
                    v.worst = last_.worst;
                }
            }
        }
        if (wake) wake_.notify_all();
    }
    if (v.figures) {
        v.lines = double(v.cycles) / v.lineCycles;
        v.worstLines = double(v.worst) / v.lineCycles;
        // A call of exactly the limit is not over it.
        v.overLimit = v.cycles > uint64_t(v.limit);
        v.worstOverLimit = v.worst > uint64_t(v.limit);
        // Only current figures are remembered; repeated ones would otherwise pass for a fresh
        // measurement.
        if (!v.stale && v.status.empty()) last_ = v;
    }
    return v;
}

bool RoutineMeter::waitUntilSettled(int milliseconds) {
    // Whatever was asked for without waking the worker, it is to do now.
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before waiting too, so a worker that settled earlier is not waited
    // for.
    return settled_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !hasWork(); });
}

// Under mutex_.
bool RoutineMeter::hasWork() const {
    // packing_ stays set while the worker packs outside the lock.
    if (pendingSong_ || packing_) return true;
    // After a packing error there is nothing to run until another edit, and only plays from the
    // start have calls to measure.
    if (!packError_.empty() || wantedSubtune_ < 0 || wantedRequest_ != kRequestPlayFromStart) return false;
    if (run_.packing != packed_ || run_.subtune != wantedSubtune_) return true;
    // A run with a problem is finished however few calls it has; without this test the worker
    // would try to extend it forever.
    return run_.problem.empty() && int64_t(run_.calls.size()) < wantedCalls_;
}

void RoutineMeter::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // A waiting song goes first, because packing it discards the calls of the old one.
        if (pendingSong_) {
            packPending(lock);
        } else if (hasWork()) {
            if (run_.packing != packed_ || run_.subtune != wantedSubtune_) startRun(lock);
            else extendRun(lock);
        } else {
            settled_.notify_all();
            // No predicate is needed: after any wake, even a spurious one, the loop tests
            // everything again under the lock.
            wake_.wait(lock);
        }
    }
}

void RoutineMeter::packPending(std::unique_lock<std::mutex>& lock) {
    // Taking the pointer leaves the slot empty, so songEdited can queue a newer song while this
    // one is packed.
    std::unique_ptr<Song> from = std::move(pendingSong_);
    const RoutineMeterSettings with = pendingSettings_;
    // Noted now because edits_ can move on while the lock is released.
    const uint64_t edit = edits_;
    const bool haveImage = !image_.empty();
    lock.unlock();

    std::string error;
    std::unique_ptr<PackedSong> packed = allocatePackedSong();
    if (packed && haveImage) packed->image.reset(new (std::nothrow) uint8_t[image_.size()]);
    const char* message = nullptr;
    if (!haveImage) {
        error = kNoPlayroutineMessage;
    } else if (!packed || !packed->image) {
        error = kOutOfMemoryMessage;
    } else {
        std::memcpy(packed->image.get(), image_.data(), image_.size());
        packed->imageSize = int(image_.size());
        // The order matters: the address check needs the packed size, and relocation runs only for
        // an address that passed.
        if (!packSongData(*from, *packed, &message)) error = message;
        else error = startAddressMessage(with.relocation.at.start, packedTotalSize(*packed));
        if (error.empty() && !resolvePackedSong(*packed, kPlayroutineStandard, with.relocation, &message))
            error = message;
    }
    if (error.empty()) {
        song_ = std::move(packed);
        songSettings_ = with;
    } else {
        // The error stored below makes hasWork return false, which keeps startRun from being
        // called without a song.
        song_.reset();
    }
    // The machine still holds the previous program, so no more play calls may run on it until
    // startRun has loaded this one.
    machineStarted_ = false;

    lock.lock();
    spareSong_ = std::move(from);
    packed_ = edit;
    packError_ = error;
    // Stays true when another edit arrived during the packing.
    packing_ = pendingSong_ != nullptr;
    multiplier_ = std::max(with.relocation.speedMultiplier, 1);
    ntsc_ = with.ntscTiming;
    // The old calls belong to the old packing. The new run has subtune -1, so hasWork asks for
    // startRun as soon as a subtune is wanted.
    run_ = Run{};
    run_.packing = edit;
}

void RoutineMeter::startRun(std::unique_lock<std::mutex>& lock) {
    // The wish may change while the lock is released; run_ records what was really started, so the
    // next pass sees the difference and starts over.
    const int subtune = wantedSubtune_;
    const uint64_t packing = packed_;
    lock.unlock();

    std::string problem;
    int packedSubtune = -1;
    for (int k = 0; k < song_->subtunes; ++k)
        if (song_->subtuneNumbers[k] == subtune) packedSubtune = k;
    // Allocated once and kept for later runs; each start loads the program again.
    if (!machine_) machine_.reset(new (std::nothrow) C64Machine());
    if (packedSubtune < 0) {
        problem = subtuneNotPacked(subtune);
    } else if (!machine_) {
        problem = kOutOfMemoryMessage;
    } else {
        switch (startPackedSubtune(*machine_, *song_, songSettings_.relocation.at, packedSubtune)) {
            case SubtuneStart::Started:
                break;
            case SubtuneStart::DoesNotLoad:
                problem = "The packed song does not fit below $10000";
                break;
            case SubtuneStart::InitStuck: {
                // Borrows the wording of playCostWarning, which handles a stuck subtune before it
                // uses the multiplier, so the 1 has no effect.
                PlayCost stuck;
                stuck.stuckSubtune = subtune;
                stuck.stuckInInit = true;
                problem = playCostWarning(stuck, 1, songSettings_.ntscTiming);
                break;
            }
        }
    }
    machineStarted_ = problem.empty();

    lock.lock();
    run_ = Run{};
    // Recorded for a failed start as well, or hasWork would ask for the same start again and
    // again.
    run_.packing = packing;
    run_.subtune = subtune;
    run_.problem = problem;
}

void RoutineMeter::extendRun(std::unique_lock<std::mutex>& lock) {
    const int64_t have = int64_t(run_.calls.size());
    // With 1250 calls wanted and 900 there, 350 are run; with none there, 500 now and the rest in
    // later passes.
    const int count = int(std::min<int64_t>(wantedCalls_ - have, kCallsPerChunk));
    // Carries the maximum over from the previous chunk, so worstSoFar never falls within a run.
    uint32_t worst = have ? run_.calls.back().worstSoFar : 0;
    const int subtune = run_.subtune;
    lock.unlock();

    Call calls[kCallsPerChunk];
    int done = 0;
    std::string problem;
    for (; done < count && machineStarted_; ++done) {
        uint64_t cycles = 0;
        // Keeps the list from growing over the run. Unlike measureSubtune, a call without SID
        // writes does not end the run, as later frames heard still need their entry.
        machine_->memory.sidWrites.clear();
        if (!callPlay(*machine_, &cycles)) {
            PlayCost stuck;
            stuck.stuckSubtune = subtune;
            problem = playCostWarning(stuck, 1, songSettings_.ntscTiming);
            machineStarted_ = false;
            break;
        }
        worst = std::max(worst, cyclesOf(cycles));
        calls[done] = Call{cyclesOf(cycles), worst};
    }

    lock.lock();
    // While the worker runs, it alone replaces run_, so this is still the run whose size was read
    // above. Calls finished before a stuck one are kept too.
    run_.calls.insert(run_.calls.end(), calls, calls + done);
    if (!problem.empty()) run_.problem = problem;
}
