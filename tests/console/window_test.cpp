// SPDX-License-Identifier: GPL-2.0-or-later
// The console in a real X window, run under xvfb-run on a 2560 x 1440 screen whose usable
// area leaves a 90-pixel panel at the top: where the first window lands, what the X server
// shows of a flush, and Alt+Return pressed through XTEST.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/datafile.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "console/video.h"
#include "data/builtin_archive.h"
#include "support/process.h"

namespace {

constexpr long kWorkArea[4] = {0, 90, 2560, 1350};
// 3 x 448 = 1344 fits the 1350 rows of the area, 4 x 816 does not fit its width.
constexpr int kScale = 3;
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr int kToolSeconds = 60;
constexpr int kMostPolls = 500;   // 10 s of 20 ms polls for the X server to answer

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct Geometry {
    int x, y, width, height;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << " x " << g.height << " at " << g.x << ", " << g.y;
}

class ConsoleWindow : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(display, nullptr);
        // A desktop's work area as a panel would announce it; kept while this connection lasts.
        XChangeProperty(display.get(), DefaultRootWindow(display.get()), XInternAtom(display.get(), "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(kWorkArea), 4);
        XSync(display.get(), False);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The renderer is the console's own choice unless a test names one.
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        ASSERT_EQ(openArchive(builtinArchive, builtinArchiveSize), 1);
        ASSERT_EQ(initConsole(), 1) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    }
    static void TearDownTestSuite() {
        closeVideo();
        display.reset();
    }

    static Window xWindow() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(videoWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
        return info.info.x11.window;
    }

    // The window as the X server has it, in root coordinates.
    static Geometry serverGeometry() {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display.get(), xWindow(), &attributes)) return {};
        int x = 0;
        int y = 0;
        Window child;
        XTranslateCoordinates(display.get(), xWindow(), DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    // Polls the console's events until the server reports the geometry, or gives up.
    static Geometry awaitGeometry(int width, int height) {
        Geometry g = serverGeometry();
        for (int i = 0; i < kMostPolls && (g.width != width || g.height != height); ++i) {
            pollEvents();
            SDL_Delay(20);
            g = serverGeometry();
        }
        return g;
    }

    // The colour the X server shows at (x, y) of the window, 0xRRGGBB.
    static uint32_t shownAt(int x, int y) {
        XImage* image = XGetImage(display.get(), xWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEF;
        uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Flushes until the server shows the colour at (x, y): presenting reaches the server
    // through SDL's own connection.
    static uint32_t flushUntilShown(int x, int y, uint32_t colour) {
        uint32_t shown = shownAt(x, y);
        for (int i = 0; i < kMostPolls && shown != colour; ++i) {
            flushScreen();
            pollEvents();
            SDL_Delay(20);
            shown = shownAt(x, y);
        }
        return shown;
    }

    static std::string rendererName() {
        SDL_RendererInfo info;
        SDL_Renderer* renderer = SDL_GetRenderer(videoWindow());
        if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) return "none";
        return info.name;
    }

    // A new window and renderer, as at start-up, after the environment now.
    static void reopenWindow() {
        closeVideo();
        ASSERT_EQ(openVideo(kPictureWidth, kPictureHeight, 0), 1) << SDL_GetError();
    }

    static int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), kXdotool);
        return runCommand(arguments, kToolSeconds).status;
    }

    static inline std::unique_ptr<Display, DisplayCloser> display;
};

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000AA;    // entry 1
constexpr uint32_t kRed = 0xAA0000;     // entry 4
constexpr uint32_t kWhite = 0xFFFFFF;   // entry 15

// A blue top left cell, a red bottom right cell and a white-on-blue '#' beside the first.
void drawMarkers() {
    clearScreen();
    fillCells(0, 0, 0x10, 1);
    printText(1, 0, 0x1F, "#");
    fillCells(kScreenColumns - 1, kScreenRows - 1, 0x40, 1);
}

// The picture at a whole scale with its top left corner at (left, top) of the window.
void expectPicture(int left, int top, int scale) {
    const int right = left + kPictureWidth * scale;
    const int bottom = top + kPictureHeight * scale;
    EXPECT_EQ(ConsoleWindow::flushUntilShown(left, top, kBlue), kBlue) << "top left pixel";
    EXPECT_EQ(ConsoleWindow::shownAt(left + scale - 1, top + scale - 1), kBlue);
    EXPECT_EQ(ConsoleWindow::shownAt(right - 1, bottom - 1), kRed) << "bottom right pixel";
    EXPECT_EQ(ConsoleWindow::shownAt(right - scale, bottom - scale), kRed);
    EXPECT_EQ(ConsoleWindow::shownAt(right - kGlyphWidth * scale - 1, bottom - 1), kBlack) << "the cell before it";
    if (left > 0) {
        EXPECT_EQ(ConsoleWindow::shownAt(left - 1, top), kBlack) << "border left of the picture";
        EXPECT_EQ(ConsoleWindow::shownAt(right, bottom - 1), kBlack) << "border right of the picture";
    }
    if (top > 0) {
        EXPECT_EQ(ConsoleWindow::shownAt(left, top - 1), kBlack) << "border above the picture";
        EXPECT_EQ(ConsoleWindow::shownAt(right - 1, bottom), kBlack) << "border below the picture";
    }
    // The glyph of '#', every font pixel a square of scale x scale.
    for (int k = 0; k < kGlyphHeight; ++k)
        for (int i = 0; i < kGlyphWidth; ++i) {
            uint32_t expected = consoleFont['#' * kGlyphHeight + k] & (0x80 >> i) ? kWhite : kBlue;
            int x = left + (kGlyphWidth + i) * scale;
            int y = top + k * scale;
            ASSERT_EQ(ConsoleWindow::shownAt(x, y), expected) << "glyph pixel " << i << ", " << k;
            ASSERT_EQ(ConsoleWindow::shownAt(x + scale - 1, y + scale - 1), expected) << "glyph pixel " << i << ", " << k;
        }
}

