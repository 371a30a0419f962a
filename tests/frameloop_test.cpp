// The frame loop's hand-over rules, run in-process on scenes of the test's
// own against a real offscreen context.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "effect.h"
#include "gltest.h"

namespace {

std::vector<std::string> events;  // what the test scenes did, in order

// A scene that hands over to `successor` (or keeps running) after `frames`
// updates, logging its life.
struct Logged : Effect {
    std::string name;
    int frames;
    Effect* (*successor)();
    Logged(std::string n, int f, Effect* (*s)()) : name(std::move(n)), frames(f), successor(s) {
        events.push_back(name + " ctor");
    }
    ~Logged() override { events.push_back(name + " dtor"); }
    Effect* update() override {
        events.push_back(name + " update");
        if (--frames > 0) return this;
        return successor ? successor() : nullptr;
    }
    void render() override {
        events.push_back(name + " render");
        std::fputs("drawn\n", stderr);
    }
};

Effect* makeB() { return new Logged("B", 1000, nullptr); }

TEST(FrameLoop, SuccessorIsBuiltBeforeTheOldSceneGoesAndDrawnAtOnce) {
    glTestContext();
    events.clear();
    demoStart(new Logged("A", 2, makeB));
    display();
    display();
    display();
    const std::vector<std::string> expected = {
        "A ctor",   "A update", "A render",                       // frame 1: A keeps running
        "A update", "B ctor",   "A dtor",   "B render",           // frame 2: hand-over
        "B update", "B render",                                   // frame 3: B's first update
    };
    EXPECT_EQ(events, expected);
}

TEST(FrameLoop, ASceneThatReturnsItselfIsNeverDeleted) {
    glTestContext();
    events.clear();
    demoStart(new Logged("C", 1000, nullptr));
    for (int i = 0; i < 50; ++i) display();
    EXPECT_EQ(std::count(events.begin(), events.end(), "C dtor"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "C render"), 50);
}

// The child of a death test must open its own GL context: the rasteriser's
// threads do not survive a plain fork.
TEST(FrameLoopDeathTest, NullEndsWithStatusZeroAndDrawsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    glTestContext();
    events.clear();
    demoStart(new Logged("D", 1, nullptr));
    EXPECT_EXIT(display(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("drawn")));
}

TEST(FrameLoopDeathTest, NoSceneAtAllEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    glTestContext();
    demoStart(nullptr);
    EXPECT_EXIT(display(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("drawn")));
}

TEST(FrameLoopDeathTest, EscapeQuitsAndOtherKeysDoNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    glTestContext();
    for (int key : {(int)'a', 56, 50, 52, 54, 13, 0, 255})
        keyboard((unsigned char)key, 0, 0);
    EXPECT_EXIT(keyboard(27, 0, 0), testing::ExitedWithCode(0), "");
}

// A clear colour set by update is the one that frame is cleared with.
TEST(FrameLoop, ClearColourSetDuringUpdateIsUsedTheSameFrame) {
    glTestContext();
    struct Paint : Effect {
        Effect* update() override {
            glClearColor(0, 1, 0, 0);
            return this;
        }
        void render() override {}
    };
    demoStart(new Paint);
    glClearColor(1, 0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    display();
    auto p = glTestPixel(3, 3);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
}

}  // namespace
