// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/c64_render.h"

#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/SidTuneInfo.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>

#include <algorithm>

#include "sound/sound_output.h"

namespace {

// The machine's crystal is four times its colour carrier; the video chip divides it down
// into the processor clock (the figures the library itself uses).
constexpr double kPalColourCarrierHz = 4433618.75;
// The PAL figures give 4433618.75 x 4 / 18, about 985249 Hz; the NTSC ones 3579545.455 x 4 / 14,
// about 1022727 Hz.
constexpr double kNtscColourCarrierHz = 3579545.455;
constexpr double kPalClockDivider = 18;
constexpr double kNtscClockDivider = 14;

constexpr int kChunkFrames = 4096;
constexpr int kBytesPerFrame = 4;
// A fixed start instead of the library's random power-on delay: the same file and settings
// give the same samples.
constexpr uint_least16_t kPowerOnDelay = 0;

// Splits the sample low byte first whatever the host's byte order: -2 becomes 0xFFFE and is stored
// as FE, FF. Going through uint16_t keeps the shift free of sign bits.
void putSample(uint8_t* to, int16_t sample) {
    const auto bits = static_cast<uint16_t>(sample);
    to[0] = static_cast<uint8_t>(bits);
    to[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

double c64ClockHz(int ntscTiming) {
    return ntscTiming ? kNtscColourCarrierHz * 4 / kNtscClockDivider : kPalColourCarrierHz * 4 / kPalClockDivider;
}

int renderOnC64(const std::vector<uint8_t>& sidFile, const C64Render& render, RenderOutput& output,
                std::string& error) {
    error.clear();
    SidTune tune(sidFile.data(), static_cast<uint_least32_t>(sidFile.size()));
    if (!tune.getStatus()) {
        error = std::string("the SID player cannot read the packed file: ") + tune.statusString();
        return 0;
    }
    const unsigned songs = tune.getInfo()->songs();
    // With three songs, subtunes 0 to 2 pass. The check comes before selectSong because the
    // library counts from 1 and takes 0 as the file's own start song, so -1 would otherwise
    // quietly play that one.
    if (render.subtune < 0 || static_cast<unsigned>(render.subtune) >= songs) {
        error = "the packed file holds subtunes 0.." + std::to_string(int(songs) - 1) + ", not " +
                std::to_string(render.subtune);
        return 0;
    }
    tune.selectSong(static_cast<unsigned>(render.subtune) + 1);
    const bool twoChips = tune.getInfo()->sidChips() >= 2;

    // Declared before the player, which is handed pointers to both tune and builder: locals are
    // destroyed in reverse order, so the player goes first while both still exist.
    ReSIDfpBuilder builder("tessduo");
    const unsigned chips = twoChips ? 2 : 1;
    if (builder.create(chips) < chips) {
        error = std::string("no reSIDfp chips: ") + builder.error();
        return 0;
    }
    builder.filter(true);

    SidConfig config;
    config.frequency = static_cast<uint_least32_t>(render.sampleRate);
    config.playback = twoChips ? SidConfig::STEREO : SidConfig::MONO;
    config.sidEmulation = &builder;
    const bool model8580 = render.sidModel == kSidModel8580;
    config.defaultSidModel = model8580 ? SidConfig::MOS8580 : SidConfig::MOS6581;
    // Without the two force flags the defaults would only count where the file's header leaves the
    // model open.
    config.forceSidModel = true;
    config.defaultC64Model = render.ntscTiming ? SidConfig::NTSC : SidConfig::PAL;
    config.forceC64Model = true;
    config.samplingMethod = render.interpolation ? SidConfig::RESAMPLE_INTERPOLATE : SidConfig::INTERPOLATE;
    config.fastSampling = false;
    config.powerOnDelay = kPowerOnDelay;

    sidplayfp player;
    // The configuration must be accepted before the tune is loaded; if it is refused, load is not
    // tried and the error text belongs to the step that failed.
    if (!player.config(config) || !player.load(&tune)) {
        error = std::string("the SID player refused the packed file: ") + player.error();
        return 0;
    }
    // After the chips are locked to their model, so the curve is that model's.
    const double curve = std::clamp(render.filterCurve, 0.0, 1.0);
    if (model8580) builder.filter8580Curve(curve);
    else builder.filter6581Curve(curve);

    const int channels = twoChips ? 2 : 1;
    std::vector<short> samples(static_cast<size_t>(kChunkFrames) * channels);
    std::vector<uint8_t> bytes(static_cast<size_t>(kChunkFrames) * kBytesPerFrame);
    int64_t done = 0;
    while (done < render.frames) {
        // The last chunk is cut to what is left: 10000 frames go out as 4096, 4096 and 1808. With
        // zero frames or fewer the loop never runs and the result is 1 with nothing written.
        const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, render.frames - done));
        // The library counts single values, not frames, so a stereo chunk of 4096 frames asks for
        // 8192. Getting fewer counts as failure, and that chunk is not written.
        const uint_least32_t wanted = static_cast<uint_least32_t>(n * channels);
        if (player.play(samples.data(), wanted) < wanted) {
            error = std::string("the SID player stopped: ") + player.error();
            return 0;
        }
        for (int i = 0; i < n; ++i) {
            putSample(&bytes[size_t(i) * kBytesPerFrame], samples[size_t(i) * channels]);
            putSample(&bytes[size_t(i) * kBytesPerFrame + 2], twoChips ? samples[size_t(i) * channels + 1] : 0);
        }
        // The error is still empty from the clearing at the top, which is how the caller tells a
        // stopped output from a failed player.
        if (!output.write(bytes.data(), n)) return 0;
        done += n;
        output.progress(done, double(done) / double(render.frames));
    }
    return 1;
}
