// --start reaches its frame exactly as a full run does: the same pictures,
// pixel for pixel, and the same trace, frame numbers included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "demorun.h"

namespace {

std::string shot(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", frame);
    return dir + name;
}

std::string describe(const TraceEvent& e) {
    char text[256];
    std::snprintf(text, sizeof text, "%d %s %s %s %d %d %d %d %d %d %.9g %.9g %.9g", e.frame, e.event.c_str(),
                  e.name.c_str(), e.text.c_str(), e.id, e.x, e.y, e.size, e.count, e.status, e.bx, e.by, e.bz);
    return text;
}

std::vector<std::string> describeAll(const std::vector<TraceEvent>& events) {
    std::vector<std::string> out;
    for (const TraceEvent& e : events) out.push_back(describe(e));
    return out;
}

// One start in the middle of every scene, fades included: each scene's
// constructor, its random draws and (for the greetings) the physics must
// have run exactly as in a full run for the pictures to match.
TEST(Start, SamePicturesAndTraceAsAFullRun) {
    int status = -1;
    std::vector<TraceEvent> timeline = demoTrace("--size=8x6", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(timeline.empty());
    ASSERT_EQ(timeline.back().event, "exit");
    int end = timeline.back().frame;  // the display call that found no scene; nothing is drawn in it
    EXPECT_EQ(end - 1, demoFrames) << "the length that progress reports assume";
    std::vector<int> starts;
    std::vector<int> sceneFrames;
    for (const TraceEvent& e : timeline)
        if (e.event == "scene") sceneFrames.push_back(e.frame);
    sceneFrames.push_back(end);
    for (size_t i = 0; i + 1 < sceneFrames.size(); ++i) {
        int middle = (sceneFrames[i] + sceneFrames[i + 1]) / 2;
        if (middle > 1 && middle + 3 < end && (starts.empty() || starts.back() < middle)) starts.push_back(middle);
    }
    ASSERT_GE(starts.size(), 3u);

    // The full run: each start and three frames on.
    std::string list;
    for (int frame : starts) list += std::to_string(frame) + "," + std::to_string(frame + 3) + ",";
    list.pop_back();
    std::string full = demoTempDir();
    DemoRun run = demoRun("--offscreen --size=160x120 --shots=s --at=" + list +
                              " --last-frame=" + std::to_string(starts.back() + 3),
                          full);
    ASSERT_EQ(run.status, 0) << run.err;

    for (int start : starts) {
        SCOPED_TRACE("--start=" + std::to_string(start));
        std::string dir = demoTempDir();
        std::string last = std::to_string(start + 3);
        run = demoRun("--offscreen --trace=- --size=160x120 --shots=s --at=1-" + last + " --start=" +
                          std::to_string(start) + " --last-frame=" + last,
                      dir);
        ASSERT_EQ(run.status, 0) << run.err;
        // Exactly the trace of a full run up to that frame.
        std::vector<TraceEvent> expected;
        for (const TraceEvent& e : timeline)
            if (e.frame <= start + 3 && e.event != "exit") expected.push_back(e);
        TraceEvent exit;
        exit.frame = start + 3;
        exit.event = "exit";
        exit.status = 0;
        expected.push_back(exit);
        EXPECT_EQ(describeAll(traceParseAll(run.out)), describeAll(expected));
        // Frames before the start are not drawn, so there are no stills of them.
        EXPECT_NE(access(shot(dir + "/s", start).c_str(), F_OK), -1);
        EXPECT_EQ(access(shot(dir + "/s", start - 1).c_str(), F_OK), -1);
        for (int frame : {start, start + 3}) {
            PngImage a, b;
            ASSERT_TRUE(pngRead(shot(full + "/s", frame), &a)) << frame;
            ASSERT_TRUE(pngRead(shot(dir + "/s", frame), &b)) << frame;
            EXPECT_TRUE(a.rgb == b.rgb) << "frame " << frame << " differs from the full run's";
        }
    }
}

// A start past the end of the demo shows nothing and says so; the last
// frame itself can be started at.
TEST(Start, PastTheEndIsAnError) {
    int end = demoFrames + 1;
    DemoRun run = demoRun("--offscreen --size=8x6 --start=" + std::to_string(end));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("past the end of the demo (its last frame is " + std::to_string(end - 1) + ")"),
              std::string::npos)
        << run.err;
    run = demoRun("--offscreen --size=8x6 --start=" + std::to_string(end - 1));
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
