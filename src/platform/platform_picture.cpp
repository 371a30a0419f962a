// The picture: every scene draws into a framebuffer of the demo's own 4:3
// shape, whatever the window, screen or video is; presenting scales it,
// smoothly filtered, into the largest centred 4:3 area of the output, with
// black bars around it. Scenes keep the projection they were made for, and
// the cost of drawing depends on the picture, not on the screen.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform_internal.h"

static GLuint pictureFramebuffer;           // what every frame draws into
static GLuint pictureColor, pictureDepth;   // its renderbuffers (the colour a texture when kept in X order)
static int pictureW, pictureH;              // its size
static bool pictureXOrder;                  // the colour is kept as an X server's 24-bit words
static bool pictureWindowAsked;             // the host would have the picture drawn into its window
static bool pictureInWindow;                // and it is: no framebuffer of its own, nothing to present

int pictureWidth() { return pictureW; }
int pictureHeight() { return pictureH; }

static bool pictureHasFramebuffers() {
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    if (version && version[0] >= '3' && version[1] == '.') return true;
    return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object");
}

void pictureKeepInXOrder() { pictureXOrder = true; }

// A texture for the colour, whose pixels the driver keeps as they are
// handed to it (a format of RGBA left to the driver, pixels given as BGRA
// words): a driver that keeps them so reads them back so with a copy. 0
// when the driver would keep fewer than 8 bits a channel, which would
// change the picture. The texture bound to the unit is put back as it was.
static GLuint pictureMakeXOrderColor(int width, int height) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, bound);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool eightBits = true;
    for (GLenum channel : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                           GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}) {
        GLint bits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, channel, &bits);
        eightBits = eightBits && bits == 8;
    }
    if (eightBits) return texture;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glDeleteTextures(1, &texture);
    return 0;
}

// A framebuffer with a colour renderbuffer, or a texture in X order where
// *xOrder asks and the driver can (*xOrder says which), and a depth
// renderbuffer when asked; 0 when the driver cannot make it.
static GLuint pictureMakeFramebuffer(int width, int height, bool* xOrder, GLuint* color, GLuint* depth) {
    GLuint framebuffer;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (*xOrder) *xOrder = (*color = pictureMakeXOrderColor(width, height)) != 0;
    if (!*xOrder) {
        glGenRenderbuffers(1, color);
        glBindRenderbuffer(GL_RENDERBUFFER, *color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *color);
    }
    if (depth) {
        glGenRenderbuffers(1, depth);
        glBindRenderbuffer(GL_RENDERBUFFER, *depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        if (*xOrder) glDeleteTextures(1, color);
        else glDeleteRenderbuffers(1, color);
        if (depth) glDeleteRenderbuffers(1, depth);
        return 0;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebuffer;
}

void pictureIntoWindow() { pictureWindowAsked = true; }
bool pictureIsWindow() { return pictureInWindow; }

bool pictureOpen(int width, int height, std::string* error) {
    // The window serves only with the depth the picture's own framebuffer
    // has: with less, surfaces close together would fight.
    GLint depthBits = 0;
    if (pictureWindowAsked) glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    if (depthBits >= 24) {
        pictureInWindow = true;
        pictureW = width;
        pictureH = height;
        glViewport(0, 0, width, height);
        return true;
    }
    if (!pictureHasFramebuffers()) {
        *error = "the OpenGL driver has no framebuffer objects (GL_ARB_framebuffer_object)";
        return false;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest) {
        *error = "a " + std::to_string(width) + "x" + std::to_string(height) + " picture is larger than the " +
                 std::to_string(largest) + " pixels a side that the OpenGL driver draws; try a smaller --size";
        return false;
    }
    pictureFramebuffer = pictureMakeFramebuffer(width, height, &pictureXOrder, &pictureColor, &pictureDepth);
    if (!pictureFramebuffer) {
        *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                 " picture; try a smaller --size";
        return false;
    }
    pictureW = width;
    pictureH = height;
    glViewport(0, 0, width, height);
    return true;
}

GLuint pictureMakeTarget(int width, int height) {
    GLuint color;
    bool xOrder = false;
    GLuint target = pictureMakeFramebuffer(width, height, &xOrder, &color, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer);
    return target;
}

void picturePresent(GLuint target, int width, int height) {
    if (pictureInWindow && target == 0) return;
    int areaWidth, areaHeight;
    if (!platformFit(width, height, &areaWidth, &areaHeight)) areaWidth = areaHeight = 0;
    int x = (width - areaWidth) / 2, y = (height - areaHeight) / 2;

    // Clearing and blitting obey the scissor box and the clear colour, which
    // belong to the scenes: they are put back as they were.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glDisable(GL_SCISSOR_TEST);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer);
    if (areaWidth != width || areaHeight != height) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (areaWidth > 0)
        glBlitFramebuffer(0, 0, pictureW, pictureH, x, y, x + areaWidth, y + areaHeight, GL_COLOR_BUFFER_BIT,
                          areaWidth == pictureW && areaHeight == pictureH ? GL_NEAREST : GL_LINEAR);

    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // The next frame draws into the picture again.
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer);
}

static void pictureReadFrom(GLuint framebuffer, int width, int height, unsigned char* rgb) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer);
}

void pictureRead(unsigned char* rgb) { pictureReadFrom(pictureFramebuffer, pictureW, pictureH, rgb); }

void pictureReadTarget(GLuint target, int width, int height, unsigned char* rgb) {
    pictureReadFrom(target, width, height, rgb);
}

void platformDefaultPictureSize(int* width, int* height) {
    *width = 640;
    *height = 480;
}

void pictureReadXOrder(uint32_t* pixels) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer);
    glReadPixels(0, 0, pictureW, pictureH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
}
