// The frame loop's hand-over rules, run in-process on scenes of the test's
// own against a real offscreen context.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "demo.h"
#include "effect.h"
#include "gltest.h"
#include "platform_internal.h"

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

// Each way the demo itself ends draws nothing in that frame and asks the
// loop to stop, which it does after the frame, never from inside it. Run
// in a child so that the request does not outlive the case; the child must
// open its own GL context (the rasteriser's threads do not survive a plain
// fork).
void endsTheLoop() {
    std::fflush(nullptr);
    _exit(endRequested() ? 0 : 3);
}

TEST(FrameLoopDeathTest, NullEndsTheLoopAndDrawsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            glTestContext();
            demoStart(new Logged("D", 1, nullptr));
            display();
            endsTheLoop();
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("drawn")));
}

TEST(FrameLoopDeathTest, NoSceneAtAllEndsTheLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            glTestContext();
            demoStart(nullptr);
            display();
            endsTheLoop();
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("drawn")));
}

TEST(FrameLoopDeathTest, EscapeEndsTheLoopAndOtherKeysDoNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int key : {(int)'a', 56, 50, 52, 54, 13, 0, 255}) keyboard((unsigned char)key, 0, 0);
            if (endRequested()) _exit(4);
            keyboard(27, 0, 0);
            endsTheLoop();
        },
        testing::ExitedWithCode(0), "");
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
