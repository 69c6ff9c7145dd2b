// SPDX-License-Identifier: GPL-2.0-or-later
// The raster-time meter: while the song plays in the tracker, the packed song's play routine
// for the playing subtune runs on the 6502 on a thread of the meter's own, and the meter tells
// for the frame being heard how many cycles its play call takes, the worst call heard since
// play started, and whether they are past the musician's limit.
//
// Threads: the main thread tells the meter about edits and play starts and stops and asks for
// a view at each redraw; the meter's worker packs a copy of the song, relocates it and runs the
// play calls ahead of what is heard. The player thread (audio callback, HardSID timer) never
// calls into the meter: the heard frame comes from what the sound path notes of its frames
// (sound/played_frames.h), which the view reads on the main thread. Nothing of the meter
// runs before start() or after stop().
//
// The C64 routine can only start a subtune from its beginning. A play from the start
// positions or a pattern loop is not measured: the view says the figures are only there when
// playing from the start.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packer/packer_dialog.h"
#include "song/settings.h"
#include "sound/played_frames.h"

inline constexpr int kDefaultCycleLimit = kDefaultRoutineCycleLimit;
inline constexpr int kMinCycleLimit = 1;
inline constexpr int kMaxCycleLimit = 65535;
// Play calls run ahead of the one heard.
inline constexpr int kMeterLookaheadSeconds = 5;
// Play calls kept for one play: at speed 1 more than 23 hours, at speed 32 about 43 minutes.
inline constexpr int kMaxMeteredCalls = 1 << 22;

// What the meter takes from the settings; copied on the main thread.
struct RoutineMeterSettings {
    RelocationSettings relocation;
    int ntscTiming = 0;
    bool operator==(const RoutineMeterSettings&) const = default;
};
RoutineMeterSettings routineMeterSettings();

// A limit from a file or an option: outside kMinCycleLimit..kMaxCycleLimit it is the default.
int boundCycleLimit(int limit);

// What the panel shows, as plain values.
struct RoutineMeterView {
    bool running = false;      // the meter has been started
    bool figures = false;      // cycles, lines and worst hold a measured frame
    bool stale = false;        // the figures are of the song before an edit still being packed
    uint64_t cycles = 0;       // of the play call of the frame heard, JSR and RTS included
    double lines = 0;          // cycles in raster lines of the machine the song is timed for
    uint64_t worst = 0;        // the worst call heard since play started
    double worstLines = 0;
    int lineCycles = 63;       // 63 PAL, 65 NTSC
    int limit = kDefaultCycleLimit;
    bool overLimit = false;       // cycles above the limit
    bool worstOverLimit = false;  // worst above the limit
    int frame = -1;            // the play call heard, 0 at the start frame; -1 when none
    int subtune = -1;          // the song's subtune playing
    std::string status;        // why there are no current figures; empty while measuring
};

class RoutineMeter {
public:
    using HeardFrameSource = PlayedFrame (*)();

    explicit RoutineMeter(HeardFrameSource heard = heardFrame);
    ~RoutineMeter();
    RoutineMeter(const RoutineMeter&) = delete;
    RoutineMeter& operator=(const RoutineMeter&) = delete;

    // Main thread. start takes the play routine from the resource archive and the song as it
    // is, and starts the worker; stop ends the worker and forgets every figure.
    void start(const RoutineMeterSettings& with, int cycleLimit);
    void stop();
    bool running() const { return worker_.joinable(); }

    // Main thread, after a change of the song or of the settings the packing uses: the song is
    // copied here (the main thread is the one that changes it) and repacked in the background.
    void songEdited(const RoutineMeterSettings& with);
    // Main thread: a play request was given; the worker starts on that subtune's calls at once
    // instead of waiting for the frame to be heard.
    void playStarted(int subtune, int request);
    void playStopped();

    void setLimit(int cycleLimit);
    int limit() const;

    // Main thread, at each redraw: the figures for the frame being heard now.
    RoutineMeterView view();
    // The same for a frame the caller names (tests, and view itself).
    RoutineMeterView viewOf(const PlayedFrame& heard);

    // Tests: until the worker has packed the last edit and run the calls that were asked for,
    // at most `milliseconds`; whether it got there.
    bool waitUntilSettled(int milliseconds);

private:
    struct Call {
        uint32_t cycles;
        uint32_t worstSoFar;   // the worst of calls 0 up to this one
    };
    // The play calls of one subtune of one packing.
    struct Run {
        uint64_t packing = 0;  // the edit the packed song was made of
        int subtune = -1;      // the song's number; -1 when none
        std::deque<Call> calls;
        std::string problem;   // not packed, init or a call that does not return
    };

    void work();
    bool hasWork() const;
    void packPending(std::unique_lock<std::mutex>& lock);
    void startRun(std::unique_lock<std::mutex>& lock);
    void extendRun(std::unique_lock<std::mutex>& lock);
    int lookaheadCalls() const;

    const HeardFrameSource heard_;
    std::thread worker_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    bool stopping_ = false;

    // From the main thread, under mutex_.
    std::unique_ptr<Song> pendingSong_;
    std::unique_ptr<Song> spareSong_;   // a packed copy given back for the next edit
    RoutineMeterSettings pendingSettings_;
    uint64_t edits_ = 0;           // songEdited calls since start
    int wantedSubtune_ = -1;
    int wantedRequest_ = 0;
    int64_t wantedCalls_ = 0;      // calls the worker is to have run
    int limit_ = kDefaultCycleLimit;

    // From the worker, under mutex_.
    uint64_t packed_ = 0;          // the edit the worker's packed song was made of
    bool packing_ = false;
    std::string packError_;        // the packer's message when the song does not pack
    Run run_;
    int multiplier_ = 1;
    int ntsc_ = 0;

    // The worker's own, never touched by the main thread while it runs.
    std::vector<uint8_t> image_;   // the Standard routine from the archive
    std::unique_ptr<PackedSong> song_;
    RoutineMeterSettings songSettings_;
    std::unique_ptr<C64Machine> machine_;
    bool machineStarted_ = false;

    // The main thread's own: the play last seen, the figures last shown.
    int64_t seenPlay_ = -1;
    RoutineMeterView last_;
};
