// The offscreen backend: EGL on Mesa's surfaceless platform, a compatibility
// context drawing into a framebuffer object. No window, no X server, no
// pacing: frames run as fast as the machine allows.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform_internal.h"

static EGLDisplay offscreenDisplay = EGL_NO_DISPLAY;  // the surfaceless display
static EGLContext offscreenContext = EGL_NO_CONTEXT;  // fixed-function GL context
static GLuint offscreenFramebuffer;                   // what every frame draws into
static GLuint offscreenColor, offscreenDepth;         // its renderbuffers

bool offscreenOpen(int width, int height, std::string* error) {
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay)
        offscreenDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (offscreenDisplay == EGL_NO_DISPLAY || !eglInitialize(offscreenDisplay, nullptr, nullptr)) {
        *error = "cannot open an offscreen EGL display (Mesa's surfaceless platform)";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = "EGL offers no desktop OpenGL";
        return false;
    }
    // No profile is asked for, so the context is a compatibility one with
    // the fixed-function pipeline the demo draws with.
    offscreenContext = eglCreateContext(offscreenDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (offscreenContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(offscreenDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, offscreenContext)) {
        *error = "cannot create an offscreen OpenGL context";
        return false;
    }
    auto genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)eglGetProcAddress("glGenFramebuffers");
    auto bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)eglGetProcAddress("glBindFramebuffer");
    auto genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)eglGetProcAddress("glGenRenderbuffers");
    auto bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)eglGetProcAddress("glBindRenderbuffer");
    auto renderbufferStorage = (PFNGLRENDERBUFFERSTORAGEPROC)eglGetProcAddress("glRenderbufferStorage");
    auto framebufferRenderbuffer = (PFNGLFRAMEBUFFERRENDERBUFFERPROC)eglGetProcAddress("glFramebufferRenderbuffer");
    auto checkFramebuffer = (PFNGLCHECKFRAMEBUFFERSTATUSPROC)eglGetProcAddress("glCheckFramebufferStatus");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !renderbufferStorage ||
        !framebufferRenderbuffer || !checkFramebuffer) {
        *error = "the offscreen OpenGL context has no framebuffer objects";
        return false;
    }
    genFramebuffers(1, &offscreenFramebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, offscreenFramebuffer);
    genRenderbuffers(1, &offscreenColor);
    bindRenderbuffer(GL_RENDERBUFFER, offscreenColor);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreenColor);
    genRenderbuffers(1, &offscreenDepth);
    bindRenderbuffer(GL_RENDERBUFFER, offscreenDepth);
    renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreenDepth);
    if (checkFramebuffer(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "cannot make an offscreen framebuffer of that size";
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
    return true;
}

void offscreenMainLoop() {
    while (platformCallDisplay()) {
    }
}

// Waiting for the frame keeps the rasteriser's queue from growing and makes
// a frame's cost the cost of really drawing it.
void offscreenSwap() { glFinish(); }

void offscreenFinish() {
    if (offscreenDisplay == EGL_NO_DISPLAY) return;
    eglMakeCurrent(offscreenDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (offscreenContext != EGL_NO_CONTEXT) eglDestroyContext(offscreenDisplay, offscreenContext);
    eglTerminate(offscreenDisplay);
    eglReleaseThread();
    offscreenContext = EGL_NO_CONTEXT;
    offscreenDisplay = EGL_NO_DISPLAY;
}
