// The scene chain from the intro to the fade towards the greetings, run
// through the real binary offscreen: every hand-over and every caption must
// come at its frame, where its scene's timeline puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One event of the --trace log, reduced to what the timeline fixes.
struct TraceEvent {
    int frame;
    std::string event;  // scene, write, clear or exit
    std::string text;   // scene name or caption (UTF-8 in the log)
    int x, y, size;     // caption position and size
    int count;          // captions removed by a clear
};

std::string traceField(const std::string& line, const std::string& key) {
    std::string marker = "\"" + key + "\":";
    size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    if (line[at] == '"') {
        size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

int traceNumber(const std::string& line, const std::string& key) {
    std::string value = traceField(line, key);
    return value.empty() ? 0 : std::atoi(value.c_str());
}

// Runs the demo in an empty directory, so that no soundtrack is found.
std::vector<TraceEvent> runChain(int lastFrame) {
    char dir[] = "/tmp/zimbochainXXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string command = std::string("cd ") + dir + " && " + ZIMBO_BINARY +
                          " --offscreen --size=64x48 --trace=- --last-frame=" + std::to_string(lastFrame);
    std::vector<TraceEvent> events;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return events;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        TraceEvent e{traceNumber(line, "frame"), traceField(line, "event"), "", 0, 0, 0, 0};
        if (e.event == "scene") e.text = traceField(line, "name");
        if (e.event == "write") {
            e.text = traceField(line, "text");
            e.x = traceNumber(line, "x");
            e.y = traceNumber(line, "y");
            e.size = traceNumber(line, "size");
        }
        if (e.event == "clear") e.count = traceNumber(line, "count");
        if (e.event == "exit") e.count = traceNumber(line, "status");
        events.push_back(e);
    }
    EXPECT_EQ(pclose(pipe), 0);
    rmdir(dir);
    return events;
}

std::string describe(const TraceEvent& e) {
    return std::to_string(e.frame) + " " + e.event + " '" + e.text + "' " + std::to_string(e.x) + "," +
           std::to_string(e.y) + " size " + std::to_string(e.size) + " count " + std::to_string(e.count);
}

TEST(SceneChain, HandOversAndCaptionsAtTheirFrames) {
    // Frames at which each scene is constructed (frame 0 is start-up); the
    // captions below are placed by their scene's own clock from there.
    const int vuuk = 0, boxScr = 2020, gear = 2494, fadeToPipe = 3894, pipe = 4035, fadeToTrail = 4754,
              trail = 4895, fadeToGreet = 6495;
    const std::string nain = "n\xc3\xa4" "in tehd\xc3\xa4\xc3\xa4" "n";  // UTF-8 in the log
    auto scene = [](int frame, const char* name) { return TraceEvent{frame, "scene", name, 0, 0, 0, 0}; };
    auto write = [](int frame, const std::string& text, int x, int y, int size) {
        return TraceEvent{frame, "write", text, x, y, size, 0};
    };
    auto clear = [](int frame, int count) { return TraceEvent{frame, "clear", "", 0, 0, 0, count}; };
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
        {fadeToGreet + 1, "exit", "", 0, 0, 0, 0},
    };

    std::vector<TraceEvent> events = runChain(fadeToGreet + 1);
    size_t n = std::min(events.size(), expected.size());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(describe(events[i]), describe(expected[i])) << "event " << i;
    EXPECT_EQ(events.size(), expected.size());
    for (size_t i = n; i < events.size(); ++i) ADD_FAILURE() << "unexpected: " << describe(events[i]);
    for (size_t i = n; i < expected.size(); ++i) ADD_FAILURE() << "missing: " << describe(expected[i]);
}

}  // namespace
