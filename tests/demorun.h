// Running the real binary from a test: its status and output, its --trace
// log parsed into events, and the stills it writes.
#ifndef ZIMBO_DEMORUN_H
#define ZIMBO_DEMORUN_H

#include <ftw.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The directories demoTempDir made, removed with everything in them when
// the test program ends, however its tests went.
inline std::vector<std::string>& demoTempDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

inline void demoRemoveTempDirs() {
    // A directory a test made read-only is opened up first, so that its
    // contents can go too.
    auto open = [](const char* path, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D) chmod(path, (st->st_mode & 07777) | 0700);
        return 0;
    };
    auto remove = [](const char* path, const struct stat*, int, struct FTW*) {
        ::remove(path);
        return 0;
    };
    for (const std::string& dir : demoTempDirs()) {
        nftw(dir.c_str(), open, 16, FTW_PHYS);
        nftw(dir.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    demoTempDirs().clear();
}

// A fresh empty directory, so that no soundtrack is found unless a test
// puts one there.
inline std::string demoTempDir() {
    char dir[] = "/tmp/zimbotestXXXXXX";
    if (!mkdtemp(dir)) return "/tmp";
    if (demoTempDirs().empty()) std::atexit(demoRemoveTempDirs);
    demoTempDirs().push_back(dir);
    return dir;
}

struct DemoRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Runs the demo (or another build of it) with `args` (shell words) in `dir`.
inline DemoRun demoRun(const std::string& args, const std::string& dir = demoTempDir(),
                       const std::string& binary = ZIMBO_BINARY) {
    std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    std::string command = "cd '" + dir + "' && '" + binary + "' " + args + " >'" + outPath + "' 2>'" + errPath + "'";
    int raw = std::system(command.c_str());
    DemoRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream out(outPath), err(errPath);
    std::stringstream o, e;
    o << out.rdbuf();
    e << err.rdbuf();
    run.out = o.str();
    run.err = e.str();
    return run;
}

// One line of the --trace log; fields the event does not have keep their defaults.
struct TraceEvent {
    int frame = -1;
    std::string event, name, text;
    int id = 0, x = 0, y = 0, size = 0, count = -1, status = -1;
    double bx = 0, by = 0, bz = 0;
};

// The raw value of `key` in a line of flat JSON; strings are unescaped (the
// log's only escapes are \" and \\ and \u00XX for control bytes).
inline std::string traceField(const std::string& line, const std::string& key) {
    std::string tag = "\"" + key + "\":";
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string out;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\') ++i;
        out += line[i];
    }
    return out;
}

inline TraceEvent traceParse(const std::string& line) {
    TraceEvent e;
    auto number = [&](const char* key) { return std::atof(traceField(line, key).c_str()); };
    e.frame = (int)number("frame");
    e.event = traceField(line, "event");
    e.name = traceField(line, "name");
    e.text = traceField(line, "text");
    e.id = (int)number("id");
    e.x = (int)number("x");
    e.y = (int)number("y");
    e.size = (int)number("size");
    if (e.event == "clear") e.count = (int)number("count");
    if (e.event == "exit") e.status = (int)number("status");
    if (e.event == "box") {
        e.bx = number("x");
        e.by = number("y");
        e.bz = number("z");
    }
    return e;
}

inline std::vector<TraceEvent> traceParseAll(const std::string& log) {
    std::vector<TraceEvent> events;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) events.push_back(traceParse(line));
    return events;
}

// Runs the demo offscreen with the trace on standard output.
inline std::vector<TraceEvent> demoTrace(const std::string& args, int* status = nullptr) {
    DemoRun run = demoRun("--offscreen --trace=- " + args);
    if (status) *status = run.status;
    return traceParseAll(run.out);
}

// An 8-bit RGB PNG as the demo writes its stills; false if it is not one.
struct PngImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    const unsigned char* at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

inline bool pngRead(const std::string& path, PngImage* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    bool rgb = png.format == PNG_FORMAT_RGB;
    png.format = PNG_FORMAT_RGB;
    image->width = png.width;
    image->height = png.height;
    image->rgb.resize(PNG_IMAGE_SIZE(png));
    bool ok = png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr);
    return ok && rgb;
}

#endif
