// SPDX-License-Identifier: GPL-2.0-or-later
// Rendering a song into a file as fast as the chips go: the offline device of the sound output
// is filled buffer after buffer through the audio callback, so the player, the chips and the
// cutting of the chunks are exactly those of a running device, and the render ends on a
// player frame chosen by the length rule.
#pragma once

#include <cstdint>

enum class RenderEnd : uint8_t {
    SongEnd,   // until the player stops at the song's end
    Seconds,   // a fixed number of seconds
    Passes,    // a number of passes through the first channel's orderlist
};

inline constexpr int kSongEndLimitSeconds = 600;   // a song that never ends stops here
inline constexpr int kMaxRenderSeconds = 3600;     // the longest render in seconds or passes

struct RenderLength {
    RenderEnd end = RenderEnd::SongEnd;
    double seconds = 0;   // RenderEnd::Seconds: above 0, at most kMaxRenderSeconds
    int passes = 0;       // RenderEnd::Passes: at least 1
};

// Where the rendered sound goes: 16-bit little-endian stereo frames (first chip, then the
// second), one device buffer or less at a time.
class RenderOutput {
public:
    virtual ~RenderOutput() = default;
    // 1 to go on, 0 to stop the render as failed (a write error, an interruption).
    virtual int write(const uint8_t* bytes, int frames) = 0;
    // After each buffer: frames written so far and the estimated part of the render done,
    // 0..1 (exact for a length in seconds, from the orderlist positions otherwise, and from
    // the time limit once a song without a given length has looped).
    virtual void progress(int64_t frames, double fraction) { (void)frames, (void)fraction; }
};

// How the two chips of a render are clocked: both on the thread that runs the player, or
// each on a thread of its own while the player runs ahead (the same samples, bit for bit).
// Auto takes two threads when the process may run on two cores or more.
enum class RenderThreads : uint8_t { Auto, One, Two };

// The cores this process may run on, at least 1.
int usableCores();

// The frames a render of this length holds at most at the sample rate.
int64_t renderFrameLimit(const RenderLength& length, int sampleRate);

// Renders from the player's current request (startPlay before) on the offline device that
// initOfflineSound opened. With RenderEnd::SongEnd and Passes the render ends where the first
// player frame that finds the song stopped would begin; with Passes also where the player
// frame begins in which channel 1's orderlist jumps back to its restart position for the
// passes-th time. A length in seconds ends after that many seconds of frames. frames receives
// the number written; cutShort (may be null) whether the time limit ended a render in passes
// or to the song's end before that end. 1, or 0 when the output failed or no offline device
// is open. The output gets the same writes and progress either way, but with two threads they
// come a batch of buffers at a time.
int renderOffline(const RenderLength& length, RenderOutput& output, int64_t& frames, bool* cutShort = nullptr,
                  RenderThreads threads = RenderThreads::Auto);
