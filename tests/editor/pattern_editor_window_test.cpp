// SPDX-License-Identifier: GPL-2.0-or-later
// The pattern editor in the real tracker in an X window (run under xvfb-run), typed through
// XTEST as a person would: a short melody lands in the pattern on screen and sounds through
// the test note in what SDL's disk driver played; Caps Lock gives key-off; and with a German
// keyboard map the same physical keys give the same notes while the SHIFT commands keep their
// letters.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"
#include "support/tracker_window.h"

// Last: Xlib's macros (None, Status, Bool) would otherwise meet the names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

constexpr Rgb kLightRedRgb{255, 85, 85};
constexpr const char* kSetxkbmap = "/usr/bin/setxkbmap";

// Instrument 1 plays a sawtooth at full sustain.
void saveSawtoothSong(const fs::path& path) {
    clearSong(kClearAll);
    Instrument& saw = song.instruments[1];
    saw.attackDecay = 0x00;
    saw.sustainRelease = 0xF0;
    saw.pulse = kPulseHardRestartOff;
    song.wavetables[1].pairs[0] = {0x21, 0x00};   // sawtooth, gate on
    song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
    recountSong();
    std::string file = path.string();
    ASSERT_EQ(saveSong(file), 1);
    clearSong(kClearAll);
}

// Left channel samples (the first chip, channels 1 to 3) of 16-bit stereo frames, from frame
// `from` on.
std::vector<int> leftSamples(const fs::path& path, size_t from) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> left;
    for (size_t f = from; (f + 1) * 4 <= bytes.size(); ++f)
        left.push_back(int16_t(bytes[f * 4] | bytes[f * 4 + 1] << 8));
    return left;
}

size_t framesIn(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size / 4;
}

