// The window backend: freeglut, double-buffered, in a window or full screen.
// The picture is drawn offscreen at its own size and scaled into the window
// on presenting, so any window or screen shows it undistorted: by the GL
// driver, or, for a software rasteriser, by the X server.
#include <GL/freeglut.h>
#include <GL/glx.h>    // the swap interval
#include <X11/Xlib.h>  // whether a display can be opened, and its errors

#include <cerrno>
#include <ctime>
#include <cstring>
#include <string>

#include "platform.h"
#include "platform_internal.h"
#include "platform_xpicture.h"

static int windowId;                  // the glut window, 0 when none
static int windowWidth, windowHeight; // its size, as the last reshape said
static bool windowLoopEnded;          // the loop has been told to return
static bool windowServerScales;       // the X server shows the picture (platform_xpicture.cpp)

// How often the loop looks for a signal while no frame runs (an iconified
// window gets no display calls).
static const int windowSignalPollMs = 100;

// What the X server holds for showing the picture goes while the
// connection is still open: freeglut closes it once the loop returns.
static void windowEndLoop() {
    xpictureClose(true);
    windowLoopEnded = true;
    glutLeaveMainLoop();
}

// The window manager's close button: freeglut takes the window and ends
// the loop after this.
static void windowClosed() { xpictureClose(true); }

// The window owns the clock: it waits for the moment the next frame is
// due (a signal cuts the wait short), then lets the step run it.
static void windowWaitForNextFrame() {
    long long due = platformNextDue();
    timespec when = {(time_t)(due / 1000000000LL), (long)(due % 1000000000LL)};
    while (due > platformNowNs() && !endRequested() &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

static void windowDisplay() {
    if (windowLoopEnded) return;
    windowWaitForNextFrame();
    if (!platformStep(true)) return windowEndLoop();
    glutPostRedisplay();
}

static void windowPollSignal(int) {
    if (windowLoopEnded) return;
    if (endRequested()) return windowEndLoop();
    glutTimerFunc(windowSignalPollMs, windowPollSignal, 0);
}

static void windowReshape(int width, int height) {
    windowWidth = width;
    windowHeight = height;
}

static void windowKeyboard(unsigned char key, int x, int y) { platformCallKeyboard(key, x, y); }

// Swapping in step with the monitor avoids tearing where the driver can do
// it; the frames are paced by our own clock either way.
static void windowAskForSwapInterval() {
    Display* display = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions) return;
    if (std::strstr(extensions, "GLX_EXT_swap_control")) {
        auto setInterval = (PFNGLXSWAPINTERVALEXTPROC)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalEXT");
        if (setInterval) setInterval(display, drawable, 1);
    } else if (std::strstr(extensions, "GLX_MESA_swap_control")) {
        auto setInterval = (PFNGLXSWAPINTERVALMESAPROC)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalMESA");
        if (setInterval) setInterval(1);
    } else if (std::strstr(extensions, "GLX_SGI_swap_control")) {
        auto setInterval = (PFNGLXSWAPINTERVALSGIPROC)glXGetProcAddressARB((const GLubyte*)"glXSwapIntervalSGI");
        if (setInterval) setInterval(1);
    }
}

// A refused request is no reason to leave from the middle of a frame: the
// run ends after it, in order.
static int windowXError(Display* display, XErrorEvent* event) {
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    pglutFail(("the X display " + x11DisplayName() + " refused a request (" + text + ")").c_str());
    return 0;
}

static bool windowOpen(int* argc, char** argv, std::string* error) {
    const PlatformOptions& options = platformOptions();
    // freeglut ends the process when it cannot open the display; ask first so
    // that the user gets a message that says what to do instead.
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
        std::string name = x11DisplayName();
        *error = (name.empty() ? std::string("no X display (DISPLAY is not set)")
                               : "cannot open the X display " + name) +
                 "; to play without one, use --offscreen, or --record=FILE for a video";
        return false;
    }
    glutInit(argc, argv);
    // Closed only now: an X server with no clients left may reset itself
    // and refuse freeglut's connection in the meantime.
    XCloseDisplay(probe);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
    windowWidth = options.sizeGiven ? options.width : 640;
    windowHeight = options.sizeGiven ? options.height : 480;
    glutInitWindowSize(windowWidth, windowHeight);
    if (options.fullscreen) glutInitWindowPosition(0, 0);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    windowId = glutCreateWindow("zimbokvarri");
    if (options.fullscreen) {
        glutFullScreen();
        glutSetCursor(GLUT_CURSOR_NONE);
    }
    XSetErrorHandler(windowXError);
    x11CatchConnectionLoss();
    // freeglut leaves the window without a background: until a frame is
    // shown, and where the window grows before the next one, it would
    // show whatever was on the screen there. The server paints it black,
    // as the bars around the picture are.
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (display && window) {
        XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
        XClearWindow(display, window);
    }
    glutDisplayFunc(windowDisplay);
    glutReshapeFunc(windowReshape);
    glutKeyboardFunc(windowKeyboard);
    glutCloseFunc(windowClosed);
    glutTimerFunc(windowSignalPollMs, windowPollSignal, 0);
    windowAskForSwapInterval();
    // The X server will show a software rasteriser's picture: kept as the
    // server keeps its pixels, it is read with a copy.
    if (platformSoftwareRenderer()) pictureKeepInXOrder();
    return true;
}

// A software rasteriser's cost grows with the pixels drawn: it draws the
// demo's own 640x480 and scales it up, which costs far less than drawing
// the whole screen. A graphics card draws at the screen's own resolution.
static void windowDefaultPictureSize(int* width, int* height) {
    platformDefaultPictureSize(width, height);
    if (!platformOptions().fullscreen || platformSoftwareRenderer()) return;
    *width = glutGet(GLUT_SCREEN_WIDTH);
    *height = glutGet(GLUT_SCREEN_HEIGHT);
}

static void windowRun() {
    // The picture is made by now. A graphics card scales it for next to
    // nothing; a software rasteriser scales slower than the X server.
    windowServerScales =
        platformSoftwareRenderer() && xpictureOpen(glXGetCurrentDisplay(), glXGetCurrentDrawable());
    glutMainLoop();
}

static void windowPresent() {
    if (windowServerScales) {
        xpictureShow(windowWidth, windowHeight);
    } else {
        picturePresent(0, windowWidth, windowHeight);
        glutSwapBuffers();
    }
}

static void windowFinish() {
    // When the loop has returned, freeglut has already shut itself down and
    // taken the window with it; calling it again would end the process with
    // an error instead of the orderly status 0.
    bool alive = windowId && glutGet(GLUT_INIT_STATE);
    xpictureClose(alive);
    if (alive) {
        glFinish();
        glutDestroyWindow(windowId);
    }
    windowId = 0;
}

const PlatformBackend platformWindowBackend = {
    windowOpen, windowDefaultPictureSize, windowRun, windowPresent, windowFinish, platformAbandonNothing,
};
