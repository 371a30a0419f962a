// Measures the frame loop itself with an empty frame (clear and present):
// in a window, the intervals between display calls and the CPU the pacing
// costs; offscreen, what an empty frame costs.
// usage: pacingprobe [--window|--offscreen] [-pal] FRAMES
#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform.h"

static std::vector<double> probeTimes;  // start of every display call, seconds
static int probeFrames;                 // frames to run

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
    probeTimes.push_back(probeNow());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    pglutSwapBuffers();
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pacingprobe [--window|--offscreen] [-pal] FRAMES\n");
        return 2;
    }
    probeFrames = std::atoi(argv[argc - 1]);
    std::vector<char*> args(argv, argv + argc - 1);
    static char lastFrame[32];
    std::snprintf(lastFrame, sizeof lastFrame, "--last-frame=%d", probeFrames);
    args.push_back(lastFrame);
    args.push_back(nullptr);
    int count = (int)args.size() - 1;
    if (const char* error = pglutInit(&count, args.data())) {
        std::fprintf(stderr, "pacingprobe: %s\n", error);
        return 2;
    }
    pglutDisplayFunc(probeDisplay);
    double cpu0 = probeCpu();
    pglutMainLoop();
    double end = probeNow();
    double cpu = probeCpu() - cpu0;
    double elapsed = end - probeTimes.front();
    double worst = 0, sum = 0;
    for (size_t i = 1; i < probeTimes.size(); ++i) {
        double interval = probeTimes[i] - probeTimes[i - 1];
        worst = std::max(worst, interval);
        sum += interval;
    }
    double mean = sum / (probeTimes.size() - 1);
    std::printf("frames %zu elapsed %.3f s rate %.3f/s mean-interval %.3f ms worst-interval %.3f ms cpu %.3f s "
                "(%.1f%% of one core) per-frame %.3f ms\n",
                probeTimes.size(), elapsed, (probeTimes.size() - 1) / (probeTimes.back() - probeTimes.front()),
                mean * 1e3, worst * 1e3, cpu, 100 * cpu / elapsed, 1e3 * elapsed / probeTimes.size());
    pglFinish();
    return 0;
}
