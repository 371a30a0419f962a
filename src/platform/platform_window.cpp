// The window backend: freeglut, double-buffered with depth, paced by our own
// clock at the demo's frame rate whatever the monitor does.
#include <GL/freeglut.h>
#include <X11/Xlib.h>  // only to find out whether a display can be opened
#include <cerrno>
#include <ctime>

#include "platform_internal.h"

static int windowId;               // the glut window, 0 when none
static long long windowDeadline;   // monotonic time (ns) at which the next frame may start, 0 before the first
static bool windowLoopEnded;       // the last frame asked for has been shown

static void windowSleepUntil(long long deadline) {
    timespec when = {(time_t)(deadline / 1000000000LL), (long)(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// Every animation and the soundtrack assume exactly one display call per
// frame period, so frames start on absolute deadlines. After a stall the
// lost time is dropped rather than raced through.
static void windowPace() {
    long long period = platformFramePeriodNs();
    long long now = platformNowNs();
    if (windowDeadline == 0 || now > windowDeadline + period) windowDeadline = now;
    else if (now < windowDeadline) windowSleepUntil(windowDeadline);
    windowDeadline += period;
}

static void windowDisplay() {
    if (windowLoopEnded) return;
    windowPace();
    if (!platformCallDisplay()) {
        windowLoopEnded = true;
        glutLeaveMainLoop();
        return;
    }
    glutPostRedisplay();
}

static void windowReshape(int width, int height) { platformCallReshape(width, height); }
static void windowKeyboard(unsigned char key, int x, int y) { platformCallKeyboard(key, x, y); }

bool windowOpen(int width, int height, bool fullscreen, int* argc, char** argv, std::string* error) {
    // freeglut ends the process when it cannot open the display; ask first so
    // that the user gets a message that says what to do instead.
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
        *error = "cannot open the X display; set DISPLAY, or draw with --offscreen";
        return false;
    }
    glutInit(argc, argv);
    // Closed only now: an X server with no clients left may reset itself
    // and refuse freeglut's connection in the meantime.
    XCloseDisplay(probe);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    windowId = glutCreateWindow("zimbokvarri");
    if (fullscreen) {
        glutFullScreen();
        glutSetCursor(GLUT_CURSOR_NONE);
    }
    glutDisplayFunc(windowDisplay);
    glutReshapeFunc(windowReshape);
    glutKeyboardFunc(windowKeyboard);
    return true;
}

void windowMainLoop() { glutMainLoop(); }

void windowSwap() { glutSwapBuffers(); }

void windowFinish() {
    // When the loop has returned, freeglut has already shut itself down and
    // taken the window with it; calling it again would end the process with
    // an error instead of the orderly status 0.
    if (windowId && glutGet(GLUT_INIT_STATE)) {
        glFinish();
        glutDestroyWindow(windowId);
    }
    windowId = 0;
}
