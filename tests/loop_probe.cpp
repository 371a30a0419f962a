// The demo with --loop, as the program plays it, and what it holds in
// memory each time round: at the first frame of every time round it prints
// the resident set and the heap in use (malloc's count, all its arenas),
// and it ends in order after the number of times asked for.
// usage: loopprobe TIMES [demo options]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>  // the heap in use
#include <string>
#include <unistd.h>

#include "demo.h"
#include "platform.h"

static int probeTimes;     // times round the chain to run
static int probeLastLoop;  // the time round whose first frame was reported last

// Resident memory in kB, from the kernel's own count.
static long probeResidentKb() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static void probeDisplay() {
    display();
    // Measured at the same point of every time round: once its first frame
    // has been drawn, everything the previous time round made is gone.
    if (pglutLoop() == probeLastLoop) return;
    probeLastLoop = pglutLoop();
    if (probeLastLoop > probeTimes) {
        pglutLeaveMainLoop();
        return;
    }
    struct mallinfo2 heap = mallinfo2();
    std::printf("loop %d: resident %ld kB, heap in use %zu kB\n", probeLastLoop, probeResidentKb(),
                (heap.uordblks + heap.hblkhd) / 1024);
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc < 2 || (probeTimes = std::atoi(argv[1])) < 1) {
        std::fprintf(stderr, "usage: loopprobe TIMES [demo options]\n");
        return 2;
    }
#ifdef ZIMBO_SANITIZE
    // AddressSanitizer keeps freed memory back to catch its use: the
    // resident set grows whatever the demo gives back. LeakSanitizer looks
    // for what it does not give back instead.
    std::printf("sanitized: no figures\n");
    return 0;
#endif
    argv[1] = argv[0];
    ++argv;
    --argc;
    if (const char* error = pglutInit(&argc, argv)) {
        std::fprintf(stderr, "loopprobe: %s\n", error);
        return 2;
    }
    if (!pglutLooping()) {
        std::fprintf(stderr, "loopprobe: needs --loop\n");
        return 2;
    }
    demoSetMusic("none");
    initDemo();
    pglutReshapeFunc(reshape);
    pglutDisplayFunc(probeDisplay);
    pglutKeyboardFunc(keyboard);
    pglutMainLoop();
    return demoFinish();
}
