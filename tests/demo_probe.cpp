// The whole demo as it plays, with figures on how it was shown: started
// like the program itself, it prints at exit how many frames were shown
// and skipped, what presenting cost and the longest gap between two
// frames shown. The scenes' own timeline goes to the trace given.
// usage: demoprobe TRACE-FILE [demo options]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "demo.h"
#include "platform.h"
#include "trace.h"

static double probeStart;  // seconds, monotonic, when the loop began

static double probeNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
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
    if (const char* error = pglutInit(&argc, argv)) {
        std::fprintf(stderr, "demoprobe: %s\n", error);
        return 2;
    }
    std::string error;
    if (!traceOpen(tracePath, &error)) pglutFail(error.c_str());
    initDemo();
    pglutReshapeFunc(reshape);
    pglutDisplayFunc(display);
    pglutKeyboardFunc(keyboard);
    std::atexit(probeReport);
    probeStart = probeNow();
    pglutMainLoop();
    return demoFinish();
}
