// SPDX-License-Identifier: GPL-2.0-or-later
// The second window's events on SDL's dummy video driver: its close button only asks the
// scopes to close, the main window's close ends the program also while the second window is
// open, a close of a window already gone ends nothing, and an expose presents the scope
// picture again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "console/scope_window.h"
#include "console/video.h"
#include "console_fixture.h"

namespace {

class ScopeWindowEvents : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        resetKeyboard();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        closeScopeWindow();
        resetKeyboard();
    }

    static void send(uint8_t event, uint32_t windowId) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = windowId;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        pollEvents();
    }
};

TEST_F(ScopeWindowEvents, ItsCloseButtonClosesOnlyTheScopes) {
    ASSERT_EQ(openScopeWindow(), 1);
    ASSERT_NE(scopeWindowId(), 0u);
    EXPECT_NE(scopeWindowId(), SDL_GetWindowID(videoWindow()));
    send(SDL_WINDOWEVENT_CLOSE, scopeWindowId());
    EXPECT_EQ(closeRequested, 0);
    EXPECT_TRUE(takeScopeCloseRequest());
    EXPECT_FALSE(takeScopeCloseRequest()) << "asked once, answered once";
}

TEST_F(ScopeWindowEvents, TheMainWindowsCloseEndsTheProgramBesideIt) {
    ASSERT_EQ(openScopeWindow(), 1);
    send(SDL_WINDOWEVENT_CLOSE, SDL_GetWindowID(videoWindow()));
    EXPECT_EQ(closeRequested, 1);
    EXPECT_FALSE(takeScopeCloseRequest());
}

TEST_F(ScopeWindowEvents, TheCloseOfAWindowAlreadyGoneEndsNothing) {
    ASSERT_EQ(openScopeWindow(), 1);
    const uint32_t gone = scopeWindowId();
    closeScopeWindow();
    send(SDL_WINDOWEVENT_CLOSE, gone);
    EXPECT_EQ(closeRequested, 0);
    EXPECT_FALSE(takeScopeCloseRequest());
    EXPECT_FALSE(scopeWindowOpen());
}

TEST_F(ScopeWindowEvents, OnlyAChangedPictureOrAnExposeIsPresented) {
    ASSERT_EQ(openScopeWindow(), 1);
    Picture picture = scopePicture();
    ASSERT_EQ(picture.width, kScopePictureWidth);
    std::fill(picture.pixels, picture.pixels + size_t(picture.width) * picture.height, uint8_t(4));
    EXPECT_TRUE(presentScopeWindow());
    const uint64_t shown = scopeFramesShown();
    EXPECT_FALSE(presentScopeWindow()) << "the same picture again";
    send(SDL_WINDOWEVENT_EXPOSED, scopeWindowId());
    EXPECT_TRUE(presentScopeWindow());
    picture.pixels[1000] = 5;
    EXPECT_TRUE(presentScopeWindow());
    EXPECT_EQ(scopeFramesShown(), shown + 2);
    // Closed, there is nothing to draw into or present.
    closeScopeWindow();
    EXPECT_EQ(scopePicture().pixels, nullptr);
    EXPECT_FALSE(presentScopeWindow());
}

}  // namespace
