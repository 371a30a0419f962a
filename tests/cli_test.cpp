// The command line and the test/still options, end to end through the binary.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include "demorun.h"
#include "gltest.h"
#include "trace.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What a directory holds, sorted.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandLine, HelpListsTheOptions) {
    DemoRun run = demoRun("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--window", "--offscreen", "--size", "--last-frame", "--shots", "--at", "--trace", "-pal", "--record", "--start", "--version", "--music"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// A bad command line names the culprit in one line that points to --help,
// ends with status 2 and starts nothing: not even the trace file, a hidden
// one or the stills' directory is created.
TEST(CommandLine, BadArgumentsAreRefusedBeforeAnythingStarts) {
    const char* cases[] = {
        "--bogus", "stray", "--size=640", "--size=0x480", "--size=640x-1", "--size=axb", "--size=99999x2",
        "--last-frame=0", "--last-frame=ten", "--last-frame=", "--at=5-3", "--at=1,,2", "--at=x",
        "--shots=d", "--at=1", "--trace=", "--window --offscreen",
        "--start=0", "--start=x", "--record=", "--window --record=v.mp4", "--start=5 --last-frame=4",
        "--music=", "--music=no-such.mp3",
    };
    for (const char* arg : cases) {
        std::string dir = demoTempDir();
        DemoRun run = demoRun(std::string("--offscreen --trace=t.json ") + arg, dir);
        EXPECT_EQ(run.status, 2) << arg;
        std::string word = std::string(arg).substr(0, std::string(arg).find_first_of("= "));
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << arg << ": " << run.err;
        EXPECT_EQ(run.err.rfind("zimbokvarri: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(word), std::string::npos) << arg << ": " << run.err;
        EXPECT_NE(run.err.find("(try --help)\n"), std::string::npos) << arg << ": " << run.err;
        EXPECT_EQ(entries(dir), (std::vector<std::string>{".stderr", ".stdout"})) << arg;
    }
}

// Every option that takes a value, given it after a space: the message
// says how to write it instead of calling the option unknown.
TEST(CommandLine, AValueAfterASpaceAsksForTheEqualsSign) {
    const char* cases[][2] = {
        {"--size 640x480", "--size=WxH"},        {"--last-frame 5", "--last-frame=N"}, {"--start 5", "--start=N"},
        {"--record v.mp4", "--record=FILE"},     {"--shots s --at=1", "--shots=DIR"},  {"--shots=s --at 1", "--at=LIST"},
        {"--music song.mp3", "--music=FILE"},    {"--trace t.json", "--trace=FILE"},
    };
    for (const auto& c : cases) {
        std::string dir = demoTempDir();
        DemoRun run = demoRun(std::string("--offscreen --last-frame=1 ") + c[0], dir);
        EXPECT_EQ(run.status, 2) << c[0];
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c[0] << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(": use ") + c[1] + " (try --help)"), std::string::npos) << run.err;
        EXPECT_EQ(entries(dir), (std::vector<std::string>{".stderr", ".stdout"})) << c[0];
    }
}

// Runs the binary in a fresh directory after `prefix` (shell words), with
// standard error to a file; its status, and what it said.
int runLimited(const std::string& dir, const std::string& prefix, const std::string& args, std::string* err) {
    std::string command = "cd '" + dir + "' && " + prefix + "'" + ZIMBO_BINARY + "' " + args + " 2>err";
    int raw = std::system(command.c_str());
    std::ifstream file(dir + "/err");
    err->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A refusal of --size: status 2, one line that begins with the option and
// says `said`, and nothing written.
void expectSizeRefused(const std::string& args, const std::string& prefix, const std::string& said) {
    std::string dir = demoTempDir(), err;
    EXPECT_EQ(runLimited(dir, prefix, "--last-frame=1 " + args, &err), 2) << args << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.rfind("zimbokvarri: " + args.substr(args.find("--size=")) + " ", 0), 0u) << err;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(entries(dir), std::vector<std::string>{"err"}) << args;
}

// The largest side the OpenGL in use draws a picture or a window at.
int largestSide(GLint* renderbuffer, GLint viewport[2]) {
    glTestContext();
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min({*renderbuffer, viewport[0], viewport[1]});
}

// --size up to what the OpenGL in use draws, for the picture and for the
// video around it; the refusal names the limit.
TEST(CommandLine, SizeWithinWhatOpenGLDraws) {
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    int largest = largestSide(&renderbuffer, viewport);
    if (largest + 4 > 32768) GTEST_SKIP() << "this OpenGL draws every size the command line takes";
    std::string limit = "is larger than this OpenGL draws: at most " + std::to_string(std::min(renderbuffer, viewport[0])) +
                        "x" + std::to_string(std::min(renderbuffer, viewport[1]));
    std::string wide = std::to_string(largest + 4);
    expectSizeRefused("--offscreen --size=" + wide + "x" + std::to_string((largest + 4) * 3 / 4), "", limit);
    expectSizeRefused("--record=v.mp4 --size=" + wide + "x100", "", limit);
}

// --size within the memory there is: here, the address space that ulimit
// leaves, as much as the picture alone would take on top of what the
// program has before it makes it.
TEST(CommandLine, SizeWithinTheMemory) {
#ifdef ZIMBO_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory takes more address space than any limit that tests this";
#endif
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    int pictureWidth = largestSide(&renderbuffer, viewport) / 4 * 4, pictureHeight = pictureWidth / 4 * 3;
    long long pictureBytes = (long long)pictureWidth * pictureHeight * 8;  // colour and depth
    std::string limit = "ulimit -v " + std::to_string(pictureBytes / 1024) + " && ";
    expectSizeRefused("--offscreen --size=" + std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight), limit,
                      "of memory for its pictures, more than the ");
    std::string err;
    EXPECT_EQ(runLimited(demoTempDir(), limit, "--offscreen --size=640x480 --last-frame=1", &err), 0) << err;
}

