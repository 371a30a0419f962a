// The frame loop: the application's callbacks, the frames run unseen (those
// before --start, and late ones skipped to keep time), pacing on absolute
// deadlines, and what a frame's end hands to the backend.
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform.h"
#include "platform_internal.h"

static void (*loopReshape)(int, int);
static void (*loopDisplay)();
static void (*loopKeyboard)(unsigned char, int, int);

static int loopFrame;            // display calls so far
static int loopShown;            // frames presented
static int loopSkipped;          // frames run unseen because their moment had passed
static bool loopUnseen;          // the frame being run is drawn into nothing
static GLboolean loopScissor;    // the scene's scissor test, kept while frames run unseen
static GLint loopScissorBox[4];  // and its scissor box
static bool loopDone;            // the loop must end after this frame
static long long loopDeadline;   // monotonic ns at which the next frame is due, 0 before the first shown
static int loopRunLength;        // frames of a whole run, 0 when unknown
static PglutPresentStats loopStats;  // what presenting has cost so far
static long long loopLastPresent;    // monotonic ns when the last frame was presented, 0 before

// A window that falls behind catches up by this many unseen frames at most
// before it shows one, so that it still answers its keys and its close
// button while it catches up after a long stall.
static const int loopMaxCatchUp = 30;

void pglutReshapeFunc(void (*reshape)(int, int)) { loopReshape = reshape; }
void pglutDisplayFunc(void (*display)()) { loopDisplay = display; }
void pglutKeyboardFunc(void (*keyboard)(unsigned char, int, int)) { loopKeyboard = keyboard; }
void pglutPostRedisplay() {}

void pglutMainLoop() {
    // The projection is made for the picture, never for the window: the
    // first reshape comes from here, with the picture's size.
    if (loopReshape) loopReshape(pictureWidth(), pictureHeight());
    platformBackend().mainLoop();
}

void platformCallKeyboard(unsigned char key, int x, int y) {
    if (loopKeyboard) loopKeyboard(key, x, y);
}

long long platformFramePeriodNs() { return 1000000000LL / platformOptions().rate; }

long long platformNowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void loopSleepUntil(long long deadline) {
    timespec when = {(time_t)(deadline / 1000000000LL), (long)(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR && !pglutEndSignal()) {
    }
}

// Frames drawn into nothing still run in full: scenes leave GL state (a
// material, lighting) and random draws for the frames after them, which
// must find it as in a full run. An empty scissor box discards every
// fragment, so they cost little more than their scene's own arithmetic.
static void loopBeginUnseen() {
    loopUnseen = true;
    loopScissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, loopScissorBox);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
}

static void loopEndUnseen() {
    glScissor(loopScissorBox[0], loopScissorBox[1], loopScissorBox[2], loopScissorBox[3]);
    if (!loopScissor) glDisable(GL_SCISSOR_TEST);
    loopUnseen = false;
}

static void loopCallDisplay() {
    ++loopFrame;
    if (loopDisplay) loopDisplay();
}

// A frame that must be seen even when it is late: a still asked for, and
// the last frame asked for, which ends the run.
static bool loopMustShow(int frame) {
    const PlatformOptions& options = platformOptions();
    return stillWanted(frame) || frame == options.lastFrame;
}

// Every animation counts frames and the soundtrack runs on its own, so a
// frame is due at an absolute moment. A frame whose moment has passed
// altogether is run unseen, to keep the picture with the music; with
// --every-frame it is shown late instead and the lost time is dropped,
// which plays the demo in slow motion.
static void loopPace() {
    long long period = platformFramePeriodNs();
    long long now = platformNowNs();
    if (loopDeadline == 0) {
        loopDeadline = now;
    } else if (platformOptions().everyFrame) {
        if (now > loopDeadline + period) loopDeadline = now;
    } else if (now >= loopDeadline + period) {
        loopBeginUnseen();
        for (int budget = loopMaxCatchUp; budget > 0 && now >= loopDeadline + period &&
                                          !loopMustShow(loopFrame + 1) && !pglutEndSignal();
             --budget) {
            // Counted once it has run: the display call after the last
            // frame ends the demo and is no frame.
            loopCallDisplay();
            ++loopSkipped;
            loopDeadline += period;
            now = platformNowNs();
        }
        loopEndUnseen();
    }
    if (now < loopDeadline) loopSleepUntil(loopDeadline);
    loopDeadline += period;
}

bool platformRunFrame() {
    int start = platformOptions().startFrame;
    if (loopFrame + 1 < start) {
        loopBeginUnseen();
        while (loopFrame + 1 < start && !pglutEndSignal()) loopCallDisplay();
        loopEndUnseen();
    }
    if (platformBackend().paced) loopPace();
    if (!pglutEndSignal()) loopCallDisplay();
    return !loopDone && !pglutEndSignal();
}

void platformRunUnpaced() {
    while (platformRunFrame()) {
    }
}

void pglutSwapBuffers() {
    if (loopUnseen) return;
    if (stillWanted(loopFrame)) stillSave(loopFrame);
    long long before = platformNowNs();
    platformBackend().present();
    long long after = platformNowNs();
    double presentMs = (after - before) * 1e-6;
    loopStats.presentMs += presentMs;
    if (presentMs > loopStats.worstPresentMs) loopStats.worstPresentMs = presentMs;
    if (loopLastPresent && (after - loopLastPresent) * 1e-6 > loopStats.worstIntervalMs)
        loopStats.worstIntervalMs = (after - loopLastPresent) * 1e-6;
    loopLastPresent = after;
    ++loopShown;
    if (platformOptions().lastFrame && loopFrame >= platformOptions().lastFrame) loopDone = true;
}

int pglutFrame() { return loopFrame; }
int pglutFrameRate() { return platformOptions().rate; }
int pglutOffscreen() { return platformOptions().offscreen; }
int pglutShowing() { return loopFrame >= platformOptions().startFrame; }
int pglutSkipping() { return loopUnseen && pglutShowing(); }
int pglutStartFrame() { return platformOptions().startFrame; }
int pglutRecording() { return !platformOptions().recordPath.empty(); }
void pglutRunLength(int frames) { loopRunLength = frames; }

int platformExpectedFrames() {
    const PlatformOptions& options = platformOptions();
    int last = loopRunLength;
    if (options.lastFrame && (!last || options.lastFrame < last)) last = options.lastFrame;
    return last >= options.startFrame ? last - options.startFrame + 1 : 0;
}

PglutPresentStats pglutPresentStats() {
    PglutPresentStats stats = loopStats;
    stats.shown = loopShown;
    stats.skipped = loopSkipped;
    return stats;
}
