// SPDX-License-Identifier: GPL-2.0-or-later
// The packer dialog driven by scripted keys on a fake clock: every screen the dialog showed
// while it waited for a key is recorded, the file selector is a stand-in that answers with a
// scripted name, and each wait checks that the player lock is free.
#pragma once

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer_test_support.h"

// Text rows of the screen as one wait saw them.
using ScreenRows = std::vector<std::string>;

struct SelectorCall {
    std::string name, filter, title;
    int focus;
    ScreenRows screen;     // the packer's screen when the selector opened
    int valueColour[4];    // colours of the value cells on rows 16, 19, 22 and 25 (column 1)
};

class PackerDialogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh keyboard and empty script with the recording clock, for the next run.
    void freshScript();
    // Keys, one after another, then the dialog runs until it ends.
    void keys(const std::vector<SDL_Keycode>& codes);
    void runDialog();

    // Whether some recorded screen showed text at (x, y), and in that colour attribute.
    bool shown(int x, int y, const std::string& text) const;
    bool shown(int x, int y, const std::string& text, int colour) const;
    // Whether some recorded screen showed text centred on the first 80 columns of row y.
    bool shownCentred(int y, const std::string& text) const { return screenWithCentred(y, text) != nullptr; }
    // The first recorded screen that did, or null.
    const ScreenRows* screenWithCentred(int y, const std::string& text) const;

public:
    // The file selector's answer: 1 and this name, or 0 (cancelled).
    static int selectorAnswer;
    static std::string selectorName;
    static std::vector<SelectorCall> selectorCalls;
    static std::vector<ScreenRows> screens;
    static std::vector<std::vector<uint16_t>> screenColours;   // each cell's, for screens[k]
};