// The smallest values that are valid run: a single frame, started at,
// the smallest picture, frame 0 among the stills asked for.
TEST(CommandLine, EdgeValuesAreAccepted) {
    for (const char* arg : {"--start=3 --last-frame=3", "--size=4x3 --last-frame=1", "--last-frame=1 --shots=s --at=0,1-1"}) {
        DemoRun run = demoRun(std::string("--offscreen --size=8x6 ") + arg, demoTempDir());
        EXPECT_EQ(run.status, 0) << arg << ": " << run.err;
    }
}

TEST(Trace, FramesCountDisplayCallsAndTheRunEndsAtTheLastFrame) {
    int status = -1;
    std::vector<TraceEvent> events = demoTrace("--size=32x24 --last-frame=7", &status);
    EXPECT_EQ(status, 0);
    ASSERT_GE(events.size(), 2u);
    auto first = std::find_if(events.begin(), events.end(), [](const TraceEvent& e) { return e.event == "scene"; });
    ASSERT_NE(first, events.end());
    EXPECT_EQ(first->frame, 0);
    EXPECT_EQ(first->name, "VuukEffect");
    for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].frame, events[i].frame);
    EXPECT_EQ(events.back().event, "exit");
    EXPECT_EQ(events.back().frame, 7);
    EXPECT_EQ(events.back().status, 0);
}

// Through a FIFO a viewer reads each event as it happens: nothing waits in
// a buffer.
TEST(Trace, TextIsUtf8JsonAndEventsAreFlushedAsTheyHappen) {
    std::string path = demoTempDir() + "/trace.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    ASSERT_TRUE(traceOpen(path.c_str(), &error)) << error;
    auto readNow = [&] {
        char buffer[4096];
        ssize_t length = read(reader, buffer, sizeof buffer);
        return std::string(buffer, length > 0 ? length : 0);
    };
    traceSetFrame(12);
    traceWrite(3, "n\xe4in \"q\" \\ \xf6\x01", -4, 5, 6);
    EXPECT_EQ(readNow(), "{\"frame\":12,\"event\":\"write\",\"id\":3,\"text\":\"n\xc3\xa4in \\\"q\\\" \\\\ \xc3\xb6\\u0001\","
                         "\"x\":-4,\"y\":5,\"size\":6}\n");
    traceBox(0.25f, -1.5f, 3);
    EXPECT_EQ(readNow(), "{\"frame\":12,\"event\":\"box\",\"x\":0.25,\"y\":-1.5,\"z\":3}\n");
    traceExit(0);
    EXPECT_EQ(readNow(), "{\"frame\":12,\"event\":\"exit\",\"status\":0}\n");
    close(reader);
}

