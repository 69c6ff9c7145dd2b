// SPDX-License-Identifier: GPL-2.0-or-later
// The scope window's picture drawn from the real feed (real player, real reSID, the audio
// callback on the offline device): a steady note's trace stands still from one moment to the
// next, labels name the note, waveform, gate and filter, the processor-time panel shows
// its lines within its own rows, and drawing never reaches outside the picture.
#include "editor/scope_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/song.h"
#include "sound/audio_device.h"
#include "sound/scope_feed.h"
#include "sound/sound_output.h"
#include "support/archive_font.h"

namespace {

constexpr int kRate = 44100;
constexpr int kWidth = 816;
constexpr int kHeight = 448;

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);
    Picture picture() { return {pixels.data(), kWidth, kHeight}; }
    // The pixels of a rectangle of cells, row by row.
    std::vector<uint8_t> cells(int column, int row, int columns, int rows) const {
        std::vector<uint8_t> out;
        for (int y = row * kGlyphHeight; y < (row + rows) * kGlyphHeight; ++y)
            for (int x = column * kGlyphWidth; x < (column + columns) * kGlyphWidth; ++x)
                out.push_back(pixels[size_t(y) * kWidth + x]);
        return out;
    }
};

// What the picture shows in a cell: the glyph whose set pixels are exactly the cell's
// pixels in the colour; 0 when none is.
char cellCharacter(const Canvas& canvas, int column, int row, uint8_t colour) {
    for (int g = 32; g < 127; ++g) {
        bool same = true;
        for (int k = 0; k < kGlyphHeight && same; ++k)
            for (int b = 0; b < kGlyphWidth && same; ++b) {
                const uint8_t p = canvas.pixels[size_t(row * kGlyphHeight + k) * kWidth + column * kGlyphWidth + b];
                same = (p == colour) == bool(consoleFont[g * kGlyphHeight + k] & (0x80 >> b));
            }
        if (same) return char(g);
    }
    return 0;
}

std::string cellsText(const Canvas& canvas, int column, int row, int count, uint8_t colour) {
    std::string text;
    for (int i = 0; i < count; ++i) text += cellCharacter(canvas, column + i, row, colour);
    return text;
}

// The pixel columns of a trace (its cells' pixels, row by row) where it jumps, that is where
// it covers more than half of the most any column covers; neighbouring columns count once.
std::vector<int> edgeColumns(const std::vector<uint8_t>& trace) {
    const int width = kScopeChipColumns * kGlyphWidth;
    const int height = int(trace.size()) / width;
    std::vector<int> covered(size_t(width), 0);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) covered[size_t(x)] += trace[size_t(y) * width + x] == 10;
    const int most = *std::max_element(covered.begin(), covered.end());
    std::vector<int> edges;
    for (int x = 0; x < width; ++x)
        if (most > 8 && covered[size_t(x)] > most / 2 && (edges.empty() || edges.back() < x - 1)) edges.push_back(x);
    return edges;
}

class ScopeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> font = archiveFont();
        ASSERT_EQ(font.size(), size_t(kFontBytes));
        std::memcpy(consoleFont, font.data(), font.size());
    }
    void TearDown() override {
        scopeFeed.close();
        shutdownSound();
        closeAudioDevice();
    }
};

// A held pulse note on channel 1 played through the callback; the feed open from the start.
void playHeldNote(uint8_t note) {
    addClearListener(playerClearListener);
    ASSERT_EQ(initOfflineSound(200, kRate, 0, 0, 1, 0), 1);
    {
        PlayerGuard guard;
        clearChannelStates();
        clearSong(kClearAll);
        Instrument& instrument = song.instruments[1];
        instrument.sustainRelease = 0xF0;
        instrument.pulse = 0x40;
        song.wavetables[1].pairs[0] = {kControlPulse | kControlGate, 0x00};
        song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
        song.patterns[0].rows[0] = {note, uint8_t(1 << kInfoInstrumentShift), 0};
        recountSong();
        startPlay(kRequestPlayFromStart, 0, 0);
    }
    ASSERT_EQ(scopeFeed.open(), 1);
}

