// The lent-window backend: draws into an X window that someone else made
// and keeps, as a screensaver's hack does (--window-id, $XSCREENSAVER_WINDOW,
// --root), with Xlib and GLX directly, since freeglut only draws into
// windows of its own. The owner decides everything about the window: we
// select the events that tell its size, whether it can be seen and its
// end, draw into it, and take no keys nor pointer.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>  // the window's visual
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform.h"
#include "platform_internal.h"

static Display* lentDisplay;           // our own connection to the window's display
static Window lentWindow;              // the window drawn into
static GLXContext lentContext;         // made for the window's own visual
static bool lentDoubleBuffered;        // the visual has a back buffer to swap
static int lentWidth, lentHeight;      // the window's size, as its last ConfigureNotify said
static bool lentMapped;                // the window is mapped (an unmapped one is never seen)
static bool lentObscured;              // fully covered by other windows
static bool lentGone;                  // the owner destroyed the window
static int lentErrorCode;              // the first X error since the last look, 0 for none
static std::string lentErrorText;      // and its words

// While hidden, the frames that come due are run in batches this far apart:
// nothing is drawn, so there is no hurry, and fewer wake-ups cost less.
static const long long lentHiddenWaitNs = 100000000LL;

// The owner may destroy the window at any moment, and requests about it
// then fail; a handler may not talk to the server, so the error is only
// noted here and looked into after the frame.
static int lentXError(Display* display, XErrorEvent* event) {
    if (lentErrorCode) return 0;
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    lentErrorCode = event->error_code ? event->error_code : -1;
    lentErrorText = text;
    return 0;
}

// The window's attributes; false when the id names no window (or a pixmap,
// or anything else that is not one).
static bool lentAttributes(XWindowAttributes* attributes) {
    lentErrorCode = 0;
    Status found = XGetWindowAttributes(lentDisplay, lentWindow, attributes);
    XSync(lentDisplay, False);
    bool ok = found && !lentErrorCode;
    lentErrorCode = 0;
    return ok;
}

static std::string lentDisplayName() {
    std::string name = x11DisplayName();
    return name.empty() ? "the X display" : "the X display " + name;
}

// What the user named, and that it cannot be had: a usage error.
static bool lentRefuse(const std::string& why, std::string* error) {
    optionsRefuse();
    *error = platformOptions().lentName + ": " + why;
    return false;
}

static void lentFinish() {
    if (!lentDisplay) return;
    if (lentContext) {
        glXMakeCurrent(lentDisplay, None, nullptr);
        glXDestroyContext(lentDisplay, lentContext);
    }
    // Our selection on the window goes with the connection; the window
    // stays as its owner made it.
    XCloseDisplay(lentDisplay);
    lentContext = nullptr;
    lentDisplay = nullptr;
}

static bool lentOpenWindow(std::string* error);

static bool lentOpen(int*, char**, std::string* error) {
    if (lentOpenWindow(error)) return true;
    // Nothing of ours is left on the display.
    lentFinish();
    return false;
}

