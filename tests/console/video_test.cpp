// SPDX-License-Identifier: GPL-2.0-or-later
// The window: palette, picture sizes, scaling, presentation and the fullscreen toggle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "archive_packer.h"
#include "console/keyboard.h"
#include "console/platform_status.h"
#include "console/text_screen.h"
#include "console/video.h"
#include "console_fixture.h"

namespace {

using VideoTest = ConsoleTest;

// Channels are held as int, so a failure message prints them as numbers, where 8-bit fields would
// be streamed as characters.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Reads the table at the time of the call and returns a copy, so an expected colour must be
// fetched after the applyPalette or openVideo it is meant to reflect.
Rgb colourOf(int entry) {
    const PaletteColour& c = colourTable()[entry];
    return {c.red, c.green, c.blue};
}

// What the renderer shows at (x, y) of its output.
Rgb shownAt(int x, int y) {
    // Looked up from the window on each call, so no renderer pointer is carried across a reopening
    // or a fullscreen toggle.
    SDL_Renderer* renderer = SDL_GetRenderer(videoWindow());
    uint32_t argb = 0;
    SDL_Rect one = {x, y, 1, 1};
    // The pitch of 4 is one row of one 32-bit pixel. EXPECT rather than ASSERT, because a fatal
    // assertion cannot be used in a function that returns a value.
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &argb, 4), 0) << SDL_GetError();
    return {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The whole window at scale 1 against the picture converted through the colour table.
void expectWindowShowsPicture(const char* what) {
    // One entry per pixel with a pitch of kPictureWidth * 4 leaves no padding between rows, so
    // shown[i] and videoPicture()[i] are the same pixel. The ASSERTs here end this helper but not
    // the test that called it.
    std::vector<uint32_t> shown(kPictureWidth * kPictureHeight);
    SDL_Rect all = {0, 0, kPictureWidth, kPictureHeight};
    ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(videoWindow()), &all, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                   kPictureWidth * 4),
              0);
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
        const PaletteColour& c = colourTable()[videoPicture()[i]];
        // The picture holds palette entries, not colours, so each goes through the table to
        // 0xRRGGBB: entry 4, (170, 0, 0), becomes 0xAA0000. The mask below drops the alpha byte of
        // what was read back.
        uint32_t expected = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        ASSERT_EQ(shown[i] & 0xFFFFFF, expected) << what << ": pixel " << i % kPictureWidth << "," << i / kPictureWidth;
    }
}

