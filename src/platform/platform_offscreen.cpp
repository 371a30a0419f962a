// The offscreen backend: EGL on Mesa's surfaceless platform, a compatibility
// context with no window at all. No X server, no pacing: frames run as fast
// as the machine allows. The recorder draws on the same context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include "platform_internal.h"

static EGLDisplay offscreenDisplay = EGL_NO_DISPLAY;  // the surfaceless display
static EGLContext offscreenContext = EGL_NO_CONTEXT;  // fixed-function GL context

bool offscreenOpenContext(std::string* error) {
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay)
        offscreenDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (offscreenDisplay == EGL_NO_DISPLAY || !eglInitialize(offscreenDisplay, nullptr, nullptr)) {
        *error = "cannot open an offscreen EGL display (Mesa's surfaceless platform)";
        return false;
    }
#ifdef ZIMBO_GL1
    // Drawn through gl1, on OpenGL ES 2 as in a browser.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        *error = "EGL offers no OpenGL ES";
        return false;
    }
#else
    // No profile is asked for, so the context is a compatibility one with
    // the fixed-function pipeline the demo draws with.
    const EGLint* attributes = nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL offers no desktop OpenGL";
        return false;
    }
#endif
    offscreenContext = eglCreateContext(offscreenDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (offscreenContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(offscreenDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, offscreenContext)) {
        *error = "cannot create an offscreen OpenGL context";
        return false;
    }
    return true;
}

void offscreenCloseContext() {
    if (offscreenDisplay == EGL_NO_DISPLAY) return;
    eglMakeCurrent(offscreenDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (offscreenContext != EGL_NO_CONTEXT) eglDestroyContext(offscreenDisplay, offscreenContext);
    eglTerminate(offscreenDisplay);
    eglReleaseThread();
    offscreenContext = EGL_NO_CONTEXT;
    offscreenDisplay = EGL_NO_DISPLAY;
}

static bool offscreenOpen(int*, char**, std::string* error) { return offscreenOpenContext(error); }

// Waiting for the frame keeps the rasteriser's queue from growing and makes
// a frame's cost the cost of really drawing it.
static void offscreenPresent() { glFinish(); }

// No clock: every frame, as fast as it goes.
static void offscreenRun() {
    while (platformStep(false)) {
    }
}

const PlatformBackend platformOffscreenBackend = {
    offscreenOpen, platformDefaultPictureSize, offscreenRun, offscreenPresent, offscreenCloseContext,
    platformAbandonNothing,
};