static bool lentOpenWindow(std::string* error) {
    const PlatformOptions& options = platformOptions();
    lentDisplay = XOpenDisplay(nullptr);
    if (!lentDisplay) {
        std::string name = x11DisplayName();
        return lentRefuse(name.empty() ? "there is no X display (DISPLAY is not set)"
                                       : "cannot open the X display " + name,
                          error);
    }
    XSetErrorHandler(lentXError);
    x11CatchConnectionLoss();
    lentWindow = options.lentWindow ? options.lentWindow : DefaultRootWindow(lentDisplay);
    XWindowAttributes attributes;
    if (!lentAttributes(&attributes)) return lentRefuse("there is no such window on " + lentDisplayName(), error);
    if (attributes.c_class == InputOnly) return lentRefuse("the window is input-only: nothing can be drawn in it", error);

    // A GL context draws only into windows of its own visual: the one the
    // owner chose (xscreensaver chooses one for OpenGL when the hack's line
    // starts with "GL:").
    int glxError, glxEvent;
    if (!glXQueryExtension(lentDisplay, &glxError, &glxEvent)) {
        *error = lentDisplayName() + " has no OpenGL (GLX)";
        return false;
    }
    XVisualInfo wanted = {};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    wanted.screen = XScreenNumberOfScreen(attributes.screen);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(lentDisplay, VisualIDMask | VisualScreenMask, &wanted, &count);
    int gl = 0, rgba = 0, doubleBuffer = 0;
    if (visual) {
        glXGetConfig(lentDisplay, visual, GLX_USE_GL, &gl);
        glXGetConfig(lentDisplay, visual, GLX_RGBA, &rgba);
        glXGetConfig(lentDisplay, visual, GLX_DOUBLEBUFFER, &doubleBuffer);
    }
    if (!visual || !gl || !rgba) {
        if (visual) XFree(visual);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", (unsigned long)wanted.visualid);
        *error = "the window's visual (" + std::string(id) + ") cannot be drawn with OpenGL in RGBA";
        return false;
    }
    lentContext = glXCreateContext(lentDisplay, visual, nullptr, True);
    XFree(visual);
    lentErrorCode = 0;
    bool current = lentContext && glXMakeCurrent(lentDisplay, lentWindow, lentContext);
    XSync(lentDisplay, False);
    if (!current || lentErrorCode) {
        *error = "cannot draw into the window with OpenGL" + (lentErrorCode ? " (" + lentErrorText + ")" : "");
        return false;
    }
    lentDoubleBuffered = doubleBuffer;
    // Our own selection on the window, beside its owner's: its size, its
    // end, whether it can be seen. No keys, no pointer. Its state is read
    // after selecting, so that no change falls between the two.
    XSelectInput(lentDisplay, lentWindow, StructureNotifyMask | VisibilityChangeMask);
    if (!lentAttributes(&attributes)) return lentRefuse("the window was destroyed", error);
    lentWidth = attributes.width;
    lentHeight = attributes.height;
    lentMapped = attributes.map_state == IsViewable;
    return true;
}

static void lentDefaultPictureSize(int* width, int* height) {
    platformDefaultPictureSize(width, height);
    if (platformSoftwareRenderer()) return;
    *width = lentWidth;
    *height = lentHeight;
}

static void lentHandleEvents() {
    while (XPending(lentDisplay)) {
        XEvent event;
        XNextEvent(lentDisplay, &event);
        switch (event.type) {
        case ConfigureNotify:
            if (event.xconfigure.window != lentWindow) break;
            lentWidth = event.xconfigure.width;
            lentHeight = event.xconfigure.height;
            break;
        case MapNotify:
            if (event.xmap.window == lentWindow) lentMapped = true;
            break;
        case UnmapNotify:
            if (event.xunmap.window == lentWindow) lentMapped = false;
            break;
        case VisibilityNotify:
            if (event.xvisibility.window == lentWindow)
                lentObscured = event.xvisibility.state == VisibilityFullyObscured;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == lentWindow) lentGone = true;
            break;
        }
    }
    // A refused request may only mean that the window has just gone;
    // anything else ends the run as a failure.
    if (lentErrorCode && !lentGone) {
        std::string text = lentErrorText;
        XWindowAttributes attributes;
        if (!lentAttributes(&attributes)) lentGone = true;
        else pglutFail((lentDisplayName() + " refused a request (" + text + ")").c_str());
    }
    lentErrorCode = 0;
    // The window's end is the run's end, an ordinary one.
    if (lentGone) endRequest();
    platformHide(!lentMapped || lentObscured);
}

// Waits until the next frame is due, an event comes or a signal asks the
// run to end.
static void lentWait(bool hidden) {
    long long due = platformNextDue() + (hidden ? lentHiddenWaitNs : 0);
    while (!endRequested() && !XPending(lentDisplay)) {
        long long left = due - platformNowNs();
        if (left <= 0) return;
        timespec timeout = {(time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
        pollfd connection = {ConnectionNumber(lentDisplay), POLLIN, 0};
        if (ppoll(&connection, 1, &timeout, nullptr) < 0 && errno != EINTR) return;
    }
}

static void lentRun() {
    for (;;) {
        lentHandleEvents();
        if (!platformStep(true)) return;
        lentWait(!lentMapped || lentObscured);
    }
}

static void lentPresent() {
    if (lentGone) return;
    picturePresent(0, lentWidth, lentHeight);
    if (lentDoubleBuffered) glXSwapBuffers(lentDisplay, lentWindow);
    else glFlush();
}

const PlatformBackend platformLentBackend = {
    lentOpen, lentDefaultPictureSize, lentRun, lentPresent, lentFinish, platformAbandonNothing,
};