TEST_F(ConsoleWindow, TheFirstWindowFillsTheUsableAreaAtAWholeScaleAndIsCentredInIt) {
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    ASSERT_EQ(usable.y, 90) << "SDL reads the work area";
    ASSERT_EQ(usable.h, 1350);
    EXPECT_TRUE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_RESIZABLE);
    Geometry g = awaitGeometry(kPictureWidth * kScale, kPictureHeight * kScale);
    EXPECT_EQ(g.width, 2448) << g;
    EXPECT_EQ(g.height, 1344) << g;
    EXPECT_EQ(g.x, (2560 - 2448) / 2) << g;
    EXPECT_EQ(g.y, 90 + (1350 - 1344) / 2) << g << ": below the panel";

    drawMarkers();
    expectPicture(0, 0, kScale);
}

// Without a window manager no one acts on the fullscreen request: the X window keeps its size
// while SDL takes it for the whole display, and keeps that size after the way back. So only
// the toggle through real key events is checked here, not what the window shows after it.
TEST_F(ConsoleWindow, AltReturnThroughTheServerTogglesFullscreen) {
    Window window = xWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
    for (int i = 0; i < 10; ++i) pollEvents();

    ASSERT_EQ(xdotool({"keydown", "alt", "keydown", "Return"}), 0);
    for (int i = 0; i < kMostPolls && !videoFullscreen(); ++i) {
        pollEvents();
        SDL_Delay(20);
    }
    EXPECT_EQ(videoFullscreen(), 1);
    EXPECT_TRUE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Return is still a key for the editors.
    int code = 0;
    for (int i = 0; i < kMostPolls && code != kKeyReturn; ++i) code = fetchKey();
    EXPECT_EQ(code, kKeyReturn);
    ASSERT_EQ(xdotool({"keyup", "Return", "keyup", "alt"}), 0);

    ASSERT_EQ(xdotool({"key", "alt+Return"}), 0);
    for (int i = 0; i < kMostPolls && videoFullscreen(); ++i) {
        pollEvents();
        SDL_Delay(20);
    }
    EXPECT_EQ(videoFullscreen(), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(videoWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// No OpenGL anywhere: an OpenGL renderer, or a texture behind the software renderer's
// surface, would make a context current. Resized, the picture lands at scale 2 centred on
// black, and a single changed cell reaches the server.
TEST_F(ConsoleWindow, WithNoRendererNamedTheSoftwareRendererDrawsIntoTheWindowItself) {
    EXPECT_EQ(rendererName(), "software");
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "an OpenGL context for the window";

    SDL_SetWindowSize(videoWindow(), 1700, 1000);
    Geometry g = awaitGeometry(1700, 1000);
    ASSERT_EQ(g.width, 1700) << g;
    ASSERT_EQ(g.height, 1000) << g;
    drawMarkers();
    expectPicture(34, 52, 2);
    fillCells(kScreenColumns - 1, kScreenRows - 1, 0x10, 1);
    EXPECT_EQ(flushUntilShown(34 + 2 * kPictureWidth - 1, 52 + 2 * kPictureHeight - 1, kBlue), kBlue);
    EXPECT_EQ(shownAt(34, 52), kBlue);
    EXPECT_EQ(shownAt(33, 52), kBlack);
    reopenWindow();
}

TEST_F(ConsoleWindow, ARendererNamedByTheEnvironmentIsTaken) {
    // Not SDL's own first choice, so only the name can have picked it.
    setenv("SDL_RENDER_DRIVER", "opengles2", 1);
    reopenWindow();
    unsetenv("SDL_RENDER_DRIVER");
    EXPECT_EQ(rendererName(), "opengles2");
    awaitGeometry(kPictureWidth * kScale, kPictureHeight * kScale);
    drawMarkers();
    expectPicture(0, 0, kScale);

    reopenWindow();
    EXPECT_EQ(rendererName(), "software") << "with the name gone again";
}

}  // namespace
