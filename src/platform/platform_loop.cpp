// The frame step: the application's callbacks, the frames run unseen (those
// before --start, and late ones skipped to keep time), deadlines for the
// host that paces, and what a frame's end hands to the backend. It never
// waits and never ends the process: the host owns the clock and the way out.
#include <climits>
#include <ctime>
#include <string>

#include "platform.h"
#include "platform_internal.h"

static void (*loopReshape)(int, int);
static void (*loopDisplay)();
static void (*loopKeyboard)(unsigned char, int, int);

static int loopFrame;            // display calls so far
static int loopShown;            // frames presented
static int loopSkipped;          // frames run unseen because their moment had passed
static bool loopHidden;          // the host's window cannot be seen: every frame runs unseen
static int loopHiddenFrames;     // frames run unseen while hidden; not late, so not told as skipped
static bool loopUnseen;          // the frame being run is drawn into nothing
static GLboolean loopScissor;    // the scene's scissor test, kept while frames run unseen
static GLint loopScissorBox[4];  // and its scissor box
static long long loopDeadline;   // monotonic ns at which the next frame is due, 0 before the first shown
static void (*loopPresent)();    // the backend's way of showing a frame
static int loopRunLength;        // frames of a whole run, 0 when unknown
static PglutPresentStats loopStats;  // what presenting has cost so far
static long long loopLastPresent;    // monotonic ns when the last frame was presented, 0 before
static int loopNumber = 1;           // which time round the chain is (--loop)
static bool loopStateKept;           // the start-up GL state is on the attribute stack
static long long loopUnseenBudget;   // ns one step may spend on frames run unseen, 0 for no limit

// A window that falls behind catches up by this many unseen frames at most
// before it shows one, so that it still answers its keys and its close
// button while it catches up after a long stall.
static const int loopMaxCatchUp = 30;

void pglutReshapeFunc(void (*reshape)(int, int)) { loopReshape = reshape; }
void pglutDisplayFunc(void (*display)()) { loopDisplay = display; }
void pglutKeyboardFunc(void (*keyboard)(unsigned char, int, int)) { loopKeyboard = keyboard; }
// Every frame is drawn again anyway; the call is kept for the scenes'
// GLUT habits.
void pglutPostRedisplay() {}

void platformCallKeyboard(unsigned char key, int x, int y) {
    if (loopKeyboard) loopKeyboard(key, x, y);
}

void platformCallReshape(int width, int height) {
    if (loopReshape) loopReshape(width, height);
}

// Frame period in nanoseconds (1/60 s, 1/50 s with -pal).
static long long loopPeriodNs() { return 1000000000LL / platformOptions().rate; }

long long platformNowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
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
// which plays the demo in slow motion. False when the next frame is not
// due yet.
static bool loopDue() {
    long long period = loopPeriodNs();
    long long now = platformNowNs();
    if (loopDeadline == 0) {
        loopDeadline = now;
    } else if (now < loopDeadline) {
        return false;
    } else if (platformOptions().everyFrame) {
        if (now > loopDeadline + period) loopDeadline = now;
    } else if (now >= loopDeadline + period) {
        // A host with a time budget catches up for as long as it allows
        // (a page shown again after a while hidden is many frames behind);
        // the others by a number of frames.
        long long began = now;
        loopBeginUnseen();
        for (int budget = loopMaxCatchUp;
             (loopUnseenBudget ? now - began < loopUnseenBudget : budget > 0) && now >= loopDeadline + period &&
             !loopMustShow(loopFrame + 1) && !endRequested();
             --budget) {
            // Counted once it has run: the display call after the last
            // frame ends the demo and is no frame.
            loopCallDisplay();
            if (endRequested()) break;
            ++(loopHidden ? loopHiddenFrames : loopSkipped);
            loopDeadline += period;
            now = platformNowNs();
        }
        loopEndUnseen();
    }
    loopDeadline += period;
    return true;
}

void platformLoopBegin(void (*present)()) { loopPresent = present; }

// The frame the frames before are run unseen up to: --start, the first
// time round only.
static int loopStart() { return loopNumber == 1 ? platformOptions().startFrame : 1; }

void platformLimitUnseen(long long ns) { loopUnseenBudget = ns; }