// A log to a file is complete or absent: under its name only from the exit
// event on, replacing the old one with that one's permissions.
TEST(Trace, AFileTakesItsNameOnlyWhenComplete) {
    std::string dir = demoTempDir(), path = dir + "/trace.json";
    {
        std::ofstream old(path);
        old << "old\n";
    }
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(traceOpen(path.c_str(), &error)) << error;
    traceSetFrame(1);
    traceScene("SomeEffect");
    std::ifstream before(path);
    std::string line;
    std::getline(before, line);
    EXPECT_EQ(line, "old");
    EXPECT_EQ(entries(dir).size(), 2u);  // the old log and the hidden new one
    traceExit(0);
    std::ifstream after(path);
    std::stringstream text;
    text << after.rdbuf();
    EXPECT_EQ(text.str(), "{\"frame\":1,\"event\":\"scene\",\"name\":\"SomeEffect\"}\n"
                          "{\"frame\":1,\"event\":\"exit\",\"status\":0}\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"trace.json"});
}

// Stills are written for exactly the listed frames, at the rendering size.
TEST(Shots, ListedFramesOnlyAtTheRenderingSize) {
    std::string dir = demoTempDir();
    DemoRun run = demoRun("--offscreen --size=40x30 --last-frame=6 --shots=shots --at=2,4-5,9", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int frame = 0; frame <= 9; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/shots/%06d.png", frame);
        bool wanted = frame == 2 || frame == 4 || frame == 5;
        ASSERT_EQ(exists(dir + name), wanted) << frame;
        if (!wanted) continue;
        PngImage png;
        ASSERT_TRUE(pngRead(dir + name, &png)) << frame;
        EXPECT_EQ(png.width, 40);
        EXPECT_EQ(png.height, 30);
        // The intro opens on its clear colour alone, (0.01, 0.01, 0.08).
        EXPECT_EQ(png.at(20, 15)[0], 3);
        EXPECT_EQ(png.at(20, 15)[1], 3);
        EXPECT_EQ(png.at(20, 15)[2], 20);
    }
}

// --at against the frames the run shows (from --start, up to --last-frame
// or the end of the demo, never frame 0): none of them shown is a bad
// command line; some of them is a run with one line naming the others.
TEST(Shots, FramesTheRunDoesNotShow) {
    struct {
        const char* args;
        int status;
        const char* said;  // what the one line on stderr says, empty for nothing
        std::vector<std::string> stills;
    } cases[] = {
        {"--at=0", 2, "--at lists no frame that this run shows (it shows frames 1 to 9010)", {}},
        {"--at=9011", 2, "--at lists no frame that this run shows (it shows frames 1 to 9010)", {}},
        {"--at=5 --start=10", 2, "(it shows frames 10 to 9010)", {}},
        {"--at=6-9 --last-frame=5", 2, "(it shows frames 1 to 5)", {}},
        {"--at=0,2 --last-frame=2", 0, "--at: no still of frame 0, which this run does not show (it shows frames 1 to 2)",
         {"000002.png"}},
        {"--at=1-3,7,9-12 --start=3 --last-frame=9", 0, "no still of frames 1-2, 10-12, which", {"000003.png", "000007.png", "000009.png"}},
        {"--at=2-3 --last-frame=3", 0, "", {"000002.png", "000003.png"}},
    };
    for (const auto& c : cases) {
        std::string dir = demoTempDir();
        DemoRun run = demoRun(std::string("--offscreen --size=8x6 --shots=s ") + c.args, dir);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        if (*c.said) {
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.args << ": " << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << c.args << ": " << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.args;
        }
        EXPECT_EQ(entries(dir + "/s"), c.stills) << c.args;
        if (c.status) {
            EXPECT_FALSE(exists(dir + "/s")) << c.args;
        }
    }
}

// The first caption sits near the top of the screen (y 100 to 132 of 480), so
// the bright rows of the still must be there: the file is top row first.
TEST(Shots, TopRowComesFirst) {
    std::string dir = demoTempDir();
    DemoRun run = demoRun("--offscreen --last-frame=403 --shots=s --at=403", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    PngImage png;
    ASSERT_TRUE(pngRead(dir + "/s/000403.png", &png));
    int firstBright = -1, lastBright = -1;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (png.at(x, y)[1] > 60) {
                if (firstBright < 0) firstBright = y;
                lastBright = y;
            }
    EXPECT_GE(firstBright, 90);
    EXPECT_LE(lastBright, 145);
}

}  // namespace
