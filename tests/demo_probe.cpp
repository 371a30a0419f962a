// The whole demo as it plays, with figures on how it was shown: started
// like the program itself, it prints at exit how many frames were shown
// and skipped, what presenting cost, the longest gap between two frames
// shown, and the wall and CPU time (the rasteriser's threads included)
// from the first frame shown (--start) to the end. The scenes' own
// timeline goes to the trace given.
// usage: demoprobe TRACE-FILE [--music=...] [demo options]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "demo.h"
#include "platform.h"
#include "trace.h"

static double probeStart;       // seconds, monotonic, when the loop began
static double probeFirstShown;  // seconds, monotonic, when the first frame shown began; 0 before
static double probeFirstCpu;    // CPU seconds used by then
static int probeFirstFrame;     // its number
static std::vector<double> probeShownAt;  // seconds, monotonic, when each frame shown began

static double probeNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

static double probeCpu() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

static void probeDisplay() {
    if (!probeFirstShown && pglutShowing()) {
        probeFirstShown = probeNow();
        probeFirstCpu = probeCpu();
        probeFirstFrame = pglutFrame();
    }
    if (pglutShowing()) probeShownAt.push_back(probeNow());
    display();
}

static void probeReport() {
    PglutPresentStats stats = pglutPresentStats();
    int frames = stats.shown + stats.skipped;
    std::fprintf(stderr,
                 "probe: wall %.2f s for %d frames (%.2f s at the frame rate); shown %d (%.1f%%), skipped %d; "
                 "presenting mean %.2f ms, worst %.2f ms; worst interval between frames shown %.1f ms\n",
                 probeNow() - probeStart, frames, (double)frames / pglutFrameRate(), stats.shown,
                 frames ? 100.0 * stats.shown / frames : 0.0, stats.skipped,
                 stats.shown ? stats.presentMs / stats.shown : 0.0, stats.worstPresentMs, stats.worstIntervalMs);
    std::vector<double> gaps;
    for (size_t i = 1; i < probeShownAt.size(); ++i) gaps.push_back(1e3 * (probeShownAt[i] - probeShownAt[i - 1]));
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty())
        std::fprintf(stderr, "probe: time between frames shown: median %.1f ms, 99th percentile %.1f ms\n",
                     gaps[gaps.size() / 2], gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)]);
    int seen = pglutFrame() - probeFirstFrame + 1;
    if (probeFirstShown && seen > 0)
        std::fprintf(stderr,
                     "probe: from frame %d on: wall %.2f s, cpu %.2f s for %d frames (%.2f ms and %.2f ms a frame)\n",
                     probeFirstFrame, probeNow() - probeFirstShown, probeCpu() - probeFirstCpu, seen,
                     1e3 * (probeNow() - probeFirstShown) / seen, 1e3 * (probeCpu() - probeFirstCpu) / seen);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: demoprobe TRACE-FILE [demo options]\n");
        return 2;
    }
    const char* tracePath = argv[1];
    argv[1] = argv[0];
    ++argv;
    --argc;
    // The soundtrack is the program's own option, not the platform's.
    const char* music = nullptr;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--music=", 8) == 0) music = argv[i] + 8;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (const char* error = pglutInit(&argc, argv)) {
        std::fprintf(stderr, "demoprobe: %s\n", error);
        return 2;
    }
    if (const char* error = demoSetMusic(music)) {
        std::fprintf(stderr, "demoprobe: %s\n", error);
        return 2;
    }
    std::string error;
    if (!traceOpen(tracePath, &error)) pglutFail(error.c_str());
    initDemo();
    pglutReshapeFunc(reshape);
    pglutDisplayFunc(probeDisplay);
    pglutKeyboardFunc(keyboard);
    std::atexit(probeReport);
    probeStart = probeNow();
    pglutMainLoop();
    return demoFinish();
}