// One more device buffer through the callback, and the feed given the time to take it.
void renderBuffer(uint64_t& rendered) {
    std::vector<Uint8> stream(size_t(audioDevice.bufferFrames) * 4);
    audioCallback(nullptr, stream.data(), int(stream.size()));
    rendered += uint64_t(audioDevice.bufferFrames);
    for (int i = 0; i < 5000 && scopeFeed.samplesTaken() < rendered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ScopeScreenTest, ASteadyNoteStandsStillAndItsLabelNamesIt) {
    playHeldNote(0x30);   // C-4
    uint64_t rendered = 0;
    for (int b = 0; b < 4; ++b) renderBuffer(rendered);
    std::vector<std::vector<uint8_t>> traces;
    std::vector<uint64_t> heard;
    for (int look = 0; look < 3; ++look) {
        renderBuffer(rendered);
        ScopeSnapshot snapshot;
        ASSERT_TRUE(scopeFeed.snapshot(snapshot, scopeClockNs()));
        Canvas canvas;
        Picture picture = canvas.picture();
        drawScopeScreen(picture, snapshot, {});
        EXPECT_EQ(cellsText(canvas, 0, kScopeFirstRow, 5, 15), "1 C-4");
        EXPECT_EQ(cellsText(canvas, 6, kScopeFirstRow, 3, 15), "PUL");
        traces.push_back(canvas.cells(0, kScopeFirstRow + 1, kScopeChipColumns, kScopeRowsPerVoice - 1));
        heard.push_back(snapshot.heardSample);
    }
    // The moments lie a buffer apart, which is no whole number of the note's periods...
    const double period = oscillatorPeriod(frequencyTable[0x30], kRate, kPalClock);
    ASSERT_GT(heard[1], heard[0]);
    const double periods = double(heard[1] - heard[0]) / period;
    EXPECT_GT(std::fabs(periods - std::round(periods)), 0.05);
    // ...yet the pulse's edges are drawn where they were, give or take a pixel for the
    // sample the trace starts on.
    const std::vector<int> edges = edgeColumns(traces[0]);
    ASSERT_GE(edges.size(), 6u);
    for (size_t i = 1; i < traces.size(); ++i) {
        const std::vector<int> later = edgeColumns(traces[i]);
        // The pulse's weaker edge comes and goes over the threshold; the rest stay.
        size_t kept = 0;
        for (int e : edges)
            kept += std::any_of(later.begin(), later.end(), [e](int l) { return std::abs(l - e) <= 1; });
        EXPECT_GE(kept, 6u) << "look " << i;
        EXPECT_GE(kept * 10, edges.size() * 7) << "look " << i;
    }
    // A trace that is drawn at all: the pulse's two levels are apart.
    EXPECT_GT(std::count(traces[0].begin(), traces[0].end(), uint8_t(10)), 500);
}

TEST(ScopeLabels, NamesNoteWaveformGateFilterAndEnvelope) {
    struct Case {
        const char* name;
        int voice;
        uint16_t frequency;
        uint8_t control;
        uint8_t routing;
        int envelope;
        const char* label;
    };
    const Case cases[] = {
        {"pulse, gate, filtered", 0, frequencyTable[0x30], 0x41, 0x01, 0xA7, "1 C-4 PUL             GATE FILT ENV A7"},
        {"sawtooth a little sharp", 4, uint16_t(frequencyTable[0x25] * 1.02), 0x20, 0x01, 0, "5 C#3 SAW             ---- ---- ENV 00"},
        {"two waveforms, routed", 2, frequencyTable[0x5D], 0x51, 0x04, 0xFF, "3 A-7 TRI+PUL         GATE FILT ENV FF"},
        {"silent, envelope unknown", 3, 0, 0x00, 0x0F, -1, "4 --- ---             ---- FILT ENV --"},
        {"noise above the table", 5, 0xFFFF, 0x81, 0x03, 0x10, "6 A-7 NOI             GATE ---- ENV 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopeFrame frame;
        SidImage& image = frame.images[c.voice / kVoicesPerChip];
        const int v = c.voice % kVoicesPerChip;
        image.reg[voiceRegister(v, kRegFreqLow)] = uint8_t(c.frequency);
        image.reg[voiceRegister(v, kRegFreqHigh)] = uint8_t(c.frequency >> 8);
        image.reg[voiceRegister(v, kRegControl)] = c.control;
        image.reg[kRegResonanceRouting] = c.routing;
        frame.envelope[c.voice] = c.envelope;
        EXPECT_EQ(voiceLabel(frame, c.voice), c.label);
    }
}

TEST_F(ScopeScreenTest, TheProcessorTimePanelKeepsToItsRows) {
    Canvas canvas;
    Picture picture = canvas.picture();
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), uint8_t(9));
    const std::vector<std::string> lines = {"play call 2317 cycles, worst 2852, limit 19656", std::string(120, 'x'),
                                            "3", "4", "5", "a sixth line is not shown"};
    drawProcessorTimePanel(picture, lines);
    EXPECT_EQ(cellsText(canvas, 0, kProcessorPanelRow + 1, int(lines[0].size()), 7), lines[0]);
    EXPECT_EQ(cellsText(canvas, 0, kProcessorPanelRow + 2, kProcessorPanelColumns, 7),
              std::string(kProcessorPanelColumns, 'x'));
    EXPECT_EQ(cellsText(canvas, 0, kProcessorPanelRow + 5, 1, 7), "5");
    // Nothing above the panel, nor right of it, nor past the picture's bottom changes.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inPanel = y >= kProcessorPanelRow * kGlyphHeight && x < kProcessorPanelColumns * kGlyphWidth;
            if (!inPanel) {
                ASSERT_EQ(canvas.pixels[size_t(y) * kWidth + x], 9) << x << "," << y;
            }
        }
    }
}

TEST_F(ScopeScreenTest, DrawingOutsideThePictureIsClipped) {
    Canvas canvas;
    std::vector<uint8_t> guarded(canvas.pixels.size() + 2 * kWidth, 0xEE);
    Picture picture = {guarded.data() + kWidth, kWidth, kHeight};
    fillRect(picture, -50, -50, 100000, 100000, 3);
    drawSpan(picture, -1, -100, 1000, 4);
    drawSpan(picture, kWidth, 0, 10, 4);
    drawText(picture, kWidth - 4, kHeight - 8, 15, 0, "text past the corner");
    drawText(picture, -20, -10, 15, 0, "and before it");
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(guarded[size_t(x)], 0xEE);
        EXPECT_EQ(guarded[guarded.size() - 1 - size_t(x)], 0xEE);
    }
    // An empty picture takes nothing.
    Picture none;
    fillRect(none, 0, 0, 10, 10, 1);
    drawText(none, 0, 0, 1, 0, "x");
    // An invalid snapshot still draws the layout, with no registers.
    ScopeSnapshot empty;
    drawScopeScreen(picture, empty, noProcessorTimeLines());
    std::memcpy(canvas.pixels.data(), picture.pixels, canvas.pixels.size());
    EXPECT_EQ(cellsText(canvas, kRegisterChipColumn[0], kRegisterFirstRow, 2, 15), "--");
    EXPECT_EQ(cellsText(canvas, kRegisterColumn, kRegisterFirstRow + 0x18, 2, 14), "18");
}

}  // namespace
