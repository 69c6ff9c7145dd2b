// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/scope_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/text_screen.h"
#include "editor/note_names.h"
#include "player/player.h"
#include "song/song.h"

namespace {

// Paints one ScopeSnapshot and the processor-time lines into a Picture, as text cells and vertical
// pixel spans. drawScopeScreen clears the picture, then draws the title bar, the voices, the
// registers and the panel at fixed cells. A voice's chip, place and registers all follow from its
// number, 0 to 5. Nothing is kept between drawings: a steady trace comes from aligning its start
// to the oscillator's phase, worked out anew each time. The frame of an invalid snapshot is not
// read; placeholders are drawn instead.
constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kTraceColour[kSidChipCount] = {kLightGreen, kLightCyan};

// A trace shows 25 ms of sound, starting on a whole period of the voice's oscillator.
constexpr double kTraceSeconds = 0.025;
constexpr int kTraceMargin = 4;   // pixels left and right of a trace
// Sample values per pixel of height: a voice at full volume fills most of its trace.
constexpr int kTraceUnitsPerPixel = 256;
constexpr double kAccumulatorSteps = 16777216.0;   // the oscillator's 24-bit phase
constexpr uint8_t kFilterRoutingBits = 0x07;       // which voices go through the filter

constexpr int kFreqBits = 8;

int cellX(int column) { return column * kGlyphWidth; }
int cellY(int row) { return row * kGlyphHeight; }

void text(Picture& picture, int column, int row, uint8_t foreground, uint8_t background, const std::string& s) {
    drawText(picture, cellX(column), cellY(row), foreground, background, s);
}

unsigned voiceFrequency(const SidImage& image, int voice) {
    return image.reg[voiceRegister(voice, kRegFreqLow)] |
           unsigned(image.reg[voiceRegister(voice, kRegFreqHigh)]) << kFreqBits;
}

std::string waveformName(uint8_t control) {
    struct Bit {
        uint8_t bit;
        const char* name;
    };
    // The table's order is the order of the names, so the bits for pulse and triangle together
    // read TRI+PUL. All four at once make 15 characters, the width voiceLabel pads this field to.
    constexpr Bit kWaveforms[] = {{kControlTriangle, "TRI"}, {kControlSawtooth, "SAW"},
                                  {kControlPulse, "PUL"}, {kControlNoise, "NOI"}};
    std::string name;
    for (const Bit& w : kWaveforms) {
        if (!(control & w.bit)) continue;
        if (!name.empty()) name += '+';
        name += w.name;
    }
    return name.empty() ? "---" : name;
}

// One voice's trace: a vertical span per pixel column from the lowest to the highest sample
// that falls on it (and the last of the column before), around the mean of what is shown.
void drawTrace(Picture& picture, const ScopeSnapshot& snapshot, int voice, int left, int top, int width,
               int height) {
    const int chip = voice / kVoicesPerChip;
    const int middle = top + height / 2;
    // The dotted middle line comes before the validity check, so a voice without sound still has
    // it; the trace is painted over it afterwards.
    for (int x = left; x < left + width; x += 4) drawSpan(picture, x, middle, middle, kDarkGrey);
    if (!snapshot.valid || snapshot.sampleRate <= 0) return;
    // At 48000 samples a second, 25 ms are 1200 samples. The lower bound gives each pixel column a
    // sample of its own, the upper one leaves half the span free for moving the start back. The
    // width must not exceed kScopeSpan / 2, as clamp needs ordered bounds.
    const int shown = std::clamp(int(snapshot.sampleRate * kTraceSeconds), width, kScopeSpan / 2);
    const SidImage& image = snapshot.frame.images[chip];
    const int v = voice % kVoicesPerChip;
    // Starting where the oscillator's phase is a whole number of periods on the shadows'
    // clock keeps a steady note's picture where it is from one drawing to the next.
    int first = kScopeSpan - shown;
    const unsigned frequency = voiceFrequency(image, v);
    // Noise does not repeat with each turn of the oscillator, so its period is set to 0, which
    // skips the alignment and shows the newest samples.
    const double period = (image.reg[voiceRegister(v, kRegControl)] & kControlNoise)
                              ? 0
                              : oscillatorPeriod(frequency, snapshot.sampleRate, snapshot.clockFrequency);
    // Alignment moves the start back by up to one period, so a whole period has to fit before the
    // window. The last test keeps the unsigned subtraction below from passing under zero early in
    // the sound.
    if (period >= 1.0 && period <= kScopeSpan - shown && snapshot.heardSample >= uint64_t(kScopeSpan)) {
        const double periodCycles = kAccumulatorSteps / frequency;
        const double phaseCycles = std::fmod(snapshot.cycleOf(snapshot.heardSample - uint64_t(shown)), periodCycles);
        // The elapsed part of the period, turned from cycles into samples: with a period of 4096
        // cycles or 196.6 samples, a phase of 1024 cycles moves the start back 49 samples.
        first -= int(std::lround(phaseCycles / periodCycles * period));
        first = std::clamp(first, 0, kScopeSpan - shown);
    }
    const int16_t* samples = snapshot.samples[voice];
    int64_t sum = 0;
    for (int i = 0; i < shown; ++i) sum += samples[first + i];
    const int mean = int(sum / shown);
    const int half = height / 2 - 1;
    for (int x = 0; x < width; ++x) {
        // The columns share the samples by integer scaling: with 1200 samples on 320 pixels,
        // column 0 takes samples 0 to 2 and column 1 takes 3 to 6.
        const int from = first + int(int64_t(x) * shown / width);
        const int to = std::max(from + 1, first + int(int64_t(x + 1) * shown / width));
        // From the column before's last sample on, so a jump between columns is drawn joined.
        const int joined = x > 0 ? from - 1 : from;
        int low = samples[joined], high = samples[joined];
        for (int i = joined; i < to; ++i) {
            low = std::min<int>(low, samples[i]);
            high = std::max<int>(high, samples[i]);
        }
        // With a trace 96 pixels high, half is 47, so a sample 12032 or more above the mean stops
        // at the edge instead of running into the label. y grows downwards, so the highest sample
        // gives the smaller y.
        const int yHigh = middle - std::clamp((high - mean) / kTraceUnitsPerPixel, -half, half);
        const int yLow = middle - std::clamp((low - mean) / kTraceUnitsPerPixel, -half, half);
        drawSpan(picture, left + x, yHigh, yLow, kTraceColour[chip]);
    }
}

void drawVoice(Picture& picture, const ScopeSnapshot& snapshot, int voice) {
    const int chip = voice / kVoicesPerChip;
    const int column = chip * kScopeChipColumns;
    const int row = kScopeFirstRow + (voice % kVoicesPerChip) * kScopeRowsPerVoice;
    const std::string label = snapshot.valid ? voiceLabel(snapshot.frame, voice) : std::to_string(voice + 1);
    text(picture, column, row, kWhite, kBlack, label);
    drawTrace(picture, snapshot, voice, cellX(column) + kTraceMargin, cellY(row + 1),
              cellX(kScopeChipColumns) - 2 * kTraceMargin, cellY(kScopeRowsPerVoice - 1));
}

void drawRegisters(Picture& picture, const ScopeSnapshot& snapshot) {
    for (int c = 0; c < kSidChipCount; ++c)
        text(picture, kRegisterChipColumn[c], kRegisterHeaderRow, kYellow, kBlack, std::to_string(c) + ":");
    char cell[8];
    for (int reg = 0; reg < kSidRegisterCount; ++reg) {
        std::snprintf(cell, sizeof cell, "%02X", reg);
        text(picture, kRegisterColumn, kRegisterFirstRow + reg, kYellow, kBlack, cell);
        for (int c = 0; c < kSidChipCount; ++c) {
            if (snapshot.valid)
                std::snprintf(cell, sizeof cell, "%02X", snapshot.frame.images[c].reg[reg]);
            else
                std::snprintf(cell, sizeof cell, "--");
            text(picture, kRegisterChipColumn[c], kRegisterFirstRow + reg, kWhite, kBlack, cell);
        }
    }
    // The play time is read from the frame only when the snapshot is valid; the return leaves the
    // notice in its place.
    if (!snapshot.valid) {
        text(picture, kRegisterColumn, kPlayTimeRow, kGrey, kBlack, "NO SOUND");
        return;
    }
    const ScopePlayTime& t = snapshot.frame.time;
    char line[32];
    std::snprintf(line, sizeof line, "%s %02d:%02d.%02d", snapshot.frame.playing ? "P" : "S", t.minutes % 100,
                  t.seconds % 100, t.frames % 100);
    text(picture, kRegisterColumn, kPlayTimeRow, kWhite, kBlack, line);
}

}  // namespace

