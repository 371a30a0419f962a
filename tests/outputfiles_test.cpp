// Where outputs may go, end to end through the binary: never onto an input
// or another output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "demorun.h"

namespace {

// Runs a shell command in `dir`; its output, or "" when it fails.
std::string shell(const std::string& dir, const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(("cd '" + dir + "' && " + (command.empty() ? ":" : command)).c_str(), "r")) {
        char buffer[4096];
        for (size_t length; (length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, length);
        pclose(pipe);
    }
    return out;
}

// Everything in a directory but the run's own standard output and error:
// names, types, link targets, sizes, inodes and times of change.
std::string snapshot(const std::string& dir) {
    return shell(dir, "find . -mindepth 1 -path ./.stdout -prune -o -path ./.stderr -prune -o -printf '%p %y %l %s %i %C@\\n' | sort");
}

// Every output (the video, the trace, the stills) against every input (the
// soundtrack named, or "music" when that is the one played) and the other
// outputs: one file, however it is named, is a bad command line that names
// both and touches nothing; files that only look alike are no clash.
TEST(OutputFiles, NeverOntoAnInputOrAnotherOutput) {
    struct {
        const char* setup;  // shell commands that make the files
        const char* args;
        const char* said;   // the message, empty for a run that goes ahead
    } cases[] = {
        {"echo x >song.mkv", "--music=song.mkv --record=song.mkv",
         "--record=song.mkv is the same file as --music=song.mkv; give --record another name"},
        {"echo x >song.mp3", "--music=song.mp3 --trace=song.mp3",
         "--trace=song.mp3 is the same file as --music=song.mp3; give --trace another name"},
        {"", "--record=a.mp4 --trace=a.mp4", "--trace=a.mp4 is the same file as --record=a.mp4"},
        {"", "--record=a.mp4 --trace=./a.mp4", "--trace=./a.mp4 is the same file as --record=a.mp4"},
        {"echo x >a.mp4", "--record=./a.mp4 --trace=a.mp4", "--trace=a.mp4 is the same file as --record=./a.mp4"},
        {"echo x >song.mp3 && ln song.mp3 hard.json", "--music=song.mp3 --trace=hard.json",
         "--trace=hard.json is the same file as --music=song.mp3"},
        {"echo x >song.mp3 && ln -s song.mp3 soft.json", "--music=song.mp3 --trace=soft.json",
         "--trace=soft.json is the same file as --music=song.mp3"},
        {"mkdir d && echo x >song.mp3 && ln -s ../song.mp3 d/song.mp4", "--music=song.mp3 --record=d/song.mp4",
         "--record=d/song.mp4 is the same file as --music=song.mp3"},
        {"ln -s later.json dangling.mp4", "--record=dangling.mp4 --trace=later.json",
         "--trace=later.json is the same file as --record=dangling.mp4"},
        {"mkdir d && echo x >music", "--trace=d/../music",
         "--trace=d/../music is the same file as the soundtrack music in the working directory"},
        {"", "--shots=s --at=5 --trace=s/000005.png",
         "the still s/000005.png of --shots=s is the same file as --trace=s/000005.png; give --shots another directory"},
        {"echo x >song.mp3 && mkdir s && ln -s ../song.mp3 s/000005.png", "--music=song.mp3 --shots=s --at=1-9",
         "the still s/000005.png of --shots=s is the same file as --music=song.mp3"},
        {"mkdir s && echo x >s/000003.png && ln s/000003.png song.mp3", "--music=song.mp3 --shots=./s/ --at=3",
         "the still ./s//000003.png of --shots=./s/ is the same file as --music=song.mp3"},
        // Alike but apart: standard output, a soundtrack not played, another
        // directory, a frame that is no still of this run.
        {"echo x >-", "--music=- --trace=- --shots=. --at=1", ""},
        {"echo x >music", "--music=none --trace=music", ""},
        {"echo x >music && echo x >song.mp3", "--music=song.mp3 --trace=music", ""},
        {"mkdir d && echo x >song.mp3", "--music=song.mp3 --trace=d/song.mp3", ""},
        {"", "--shots=s --at=1 --trace=s/000002.png", ""},
        {"", "--shots=s --at=1-3 --start=2 --trace=s/000001.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string dir = demoTempDir();
        shell(dir, c.setup);
        std::string before = snapshot(dir);
        DemoRun run = demoRun(std::string("--offscreen --size=8x6 --last-frame=9 ") + c.args, dir);
        if (!*c.said) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("zimbokvarri: " + std::string(c.said), 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// The hidden files of a run that was killed outright are removed by the
// next run that writes in their directory; nothing else is: not those of
// a live process, not other users', not what only looks like one of ours.
TEST(OutputFiles, AKilledRunsHiddenFilesGoWithTheNextRun) {
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    std::string gone = ".zk-" + std::to_string(dead) + "-";
    std::string alive = ".zk-" + std::to_string(getpid()) + "-";
    struct {
        std::string name;
        const char* make;  // the shell command that makes it, with $1 its name
        bool removed;
    } cases[] = {
        {gone + "1.mp4", "echo video >\"$1\"", true},
        {gone + "2.nut", "echo pictures >\"$1\"", true},
        {gone + "3", "echo x >\"$1\"", true},
        {gone + "4.json", "mkdir \"$1\"", false},
        {gone + "5.png", "ln -s elsewhere \"$1\"", false},
        {gone + "6.json", "echo x >\"$1\" && chown nobody \"$1\"", getuid() != 0},
        {alive + "1.png", "echo x >\"$1\"", false},
        {".zk-1-1.json", "echo x >\"$1\"", false},
        {".zk-notes", "echo x >\"$1\"", false},
        {".zk-" + std::to_string(dead) + ".json", "echo x >\"$1\"", false},
        {gone + "7x", "echo x >\"$1\"", false},
    };
    std::string dir = demoTempDir();
    for (const auto& c : cases) shell(dir, "set -- '" + c.name + "' && " + c.make);
    DemoRun run = demoRun("--offscreen --size=8x6 --last-frame=1 --trace=t.json", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& c : cases) {
        struct stat st;
        EXPECT_EQ(lstat((dir + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
    }
    // A run that writes elsewhere leaves them be.
    std::string other = demoTempDir();
    shell(other, "echo x >'" + gone + "1.mp4' && mkdir d");
    run = demoRun("--offscreen --size=8x6 --last-frame=1 --trace=d/t.json", other);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shell(other, "ls -A"), ".stderr\n.stdout\n" + gone + "1.mp4\nd\n");
}

}  // namespace
