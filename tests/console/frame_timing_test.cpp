// SPDX-License-Identifier: GPL-2.0-or-later
// waitFrame keeps its ticks on a fixed grid, however long the caller takes between calls.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "console/input_hooks.h"
#include "console/keyboard.h"
#include "fake_input.h"

namespace {

class FrameTiming : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        resetKeyboard();
    }
    void TearDown() override {
        resetInputHooks();
        SDL_Quit();
    }
};

struct Step {
    uint32_t work;       // ms the caller spends before the call
    uint32_t returnsAt;  // clock when waitFrame returns
    int ticks;
};

void runSteps(int rate, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        fake_input::now += steps[i].work;
        int ticks = waitFrame(rate);
        EXPECT_EQ(fake_input::now, steps[i].returnsAt) << "step " << i << " at rate " << rate;
        EXPECT_EQ(ticks, steps[i].ticks) << "step " << i << " at rate " << rate;
    }
}

TEST_F(FrameTiming, TicksStayOnTheTwentyMillisecondGrid) {
    fake_input::install(1000);
    runSteps(50, {
        {0, 1000, 50},   // the first call returns at once
        {0, 1020, 1},  {7, 1040, 1},   {19, 1060, 1}, {33, 1093, 1},  // 1080 passed during the work
        {0, 1100, 1},  {45, 1145, 2},  {0, 1160, 1},  {200, 1360, 10},
        {0, 1380, 1},  {20, 1400, 1},  {21, 1421, 1}, {0, 1440, 1},
    });
}

TEST_F(FrameTiming, OtherRatesCarryTheFractionInTenthsOfAMillisecond) {
    // 60 ticks a second: a period of 166 tenths, ticks at 1000 + (166 n - 40) / 10 ms.
    fake_input::install(1000);
    runSteps(60, {
        {0, 1000, 60}, {0, 1013, 1}, {0, 1030, 1}, {0, 1046, 1}, {0, 1063, 1}, {0, 1079, 1},
        {0, 1096, 1},  {50, 1146, 3}, {0, 1162, 1},
    });
}

// Rates below 1 run at 1 tick a second and rates above 10000 at 10000 (a period of one tenth
// of a millisecond): no period of 0 to divide by.
TEST_F(FrameTiming, RatesOutsideTheClockAreBroughtIntoRange) {
    fake_input::install(1000);
    runSteps(0, {{0, 1000, 1}, {0, 2000, 1}, {500, 3000, 1}});
    resetKeyboard();
    fake_input::install(1000);
    runSteps(-50, {{0, 1000, 1}, {0, 2000, 1}});
    resetKeyboard();
    fake_input::install(1000);
    runSteps(1000000, {{0, 1000, 10000}, {0, 1001, 10}, {3, 1004, 30}});
}

TEST_F(FrameTiming, ItSleepsForTheRestOfTheTickInsteadOfSpinning) {
    fake_input::install(2000);
    waitFrame(50);
    fake_input::sleeps.clear();
    fake_input::now += 3;
    waitFrame(50);
    EXPECT_EQ(fake_input::sleeps, std::vector<uint32_t>{17});
    for (int i = 0; i < 50; ++i) waitFrame(50);
    EXPECT_EQ(fake_input::sleeps.size(), 51u) << "one sleep per tick";
    EXPECT_EQ(fake_input::now, 2020u + 50u * 20u);
}

TEST_F(FrameTiming, TheGridHoldsAcrossTheWrapOfTheClock) {
    // 2^32 - 50 is 6 ms past a tick of the grid that started at 0.
    fake_input::install(0xFFFFFFFFu - 49u);
    waitFrame(50);
    std::vector<uint32_t> returns;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(waitFrame(50), 1);
        returns.push_back(fake_input::now);
    }
    const std::vector<uint32_t> expected = {0xFFFFFFFFu - 35u, 0xFFFFFFFFu - 15u, 4u, 24u, 44u};
    EXPECT_EQ(returns, expected);
}

TEST_F(FrameTiming, FetchesCountFrames) {
    fake_input::install(1000);
    for (int i = 0; i < 7; ++i) fetchKey();
    EXPECT_EQ(frameCounter, 7);
    EXPECT_EQ(fake_input::now, 1000u + 6u * 20u);
}

}  // namespace
