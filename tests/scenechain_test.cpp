// The scene chain from the intro to the fade towards the greetings, run
// through the real binary offscreen: every hand-over and every caption must
// come at its frame, where its scene's timeline puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demorun.h"

namespace {

// What the timeline fixes of one event of the log.
std::string describe(const TraceEvent& e) {
    // Only the fields that matter for each event kind go into the string, so fields an event kind
    // leaves unset never cause a mismatch.
    std::string d = std::to_string(e.frame) + " " + e.event;
    if (e.event == "scene") d += " " + e.name;
    if (e.event == "write")
        d += " '" + e.text + "' at " + std::to_string(e.x) + "," + std::to_string(e.y) + " size " +
             std::to_string(e.size);
    // A clear's count is the number of captions written since the previous clear, e.g. 2 at vuuk +
    // 835 after the captions at 403 and 604.
    if (e.event == "clear") d += " of " + std::to_string(e.count);
    if (e.event == "exit") d += " " + std::to_string(e.status);
    return d;
}

TEST(SceneChain, HandOversAndCaptionsAtTheirFrames) {
    // Frames at which each scene is constructed (frame 0 is start-up); the
    // captions below are placed by their scene's own clock from there.
    const int vuuk = 0, boxScr = 2020, gear = 2494, fadeToPipe = 3894, pipe = 4035, fadeToTrail = 4754,
              trail = 4895, fadeToGreet = 6495;
    const std::string nain = "n\xc3\xa4" "in tehd\xc3\xa4\xc3\xa4" "n";  // UTF-8 in the log
    // Each helper fills exactly the fields that describe reads for its event kind.
    auto scene = [](int frame, const char* name) {
        TraceEvent e;
        e.frame = frame;
        e.event = "scene";
        e.name = name;
        return e;
    };
    auto write = [](int frame, const std::string& text, int x, int y, int size) {
        TraceEvent e;
        e.frame = frame;
        e.event = "write";
        e.text = text;
        e.x = x;
        e.y = y;
        e.size = size;
        return e;
    };
    auto clear = [](int frame, int count) {
        TraceEvent e;
        e.frame = frame;
        e.event = "clear";
        e.count = count;
        return e;
    };
    // The run is cut at --last-frame = fadeToGreet + 1, so the log ends with a clean exit on that
    // frame, one frame after the last fade is built.
    TraceEvent exit;
    exit.frame = fadeToGreet + 1;
    exit.event = "exit";
    exit.status = 0;
    // Order matters, even within a frame: every scene's construction is preceded by a clear of 0
    // at the same frame, and start-up logs two such clears before the first scene.
    const std::vector<TraceEvent> expected = {
        clear(vuuk, 0),  // the text view starting up
        clear(vuuk, 0),
        scene(vuuk, "VuukEffect"),
        clear(vuuk + 403, 0),
        write(vuuk + 403, "vuuk esittelee", 96, 100, 4),
        write(vuuk + 604, "vuuk presents", 308, 436, 3),
        clear(vuuk + 835, 2),
        write(vuuk + 1137, nain, 128, 100, 4),
        write(vuuk + 1228, "zimbokvarri", 144, 132, 4),
        write(vuuk + 1479, "glimby vort", 356, 412, 3),
        write(vuuk + 1570, "for dummies", 356, 436, 3),
        clear(vuuk + 1871, 4),
        clear(boxScr, 0),
        scene(boxScr, "BoxScrEffect"),
        write(boxScr + 152, "aaltokuviot on in", 20, 20, 4),
        write(boxScr + 182, "waves are hot", 308, 436, 3),
        clear(boxScr + 342, 2),
        clear(gear, 0),
        scene(gear, "GearEffect"),
        write(gear + 300, "rattaat on", 20, 20, 4),
        write(gear + 300, "muodokkaita", 20, 52, 4),
        write(gear + 500, "gears are formy", 260, 436, 3),
        clear(gear + 1201, 3),
        clear(fadeToPipe, 0),
        scene(fadeToPipe, "FadeEffect"),
        clear(pipe, 0),
        scene(pipe, "PipeEffect"),
        write(pipe + 151, "code", 336, 168, 4),
        write(pipe + 151, "music", 180, 268, 4),
        write(pipe + 241, "pelmork", 316, 200, 3),
        write(pipe + 241, "zobb", 212, 300, 3),
        write(pipe + 371, "eye", 504, 40, 4),
        write(pipe + 371, "title", 40, 384, 4),
        write(pipe + 461, "ki voss", 432, 72, 3),
        write(pipe + 461, "tumpo", 40, 416, 3),
        clear(pipe + 611, 8),
        clear(fadeToTrail, 0),
        scene(fadeToTrail, "FadeEffect"),
        clear(trail, 0),
        scene(trail, "TrailEffect"),
        clear(fadeToGreet, 0),
        scene(fadeToGreet, "FadeEffect"),
        exit,
    };

    int status = -1;
    std::vector<TraceEvent> events =
        demoTrace("--size=64x48 --last-frame=" + std::to_string(fadeToGreet + 1), &status);
    EXPECT_EQ(status, 0);
    // Comparing only the shared prefix lets each diverging event be reported by its index, without
    // running past the end of the shorter list.
    size_t n = std::min(events.size(), expected.size());
    // Both sides go through describe, so a failure prints the two events as readable lines rather
    // than raw structs.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(describe(events[i]), describe(expected[i])) << "event " << i;
    EXPECT_EQ(events.size(), expected.size());
    // The leftovers beyond the shared prefix are listed one by one, so a missing or extra event at
    // the end is named, not just counted.
    for (size_t i = n; i < events.size(); ++i) ADD_FAILURE() << "unexpected: " << describe(events[i]);
    for (size_t i = n; i < expected.size(); ++i) ADD_FAILURE() << "missing: " << describe(expected[i]);
}

}  // namespace
