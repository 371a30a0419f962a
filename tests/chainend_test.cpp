// The end of the chain through the real binary, offscreen with --trace:
// the greetings and the closing scene at their frames, every greeting's
// caption and box, and the exit with status 0 after the last frame.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "demorun.h"

namespace {

// Where box k (from 0) is dropped: ODE's generator from its start, ten
// draws discarded at start-up, then ten per box of which x, y, z are first.
std::vector<std::array<float, 3>> expectedDrops(int boxes) {
    unsigned long saved = dRandGetSeed();
    dRandSetSeed(0);
    for (int i = 0; i < 10; ++i) dRandReal();
    std::vector<std::array<float, 3>> drops;
    for (int k = 0; k < boxes; ++k) {
        double r[10];
        for (double& v : r) v = dRandReal();
        drops.push_back({(float)(r[0] * 1.4 - 0.7), (float)(r[1] * 2 + 5), (float)(r[2] * 1.4 - 0.7)});
    }
    dRandSetSeed(saved);
    return drops;
}

TEST(Chain, EndsAfterGreetingsAndClosingScene) {
    int status = -1;
    std::vector<TraceEvent> events = demoTrace("--size=64x48", &status);
    ASSERT_FALSE(events.empty()) << "no trace";
    EXPECT_EQ(status, 0);

    // Frames are calls of display; a scene is traced when it is constructed.
    std::map<std::string, int> sceneFrame;
    for (const TraceEvent& e : events) {
        if (e.event == "scene") sceneFrame[e.name] = e.frame;
    }
    struct Landmark { const char* what; int frame; int seen; };
    const Landmark landmarks[] = {
        {"GreetEffect constructed", 6636, sceneFrame.count("GreetEffect") ? sceneFrame["GreetEffect"] : -1},
        {"EndFadeEffect constructed", 8272, sceneFrame.count("EndFadeEffect") ? sceneFrame["EndFadeEffect"] : -1},
        {"exit", 9011, events.back().event == "exit" ? events.back().frame : -1},
    };
    for (const Landmark& l : landmarks) EXPECT_EQ(l.seen, l.frame) << l.what;
    EXPECT_EQ(events.back().status, 0);
    const int greet = landmarks[0].seen, closing = landmarks[1].seen;
    ASSERT_GT(greet, 0);
    EXPECT_EQ(closing - greet, 1636) << "the greetings last 1636 frames";
    EXPECT_EQ(events.back().frame - closing, 739) << "the closing scene returns none in its frame 739";

    // Everything from the greetings on, grouped by kind.
    std::vector<TraceEvent> writes, removes, boxes, clears;
    std::map<int, int> writtenAt;  // caption id -> frame
    for (const TraceEvent& e : events) {
        if (e.frame < greet) continue;
        if (e.event == "write") writes.push_back(e);
        if (e.event == "remove") removes.push_back(e);
        if (e.event == "box") boxes.push_back(e);
        if (e.event == "clear") clears.push_back(e);
    }
    ASSERT_EQ(writes.size(), 28u);
    ASSERT_EQ(boxes.size(), 28u);
    ASSERT_EQ(removes.size(), 28u) << "every caption goes before the closing scene";
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].frame, greet);
    EXPECT_EQ(clears[1].frame, closing);
    EXPECT_EQ(clears[1].count, 0);

    std::vector<std::array<float, 3>> drops = expectedDrops(28);
    std::map<std::string, int> seenText;
    for (int k = 1; k <= 28; ++k) {
        SCOPED_TRACE("greeting " + std::to_string(k));
        const TraceEvent& w = writes[k - 1];
        const int frame = greet + 181 + 46 * (k - 1);
        EXPECT_EQ(w.frame, frame);
        EXPECT_EQ(w.size, 6);
        // Rows: 1, 4, 7 ... middle, 2, 5, 8 ... bottom, 3, 6, 9 ... top.
        const int rowY[3] = {56, 216, 376};
        EXPECT_EQ(w.y, rowY[k % 3]);
        const int width = 48 * (int)w.text.size();
        EXPECT_GE(w.x, 0);
        EXPECT_LE(w.x, 629 - width);
        EXPECT_GE(w.text.size(), 3u);
        EXPECT_LE(w.text.size(), 12u);
        EXPECT_EQ(w.text.find_first_not_of("abcdefghijklmnopqrstuvwxyz01 .()"), std::string::npos) << w.text;
        EXPECT_EQ(seenText[w.text]++, 0) << "shown twice: " << w.text;
        // Taken down three greeting steps later.
        const TraceEvent& r = removes[k - 1];
        EXPECT_EQ(r.id, w.id);
        EXPECT_EQ(r.frame, frame + 3 * 46);
        // A box drops with every caption, where ODE's generator puts it.
        const TraceEvent& b = boxes[k - 1];
        EXPECT_EQ(b.frame, frame);
        EXPECT_EQ((float)b.bx, drops[k - 1][0]);
        EXPECT_EQ((float)b.by, drops[k - 1][1]);
        EXPECT_EQ((float)b.bz, drops[k - 1][2]);
    }
}

}  // namespace