TEST_F(VideoTest, TheConsoleColoursReachTheWindowAtEightBits) {
    const Rgb expected[16] = {
        {0, 0, 0},      {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
        {170, 85, 0},   {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85},  {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
    };
    for (int entry = 0; entry < 16; ++entry) EXPECT_EQ(colourOf(entry), expected[entry]) << entry;
    // The loaded palette keeps its components in the range 0 to 63, and they are widened to eight
    // bits on the way to the colour table: 21 becomes 85, 42 becomes 170 and 63 becomes 255.
    for (int i = 0; i < kPaletteBytes; ++i) EXPECT_LE(loadedPalette()[i], 63);
}

// A component is scaled by brightness / 64, offset, clamped to 0..63 and then widened. The
// expected values fit v * 4 plus the low two bits of v: 10 gives 40 + 2 = 42, 31 gives 124 + 3 =
// 127, 52 gives 208 + 0.
TEST_F(VideoTest, ApplyPaletteScalesOffsetsAndClamps) {
    struct Case {
        int brightness, red, green, blue;
        int entry;
        Rgb expected;
    };
    // Entry 9 is (21, 21, 63), entry 6 (42, 21, 0).
    const Case cases[] = {
        {64, 0, 0, 0, 9, {85, 85, 255}},
        {32, 0, 0, 0, 9, {42, 42, 127}},      // 10 -> 42, 31 -> 127
        {32, 0, 0, 0, 6, {85, 42, 0}},        // 21 -> 85, 10 -> 42
        {64, 10, 0, 0, 6, {208, 85, 0}},      // 52 -> 208
        {64, -20, -1, -63, 9, {85, 85, 255}}, // negative offsets count as 0
        {64, 50, 50, 50, 9, {255, 255, 255}}, // clamped at 63
        {0, 0, 0, 0, 15, {0, 0, 0}},
        {0, 1, 2, 3, 0, {5, 10, 15}},
        {128, 0, 0, 0, 6, {255, 170, 0}},
        {-64, 0, 0, 0, 15, {0, 0, 0}},        // clamped at 0
    };
    for (const Case& c : cases) {
        // Each call starts from the loaded palette, not from the last result. The third case shows
        // it: red 42 at brightness 32 is 21, hence 85, though the case before it had already
        // halved the colours.
        applyPalette(c.brightness, c.red, c.green, c.blue);
        EXPECT_EQ(colourOf(c.entry), c.expected)
            << "brightness " << c.brightness << " offsets " << c.red << "," << c.green << "," << c.blue;
    }
    // The last case left entry 15 black, so getting grey back shows that no brightness destroys
    // the loaded palette.
    applyPalette(64, 0, 0, 0);
    EXPECT_EQ(colourOf(7), (Rgb{170, 170, 170}));
}

TEST_F(VideoTest, OpenVideoRefusesBadSizesAndRoundsTheWidth) {
    struct Case {
        int width, height, result, status, pictureWidth;
    };
    // Widths round down to a multiple of 16: 831 becomes 816, 31 becomes 16, and 15 would become 0
    // and is refused. The order matters: the refused rows come first and must still report the 816
    // of the picture already open, and the last row returns from 16 to the full width.
    const Case cases[] = {
        {15, 448, 0, kStatusBadParameters, 816},
        {0, 448, 0, kStatusBadParameters, 816},
        {-32, 448, 0, kStatusBadParameters, 816},
        {816, 0, 0, kStatusBadParameters, 816},
        {816, -1, 0, kStatusBadParameters, 816},
        {831, 448, 1, kStatusOk, 816},
        {31, 20, 1, kStatusOk, 16},
        {816, 448, 1, kStatusOk, 816},
    };
    for (const Case& c : cases) {
        // Reset before each case, so a status left by an earlier refusal cannot pass for the
        // result of this one.
        platformStatus = kStatusOk;
        EXPECT_EQ(openVideo(c.width, c.height, 0), c.result) << c.width << " x " << c.height;
        EXPECT_EQ(platformStatus, c.status) << c.width << " x " << c.height;
        EXPECT_EQ(videoWidth(), c.pictureWidth) << c.width << " x " << c.height;
    }
}

TEST_F(VideoTest, ReopeningResetsTheEndsOfTheColourTable) {
    // At brightness 0 only the offsets remain, so after the second call the whole table is (255,
    // 0, 255). That differs from the black and white expected at entries 0 and 255, so a reopening
    // that left the ends alone would show.
    applyPalette(0, 63, 63, 63);
    applyPalette(0, 63, 0, 63);
    ASSERT_EQ(colourOf(0), (Rgb{255, 0, 255}));
    ASSERT_EQ(openVideo(kPictureWidth, kPictureHeight, 0), 1);
    EXPECT_EQ(colourOf(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colourOf(255), (Rgb{255, 255, 255}));
    EXPECT_EQ(colourOf(1), (Rgb{255, 0, 255})) << "the rest as last computed";
}

TEST_F(VideoTest, LoadPaletteFailuresKeepTheColours) {
    // A palette is 256 entries of three bytes, so 767 is one byte short. The short file is filled
    // with 10, so bytes copied before the failure was noticed would show in loadedPalette()[0],
    // which must stay 0.
    std::vector<uint8_t> full(768, 63);
    std::vector<ArchiveFile> files = {{"SHORT.PAL", std::vector<uint8_t>(767, 10)}, {"WHITE.PAL", full}};
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(packArchive(files, archive, error), 1) << error;
    ASSERT_EQ(openArchive(archive.data(), archive.size()), 1);

    EXPECT_EQ(loadPalette("missing.pal"), 0);
    EXPECT_EQ(platformStatus, kStatusCannotOpen);
    // Repeated failures must not use up the archive's handles.
    for (int i = 0; i < 20; ++i) {
        // The archive holds the name in capitals. A short read rather than kStatusCannotOpen shows
        // that the file was found despite the lower case.
        EXPECT_EQ(loadPalette("short.pal"), 0);
        EXPECT_EQ(platformStatus, kStatusShortRead);
    }
    EXPECT_EQ(colourOf(9), (Rgb{85, 85, 255})) << "a failed load changes no colour";
    EXPECT_EQ(loadedPalette()[0], 0);

    // A good load clears the status left by the failures and reaches the colour table without a
    // call to applyPalette.
    EXPECT_EQ(loadPalette("white.pal"), 1);
    EXPECT_EQ(platformStatus, kStatusOk);
    EXPECT_EQ(colourOf(0), (Rgb{255, 255, 255}));
}

TEST(VideoScaling, WholeScalesThatFit) {
    struct Case {
        int width, height, scale;
    };
    // The tighter direction decides, and the result is at least 1. 1632 x 896 is exactly twice the
    // picture, and one pixel less either way drops to 1. 7680 x 1000 has room for 9 widths but 2
    // heights, so 2.
    const Case cases[] = {
        {1024, 768, 1}, {816, 448, 1}, {100, 100, 1}, {0, 0, 1},  {1632, 896, 2},
        {1631, 896, 1}, {1632, 895, 1}, {2560, 1400, 3}, {3840, 2160, 4}, {7680, 1000, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(initialScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
}

TEST(VideoScaling, ThePictureIsCentredAtTheLargestWholeScale) {
    struct Case {
        int width, height;
        PictureRect rect;
    };
    // The offsets are half of what is left over: 1700 x 1000 takes scale 2, leaving 68 and 104
    // pixels, so (34, 52). A window smaller than the picture gives negative offsets, -8 and -24
    // for 800 x 400, which crop both sides equally.
    const Case cases[] = {
        {816, 448, {0, 0, 816, 448}},     {1700, 1000, {34, 52, 1632, 896}},
        {2000, 500, {592, 26, 816, 448}}, {800, 400, {-8, -24, 816, 448}},
        {2448, 1344, {0, 0, 2448, 1344}}, {3000, 3000, {276, 828, 2448, 1344}},
    };
    for (const Case& c : cases) {
        PictureRect r = pictureRect(c.width, c.height);
        EXPECT_EQ(r.x, c.rect.x) << c.width << " x " << c.height;
        EXPECT_EQ(r.y, c.rect.y) << c.width << " x " << c.height;
        EXPECT_EQ(r.width, c.rect.width) << c.width << " x " << c.height;
        EXPECT_EQ(r.height, c.rect.height) << c.width << " x " << c.height;
    }
}

TEST_F(VideoTest, TheWindowOpensCaptionedAndResizable) {
    SDL_Window* window = videoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Tessera Stereo");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // Computed from the display the test runs on, so the expected size holds on any screen.
    int scale = initialScale(usable.w, usable.h);
    EXPECT_EQ(width, kPictureWidth * scale);
    EXPECT_EQ(height, kPictureHeight * scale);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(VideoTest, PresentedPixelsArePaletteColoursScaledOnBlack) {
    clearScreen();
    // The high digit of a cell colour is the background entry and the low digit the foreground:
    // 0x1F is white on blue, 0x40 a red background.
    printText(0, 0, 0x1F, "AB");
    fillCells(101, 27, 0x40, 1);   // bottom right cell: red
    flushScreen();
    EXPECT_EQ(shownAt(0, 0), (Rgb{0, 0, 170})) << "blue background";
    EXPECT_EQ(shownAt(815, 447), (Rgb{170, 0, 0}));
    EXPECT_EQ(shownAt(400, 200), (Rgb{0, 0, 0}));
    bool sawWhite = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) sawWhite |= shownAt(x, y) == Rgb{255, 255, 255};
    EXPECT_TRUE(sawWhite) << "the glyph's pixels in white";

    SDL_SetWindowSize(videoWindow(), 1700, 1000);
    flushScreen();
    int outputWidth = 0;
    int outputHeight = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(SDL_GetRenderer(videoWindow()), &outputWidth, &outputHeight), 0);
    // The coordinates below are worked out for exactly this output size, so the test stops here if
    // the renderer's output differs from the window size asked for.
    ASSERT_EQ(outputWidth, 1700);
    ASSERT_EQ(outputHeight, 1000);
    // Scale 2 at (34, 52): every picture pixel is a 2 x 2 block.
    EXPECT_EQ(shownAt(33, 52), (Rgb{0, 0, 0})) << "black border";
    EXPECT_EQ(shownAt(34, 51), (Rgb{0, 0, 0})) << "black border";
    EXPECT_EQ(shownAt(34, 52), (Rgb{0, 0, 170}));
    EXPECT_EQ(shownAt(35, 53), (Rgb{0, 0, 170}));
    // The last picture pixel, (815, 447), covers offsets 1630 to 1631 and 894 to 895. Both corners
    // of that block are probed, then the first column to the right of it.
    EXPECT_EQ(shownAt(34 + 1630, 52 + 894), (Rgb{170, 0, 0}));
    EXPECT_EQ(shownAt(34 + 1631, 52 + 895), (Rgb{170, 0, 0}));
    EXPECT_EQ(shownAt(34 + 1632, 52 + 895), (Rgb{0, 0, 0})) << "black border";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            Rgb expected = colourOf(videoPicture()[y * kPictureWidth + x]);
            ASSERT_EQ(shownAt(34 + 2 * x, 52 + 2 * y), expected) << x << "," << y;
            ASSERT_EQ(shownAt(35 + 2 * x, 53 + 2 * y), expected) << x << "," << y;
        }
}

// The whole window against the picture converted through the colour table, after a flush
// and after presenting the picture alone (as an expose does).
TEST_F(VideoTest, TheWindowShowsThePictureThroughTheColourTable) {
    std::mt19937 random(448);
    for (ScreenCell& c : textScreen.cells) c = {uint16_t(random() % 256), uint16_t(random() % 256)};
    applyPalette(40, 3, 9, 1);   // every entry its own odd colour
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            flushScreen();
        } else {
            // Written straight into the picture, past the cells, so the second pass tests
            // presentFrame without a render. The cast wraps the values through all palette
            // entries.
            for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) videoPicture()[i] = uint8_t(i * 31 / 7);
            presentFrame();
        }
        expectWindowShowsPicture(pass == 0 ? "flush" : "picture alone");
    }
}

// Cells changed here and there, a few at a time: each flush renders only them, and still the
// picture is the whole screen rendered afresh and the window shows all of it.
TEST_F(VideoTest, PartlyChangedScreensAreShownWhole) {
    std::mt19937 random(102);
    for (ScreenCell& c : textScreen.cells) c = {uint16_t(random() % 256), uint16_t(random() % 256)};
    flushScreen();
    std::vector<uint8_t> expected(kPictureWidth * kPictureHeight);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Round n draws n + 1 cells, so the changes grow from one to six. A cell may be drawn
        // twice.
        for (int k = 0; k <= round; ++k)
            textScreen.cells[random() % kScreenCells] = {uint16_t(random() % 256), uint16_t(random() % 256)};
        flushScreen();
        // Renders all cells into a buffer of its own, so a cell the flush missed differs here even
        // if the window agrees with the picture.
        renderCells(expected.data());
        ASSERT_EQ(std::memcmp(videoPicture(), expected.data(), expected.size()), 0);
        expectWindowShowsPicture("partial flush");
    }
}