const char* nearestNoteName(unsigned frequency) {
    if (frequency == 0) return noteName(kNoteRest);
    int best = kNoteFirst;
    double bestDistance = 1e9;
    for (int n = kNoteFirst; n <= kNoteLast; ++n) {
        if (frequencyTable[n] == 0) continue;
        // Distance is measured as a ratio, as pitch is heard: between entries of 1000 and 2000, a
        // frequency of 1450 goes to 2000, a factor of 1.38 away, not to 1000, a factor of 1.45
        // away. On a tie the earlier entry stays.
        const double distance = std::fabs(std::log(double(frequency) / frequencyTable[n]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return noteName(uint8_t(best));
}

double oscillatorPeriod(unsigned frequency, int sampleRate, int clockFrequency) {
    if (frequency == 0 || clockFrequency <= 0) return 0;
    // The phase gains the frequency value once a clock cycle and wraps after 2^24: frequency 4096
    // takes 4096 cycles, which at 1000000 cycles and 48000 samples a second are 196.6 samples.
    return double(sampleRate) * kAccumulatorSteps / (double(frequency) * clockFrequency);
}

std::string voiceLabel(const ScopeFrame& frame, int voice) {
    const int chip = voice / kVoicesPerChip;
    const int v = voice % kVoicesPerChip;
    const SidImage& image = frame.images[chip];
    const uint8_t control = image.reg[voiceRegister(v, kRegControl)];
    const bool filtered = image.reg[kRegResonanceRouting] & kFilterRoutingBits & (1 << v);
    char envelope[8] = "--";
    if (frame.envelope[voice] >= 0) std::snprintf(envelope, sizeof envelope, "%02X", frame.envelope[voice] & 0xFF);
    char label[64];
    // The padded waveform name keeps the fields behind it in place as the waveform changes; with a
    // three-character note the label takes 38 of the chip's 41 columns.
    std::snprintf(label, sizeof label, "%d %s %-15s %s %s ENV %s", voice + 1,
                  nearestNoteName(voiceFrequency(image, v)), waveformName(control).c_str(),
                  (control & kControlGate) ? "GATE" : "----", filtered ? "FILT" : "----", envelope);
    return label;
}

std::vector<std::string> noProcessorTimeLines() { return {"(no play routine meter in this build)"}; }

void drawProcessorTimePanel(Picture& picture, const std::vector<std::string>& lines) {
    std::vector<ProcessorTimeLine> plain;
    for (const std::string& line : lines) plain.push_back({line});
    drawProcessorTimePanel(picture, plain);
}

void drawProcessorTimePanel(Picture& picture, const std::vector<ProcessorTimeLine>& lines) {
    fillRect(picture, 0, cellY(kProcessorPanelRow), cellX(kProcessorPanelColumns), cellY(kProcessorPanelRows),
             kBlack);
    std::string heading = " C64 PLAY ROUTINE: PROCESSOR TIME";
    heading.resize(kProcessorPanelColumns, ' ');
    text(picture, 0, kProcessorPanelRow, kWhite, kBlue, heading);
    // One row goes to the heading, so a sixth line and those after it are dropped.
    for (size_t i = 0; i < lines.size() && int(i) < kProcessorPanelRows - 1; ++i)
        text(picture, 0, kProcessorPanelRow + 1 + int(i), lines[i].warning ? kProcessorWarningColour : kGrey, kBlack,
             lines[i].text.substr(0, kProcessorPanelColumns));
}

void drawScopeScreen(Picture& picture, const ScopeSnapshot& snapshot,
                     const std::vector<std::string>& processorTimeLines) {
    fillRect(picture, 0, 0, picture.width, picture.height, kBlack);
    std::string title(size_t(picture.width / kGlyphWidth), ' ');
    text(picture, 0, kScopeTitleRow, kWhite, kBlue, title);
    text(picture, 1, kScopeTitleRow, kWhite, kBlue, "CHIP 1 (LEFT)");
    text(picture, kScopeChipColumns + 1, kScopeTitleRow, kWhite, kBlue, "CHIP 2 (RIGHT)");
    text(picture, kRegisterColumn, kScopeTitleRow, kWhite, kBlue, "REGISTERS");
    // The chips apart, and the registers apart from both.
    drawSpan(picture, cellX(kScopeChipColumns) - 1, cellY(kScopeFirstRow), cellY(kProcessorPanelRow) - 1, kDarkGrey);
    drawSpan(picture, cellX(kRegisterColumn) - kGlyphWidth / 2, cellY(kScopeFirstRow), picture.height - 1, kDarkGrey);
    for (int voice = 0; voice < kScopeVoices; ++voice) drawVoice(picture, snapshot, voice);
    // Drawn after the voices and the dividing line, as the text crosses that line.
    if (!snapshot.valid) text(picture, 28, 11, kGrey, kBlack, "no emulated sound to show");
    drawRegisters(picture, snapshot);
    drawProcessorTimePanel(picture, processorTimeLines);
}