bool platformStep(bool paced) {
    int start = loopStart();
    if (loopFrame + 1 < start && !endRequested()) {
        long long began = loopUnseenBudget ? platformNowNs() : 0;
        loopBeginUnseen();
        while (loopFrame + 1 < start && !endRequested() &&
               !(loopUnseenBudget && platformNowNs() - began >= loopUnseenBudget))
            loopCallDisplay();
        loopEndUnseen();
        // Out of time: the host gets its turn (a page must stay answering)
        // and the next step goes on from here.
        if (loopFrame + 1 < start) return !endRequested();
    }
    if (!endRequested() && (!paced || loopDue()) && !endRequested()) {
        // A still or the last frame asked for is drawn all the same.
        if (loopHidden && !loopMustShow(loopFrame + 1)) {
            loopBeginUnseen();
            loopCallDisplay();
            loopEndUnseen();
            ++loopHiddenFrames;
        } else {
            loopCallDisplay();
        }
    }
    return !endRequested();
}

void platformHide(bool hidden) { loopHidden = hidden; }
int platformHiddenFrames() { return loopHiddenFrames; }

long long platformNextDue() { return loopDeadline; }

void platformShiftClock(long long ns) {
    if (loopDeadline) loopDeadline -= ns;
}

void pglutSwapBuffers() {
    if (loopUnseen) return;
    std::string error;
    if (stillWanted(loopFrame) && !stillSave(loopFrame, loopNumber, &error)) return pglutFail(error.c_str());
    long long before = platformNowNs();
    loopPresent();
    long long after = platformNowNs();
    double presentMs = (after - before) * 1e-6;
    loopStats.presentMs += presentMs;
    if (presentMs > loopStats.worstPresentMs) loopStats.worstPresentMs = presentMs;
    if (loopLastPresent && (after - loopLastPresent) * 1e-6 > loopStats.worstIntervalMs)
        loopStats.worstIntervalMs = (after - loopLastPresent) * 1e-6;
    loopLastPresent = after;
    ++loopShown;
    // Shown frames from --start on reach --last-frame exactly, since it is
    // never skipped; with --loop it may lie before --start, in the second
    // time round.
    if (loopFrame == platformOptions().lastFrame) endRequest();
}

int pglutLooping() { return platformOptions().loop; }

// Scenes count on the state their predecessors leave, and the first scene
// on the state of start-up: the whole server state is kept on the
// attribute stack, which no scene touches. Display lists, textures and the
// matrices are not kept: the lists and textures are made once, and the
// projection is made again.
void pglutKeepStartState() {
    if (!platformOptions().loop || loopStateKept) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    loopStateKept = true;
}

// Mesa keeps with each matrix the kinds of transform it has been through
// (a scale, the greetings' mirror), even across glLoadIdentity, and picks
// its arithmetic for inverses and lighting's normals by them: the next
// time round would differ from the first by a rounding here and there. A
// matrix loaded by value is judged afresh, from its values, as a new
// context's are.
static void loopFreshMatrices() {
    static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const GLfloat other[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (GLenum stack : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(stack);
        glLoadMatrixf(other);  // the identity alone would be taken for no change
        glLoadMatrixf(identity);
    }
    // Looked at when the state is next made valid: a raster position makes
    // it so without drawing.
    glRasterPos2f(0, 0);
}

bool pglutRestart() {
    if (!loopStateKept || loopFrame <= loopStart()) return false;
    // A chain that ends in a frame run unseen starts again unseen: the
    // empty scissor box goes on over the state put back.
    bool unseen = loopUnseen;
    loopFreshMatrices();
    glPopAttrib();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (unseen) loopBeginUnseen();
    loopFrame = 1;
    ++loopNumber;
    platformCallReshape(pictureWidth(), pictureHeight());
    return true;
}

int pglutLoop() { return loopNumber; }
int pglutLentWindow() { return platformOptions().lent; }

int pglutFrame() { return loopFrame; }
int pglutFrameRate() { return platformOptions().rate; }
int pglutOffscreen() { return platformOptions().offscreen; }
int pglutShowing() { return loopFrame >= loopStart(); }
int pglutSkipping() { return loopUnseen && pglutShowing(); }
int pglutRecording() { return !platformOptions().recordPath.empty(); }
void pglutRunLength(int frames) { loopRunLength = frames; }

int platformRunLength() { return loopRunLength; }

int platformLastFrame() {
    int last = platformOptions().lastFrame;
    if (loopRunLength && (!last || loopRunLength < last)) last = loopRunLength;
    return last ? last : INT_MAX;
}

int platformExpectedFrames() {
    int last = platformLastFrame(), start = platformOptions().startFrame;
    return last != INT_MAX && last >= start ? last - start + 1 : 0;
}

PglutPresentStats pglutPresentStats() {
    PglutPresentStats stats = loopStats;
    stats.shown = loopShown;
    stats.skipped = loopSkipped;
    return stats;
}