// The largest swing within any 10 ms of the samples.
int largestSwing(const std::vector<int>& samples, size_t first, size_t last) {
    constexpr size_t kWindow = 441;
    int largest = 0;
    for (size_t start = first; start + kWindow <= last && start + kWindow <= samples.size(); start += kWindow) {
        int low = samples[start], high = samples[start];
        for (size_t i = start; i < start + kWindow; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        largest = std::max(largest, high - low);
    }
    return largest;
}

class PatternEditorWindow : public TrackerWindow {
protected:
    static constexpr size_t kFramesPerSecond = 44100;

    // The disk driver writes what it plays at the pace of real time.
    void waitForAudio(const fs::path& played, size_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        while (framesIn(played) < frames && running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    void SetUp() override {
        TrackerRun::SetUp();
        songPath = root / "work" / "saw.sng";
        saveSawtoothSong(songPath);
    }

    void TearDown() override {
        TrackerWindow::TearDown();
        if (heldDisplay) XCloseDisplay(heldDisplay);
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // The keyboard map of the X server for the tracker about to start. The X server resets
    // its keyboard map when its last client leaves, so the test stays connected meanwhile.
    void useKeyboardMap(const std::string& layout) {
        heldDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(heldDisplay, nullptr);
        ASSERT_EQ(runCommand({kSetxkbmap, "-layout", layout}, kToolSeconds).status, 0);
        const CommandResult query = runCommand({kSetxkbmap, "-query"}, kToolSeconds);
        ASSERT_NE(query.output.find("layout:     " + layout), std::string::npos) << query.output;
    }

    // Row r's note, instrument, command and data as the pattern column of channel 1 shows
    // them while the edit row is `editRow`.
    TextCheck patternLine(int r, int editRow, const char* body) const {
        return {2, 14 - (editRow - r), body, kGreyRgb, kBlackRgb};
    }

    std::string screenShows(const std::vector<TextCheck>& texts) {
        return waitForScreen([&](const Image& image) { return compareCells(image, scale, font, texts); });
    }

    fs::path songPath;
    Display* heldDisplay = nullptr;
};

TEST_F(PatternEditorWindow, TypedMelodyLandsInThePatternAndSounds) {
    useKeyboardMap("us");
    const fs::path played = root / "played.raw";
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    startWindow({songPath.string()}, "disk");
    ASSERT_EQ(screenShows({{0, 2, "CH1 PATT00"}, {0, 27, "JAM MODE", kLightGreenRgb}}), "");

    press("space");
    ASSERT_EQ(screenShows({{0, 27, "EDITMODE", kLightGreenRgb}}), "");

    // Nothing sounds before the first note key, once the start-up click has died away.
    waitForAudio(played, 2 * kFramesPerSecond);
    const size_t beforeNotes = framesIn(played);
    ASSERT_GE(beforeNotes, 2u * kFramesPerSecond);
    const std::vector<int> silence = leftSamples(played, beforeNotes - kFramesPerSecond / 2);
    EXPECT_LT(largestSwing(silence, 0, silence.size()), 100);

    for (const char* key : {"z", "c", "b", "Return", "q", "BackSpace", "Caps_Lock", "Caps_Lock"}) press(key);
    EXPECT_EQ(screenShows({
                  patternLine(0, 8, "C-201000"),
                  patternLine(1, 8, "E-201000"),
                  patternLine(2, 8, "G-201000"),
                  patternLine(3, 8, "===00000"),   // a key-off keeps the empty row's instrument
                  patternLine(4, 8, "C-301000"),
                  patternLine(5, 8, "---00000"),
                  patternLine(6, 8, "===00000"),   // Caps Lock as it locks
                  patternLine(7, 8, "===00000"),   // and as it unlocks
              }),
              "");

    // A second of what played after the first key; the sawtooth must be in it.
    waitForAudio(played, beforeNotes + kFramesPerSecond);
    const std::vector<int> after = leftSamples(played, beforeNotes);
    EXPECT_GT(largestSwing(after, 0, after.size()), 2000) << "the test notes were not heard";
}

// A key-off typed right after a note, before the sound device asks for its next buffer: the
// player then runs that buffer's frames after both keys. With the longest buffer (16384
// frames, over 0.3 s) the two keys nearly always meet in one buffer.
TEST_F(PatternEditorWindow, KeyOffRightAfterANoteSilencesIt) {
    useKeyboardMap("us");
    const fs::path played = root / "played.raw";
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    startWindow({"/B2000", songPath.string()}, "disk");
    ASSERT_EQ(screenShows({{0, 2, "CH1 PATT00"}}), "");
    press("space");
    ASSERT_EQ(screenShows({{0, 27, "EDITMODE", kLightGreenRgb}}), "");
    waitForAudio(played, kFramesPerSecond);
    const size_t beforeNotes = framesIn(played);

    // Each key held over two frame ticks of the keyboard, the key-off right after the note.
    ASSERT_EQ(runCommand({kXdotool, "keydown", "z", "sleep", "0.05", "keyup", "z", "keydown", "Return",
                          "sleep", "0.05", "keyup", "Return"},
                         kToolSeconds)
                  .status,
              0);
    ASSERT_EQ(screenShows({patternLine(0, 2, "C-201000"), patternLine(1, 2, "===00000")}), "");

    // From one second after the keys on (the key-off's 6 ms release long over), silence.
    waitForAudio(played, beforeNotes + 2 * kFramesPerSecond);
    const std::vector<int> after = leftSamples(played, beforeNotes + kFramesPerSecond);
    ASSERT_GE(after.size(), kFramesPerSecond / 2);
    EXPECT_LT(largestSwing(after, 0, after.size()), 100) << "the note sounds on after its key-off";
}

struct KeyboardMapCase {
    const char* layout;
    std::vector<const char*> keys;   // key names at the US places Z, S, X and Y
};

void PrintTo(const KeyboardMapCase& c, std::ostream* out) { *out << c.layout; }

class PatternEditorKeyboardMap : public PatternEditorWindow,
                                 public ::testing::WithParamInterface<KeyboardMapCase> {};

// On the German map the key left of X is Y and the key right of T is Z; they are still the
// C and the A of the piano. SHIFT+Z is the letter Z wherever it is: auto-advance 0 becomes 2
// and the mode label turns light red.
TEST_P(PatternEditorKeyboardMap, SamePlacesGiveTheSameNotes) {
    const KeyboardMapCase& c = GetParam();
    useKeyboardMap(c.layout);
    startWindow({songPath.string()});
    ASSERT_EQ(screenShows({{0, 2, "CH1 PATT00"}}), "");
    press("space");
    for (const char* key : c.keys) press(key);
    EXPECT_EQ(screenShows({
                  patternLine(0, 4, "C-201000"),
                  patternLine(1, 4, "C#201000"),
                  patternLine(2, 4, "D-201000"),
                  patternLine(3, 4, "A-301000"),
                  {0, 27, "EDITMODE", kLightGreenRgb},
              }),
              "");
    press("shift+z");
    EXPECT_EQ(screenShows({{0, 27, "EDITMODE", kLightRedRgb}}), "");
}

INSTANTIATE_TEST_SUITE_P(Maps, PatternEditorKeyboardMap,
                         ::testing::Values(KeyboardMapCase{"us", {"z", "s", "x", "y"}},
                                           KeyboardMapCase{"de", {"y", "s", "x", "z"}}),
                         [](const ::testing::TestParamInfo<KeyboardMapCase>& info) {
                             return std::string(info.param.layout);
                         });

}  // namespace