TEST_F(VideoTest, FullscreenToggleReopensAndKeepsTheCells) {
    printText(3, 4, 15, "kept");
    toggleFullscreen();
    EXPECT_EQ(videoFullscreen(), 1);
    EXPECT_TRUE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(videoWidth(), kPictureWidth);
    EXPECT_EQ(cellText(3, 4, 4), "kept");
    std::vector<uint8_t> expected(kPictureWidth * kPictureHeight);
    // No flush has happened since the toggle, so the flush below has to paint all cells into the
    // reopened picture, not just recently changed ones.
    renderCells(expected.data());
    flushScreen();
    EXPECT_EQ(std::memcmp(videoPicture(), expected.data(), expected.size()), 0)
        << "the next flush repaints the new picture";

    toggleFullscreen();
    EXPECT_EQ(videoFullscreen(), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Initialisation sets the flag to windowed before it opens the window, also for a console
// opened again while the window is still fullscreen.
TEST_F(VideoTest, AConsoleOpenedAgainStartsWindowed) {
    toggleFullscreen();
    ASSERT_EQ(videoFullscreen(), 1);
    closeConsole();
    ASSERT_EQ(initConsole(), 1);
    EXPECT_EQ(videoFullscreen(), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// An expose or a resize shows the current picture again, without a flush.
TEST_F(VideoTest, WindowEventsPresentThePictureAgain) {
    const uint8_t events[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED};
    clearScreen();
    flushScreen();
    ASSERT_EQ(shownAt(100, 100), (Rgb{0, 0, 0}));
    for (uint8_t event : events) {
        // Pumping first moves pending window events into the queue, where the flush discards them.
        // A real expose left over would present the picture and hide a failure of the event under
        // test.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // A different picture for each event, so only a fresh presentation shows it.
        uint8_t entry = uint8_t(9 + event);
        std::fill(videoPicture(), videoPicture() + kPictureWidth * kPictureHeight, entry);
        // Filling the picture does not present it. This proves the window still shows the earlier
        // colour, so the match after pollEvents comes from the event.
        ASSERT_NE(shownAt(100, 100), colourOf(entry));
        SDL_Event window;
        std::memset(&window, 0, sizeof window);
        window.type = SDL_WINDOWEVENT;
        window.window.event = event;
        window.window.windowID = SDL_GetWindowID(videoWindow());
        ASSERT_EQ(SDL_PushEvent(&window), 1);
        pollEvents();
        EXPECT_EQ(shownAt(100, 100), colourOf(entry)) << "window event " << int(event);
        EXPECT_EQ(shownAt(815, 447), colourOf(entry)) << "window event " << int(event);
    }
}

// A flush of what the window already shows is not presented; any change is, at the very next
// flush (the main loop flushes at least every 100 ms), and so is everything after the window
// showed something else or was reopened or resized.
TEST_F(VideoTest, OnlyAChangedScreenIsPresentedAgain) {
    clearScreen();
    fillCells(12, 6, 0x40, 1);
    flushScreen();
    const uint64_t first = framesShown();
    flushScreen();
    flushScreen();
    EXPECT_EQ(framesShown(), first) << "unchanged screen presented again";

    struct Case {
        const char* what;
        void (*change)();
        int cellColour;   // the colour of the cell at column 12, row 6 afterwards
    };
    // The cases build on each other: the cell stays 0x20 after the first, and the halved
    // brightness stays in force after the second. The expected colour is therefore read from the
    // table at the time of the check.
    const Case cases[] = {
        {"a cell's colour", [] { fillCells(12, 6, 0x20, 1); }, 0x20},
        {"the colour table", [] { applyPalette(32, 0, 0, 0); }, 0x20},
        {"the font", [] { consoleFont['#' * kGlyphHeight + 4] ^= 0x80; }, 0x20},
        {"a frame shown in between", [] { presentFrame(); }, 0x20},
        {"a window size", [] { SDL_SetWindowSize(videoWindow(), 1700, 1000); }, 0x20},
        {"a reopening", [] { openVideo(kPictureWidth, kPictureHeight, 0); }, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = framesShown();
        c.change();
        // Counted after the change, because presentFrame shows a frame itself and the other
        // changes may too. The flush must add exactly one to this.
        const uint64_t changed = framesShown();
        flushScreen();
        EXPECT_EQ(framesShown(), changed + 1) << "the change is presented by the next flush";
        int outputWidth = 0;
        int outputHeight = 0;
        videoOutputSize(&outputWidth, &outputHeight);
        const PictureRect place = pictureRect(outputWidth, outputHeight);
        const int scale = place.width / kPictureWidth;
        // The middle of the cell, picture pixel (100, 104). At 1700 x 1000 that is 34 + 200 = 234
        // across and 52 + 208 = 260 down.
        EXPECT_EQ(shownAt(place.x + (12 * 8 + 4) * scale, place.y + (6 * 16 + 8) * scale), colourOf(c.cellColour >> 4));
        flushScreen();
        EXPECT_EQ(framesShown(), changed + 1) << "and then not again";
        EXPECT_GE(changed, before);
    }
    applyPalette(kPaletteFullBrightness, 0, 0, 0);
    // A second XOR flips the same bit back. The font and the palette are shared state that would
    // otherwise stay changed after this test.
    consoleFont['#' * kGlyphHeight + 4] ^= 0x80;
}

}  // namespace
