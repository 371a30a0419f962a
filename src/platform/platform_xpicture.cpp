// The picture shown by the X server. A software rasteriser copies the
// picture into a window as it draws a scene, a shaded pixel at a time: at
// the picture's own size that costs more than an empty frame twice over,
// scaled to a full screen more than the glowing trails themselves. The X
// server's RENDER extension copies and scales with code made for just that.
// So the picture is read once into a pixmap of its size (through shared
// memory where the server offers it), and composited into the window,
// scaled where the window asks for it, with black bars painted around it.
//
// The picture is kept in the server's own pixel order and read as kept,
// bottom row first: a copy. Read in another order or top row first, it
// would be drawn anew by the rasteriser, and RENDER given the channels in
// another order leaves its fast paths for fetching a pixel at a time. What
// is left, turning it right way up, RENDER's transform does as it copies.
#include "platform_xpicture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <vector>

#include "platform.h"
#include "platform_internal.h"

static Display* xpictureDisplay;          // the connection, null when not open
static Pixmap xpicturePixmap;             // the picture's pixels on the server
static Picture xpictureSource;            // RENDER's view of the pixmap
static Picture xpictureTarget;            // and of the window
static int xpictureAreaW, xpictureAreaH;  // the area the source is set up to fill, 0 before

// With shared memory the picture is read straight into the pixmap.
static bool xpictureSharing;              // the pixmap lies in xpictureShared
static XShmSegmentInfo xpictureShared;    // the segment, while attached to this process
static bool xpictureAttached;             // the server has attached it too
// Without, it is read here and sent.
static std::vector<uint32_t> xpicturePixels;
static XImage* xpictureImage;             // describes xpicturePixels to Xlib
static GC xpictureGC;                     // for sending it

// While setting up, a refused request means "not here", not a failed run:
// the window's own error handler is set aside meanwhile.
static bool xpictureRefused;
static int (*xpictureWindowHandler)(Display*, XErrorEvent*);
static int xpictureTrap(Display*, XErrorEvent*) {
    xpictureRefused = true;
    return 0;
}

static void xpictureTrapBegin(Display* display) {
    XSync(display, False);
    xpictureRefused = false;
    xpictureWindowHandler = XSetErrorHandler(xpictureTrap);
}

// Runs what the server has been asked since xpictureTrapBegin; false when
// it refused any of it.
static bool xpictureTrapEnd(Display* display) {
    XSync(display, False);
    XSetErrorHandler(xpictureWindowHandler);
    return !xpictureRefused;
}

static void xpictureFreeShared(bool connectionAlive) {
    if (!xpictureShared.shmaddr) return;
    if (connectionAlive && xpictureAttached) {
        XShmDetach(xpictureDisplay, &xpictureShared);
        XSync(xpictureDisplay, False);
    }
    shmdt(xpictureShared.shmaddr);
    xpictureShared = {};
    xpictureAttached = xpictureSharing = false;
}

void xpictureClose(bool connectionAlive) {
    if (connectionAlive && xpictureDisplay) {
        if (xpictureSource) XRenderFreePicture(xpictureDisplay, xpictureSource);
        if (xpictureTarget) XRenderFreePicture(xpictureDisplay, xpictureTarget);
        if (xpicturePixmap) XFreePixmap(xpictureDisplay, xpicturePixmap);
        if (xpictureGC) XFreeGC(xpictureDisplay, xpictureGC);
    }
    if (xpictureDisplay) xpictureFreeShared(connectionAlive);
    if (xpictureImage) {
        xpictureImage->data = nullptr;  // the vector owns the pixels
        XDestroyImage(xpictureImage);
    }
    xpictureImage = nullptr;
    xpictureSource = xpictureTarget = 0;
    xpicturePixmap = 0;
    xpictureGC = nullptr;
    xpictureDisplay = nullptr;
    xpictureAreaW = xpictureAreaH = 0;
    xpicturePixels.clear();
}

// Whether the server keeps 24-bit pixmaps in 32-bit words, as the picture
// is read.
static bool xpictureServerHas32BitPixels(Display* display) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == 24 && formats[i].bits_per_pixel == 32) found = true;
    if (formats) XFree(formats);
    return found;
}

// A pixmap in a segment of shared memory, so that the picture is read
// straight into it; false when the server cannot (another machine's, say).
static bool xpictureShare(Display* display, Window window, int width, int height) {
    if (!XShmQueryExtension(display) || XShmPixmapFormat(display) != ZPixmap) return false;
    int id = shmget(IPC_PRIVATE, (size_t)width * height * 4, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    // Removed at once: it goes when both processes have let go of it,
    // however this one ends.
    shmctl(id, IPC_RMID, nullptr);
    if (address == (void*)-1) return false;
    xpictureShared = {};
    xpictureShared.shmid = id;
    xpictureShared.shmaddr = (char*)address;
    xpictureShared.readOnly = False;  // the server's pixmap needs it writable
    xpictureTrapBegin(display);
    xpictureAttached = XShmAttach(display, &xpictureShared);
    if (xpictureTrapEnd(display) && xpictureAttached) {
        xpictureTrapBegin(display);
        xpicturePixmap = XShmCreatePixmap(display, window, xpictureShared.shmaddr, &xpictureShared, width, height, 24);
        if (xpictureTrapEnd(display)) return xpictureSharing = true;
        xpicturePixmap = 0;
    } else {
        xpictureAttached = false;
    }
    xpictureFreeShared(true);
    return false;
}

bool xpictureOpen(Display* display, Window window) {
    int eventBase, errorBase;
    if (!display || !window || !XRenderQueryExtension(display, &eventBase, &errorBase) ||
        !xpictureServerHas32BitPixels(display))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XRenderPictFormat* windowFormat = XRenderFindVisualFormat(display, attributes.visual);
    XRenderPictFormat* sourceFormat = XRenderFindStandardFormat(display, PictStandardRGB24);
    if (!windowFormat || !sourceFormat) return false;

    xpictureDisplay = display;
    int width = pictureWidth(), height = pictureHeight();
    bool shared = xpictureShare(display, window, width, height);
    xpictureTrapBegin(display);
    if (!shared) {
        xpicturePixmap = XCreatePixmap(display, window, width, height, 24);
        xpictureGC = XCreateGC(display, xpicturePixmap, 0, nullptr);
        xpicturePixels.assign((size_t)width * height, 0);
        xpictureImage = XCreateImage(display, attributes.visual, 24, ZPixmap, 0, (char*)xpicturePixels.data(), width,
                                     height, 32, width * 4);
        // The words are in this machine's order; Xlib turns them round for
        // a server of the other.
        const uint32_t one = 1;
        if (xpictureImage) xpictureImage->byte_order = *(const unsigned char*)&one ? LSBFirst : MSBFirst;
    }
    // Beyond its edges the picture repeats its outermost pixels, as a GL
    // texture clamped to its edge does, so the scaled edges stay sharp.
    XRenderPictureAttributes pictureAttributes = {};
    pictureAttributes.repeat = RepeatPad;
    xpictureSource = XRenderCreatePicture(display, xpicturePixmap, sourceFormat, CPRepeat, &pictureAttributes);
    xpictureTarget = XRenderCreatePicture(display, window, windowFormat, 0, nullptr);
    if (!xpictureTrapEnd(display) || (!shared && !xpictureImage)) {
        xpictureClose(true);
        return false;
    }
    return true;
}

// Sets the source up to fill an area of the given size, right way up:
// pixel for pixel when it is the picture's own, else scaled and smoothly
// filtered. RENDER maps the centre of each window pixel through the
// transform into the picture, as a GL blit does; the pixmap holds the
// picture bottom row first, so the window's row y comes from the height
// less y, scaled.
static void xpictureFit(int areaWidth, int areaHeight) {
    xpictureAreaW = areaWidth;
    xpictureAreaH = areaHeight;
    int width = pictureWidth(), height = pictureHeight();
    bool same = areaWidth == width && areaHeight == height;
    XTransform transform = {{{XDoubleToFixed(same ? 1.0 : (double)width / areaWidth), 0, 0},
                             {0, XDoubleToFixed(same ? -1.0 : -(double)height / areaHeight), XDoubleToFixed(height)},
                             {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(xpictureDisplay, xpictureSource, &transform);
    XRenderSetPictureFilter(xpictureDisplay, xpictureSource, same ? FilterNearest : FilterBilinear, nullptr, 0);
}

void xpictureShow(int width, int height) {
    if (!xpictureDisplay) return;
    int areaWidth, areaHeight;
    if (!platformFit(width, height, &areaWidth, &areaHeight)) areaWidth = areaHeight = 0;
    int x = (width - areaWidth) / 2, y = (height - areaHeight) / 2;

    // Black around the picture, every frame: an exposed window shows no
    // leftovers for longer than a frame.
    XRectangle bars[4];
    int count = 0;
    auto bar = [&](int left, int top, int w, int h) {
        if (w > 0 && h > 0) bars[count++] = {(short)left, (short)top, (unsigned short)w, (unsigned short)h};
    };
    bar(0, 0, width, y);
    bar(0, y + areaHeight, width, height - y - areaHeight);
    bar(0, y, x, areaHeight);
    bar(x + areaWidth, y, width - x - areaWidth, areaHeight);
    const XRenderColor black = {0, 0, 0, 0xffff};
    if (count) XRenderFillRectangles(xpictureDisplay, PictOpSrc, xpictureTarget, &black, bars, count);

    if (areaWidth > 0) {
        if (areaWidth != xpictureAreaW || areaHeight != xpictureAreaH) xpictureFit(areaWidth, areaHeight);
        // Reading waits for the rasteriser to finish the frame, as a swap
        // would.
        if (xpictureSharing) {
            // The server has shown the last frame from the pixmap before
            // the next one is read into it.
            XSync(xpictureDisplay, False);
            pictureReadXOrder((uint32_t*)xpictureShared.shmaddr);
        } else {
            // The next frame's image cannot pass this one in the
            // connection, which keeps the server at most a frame behind.
            pictureReadXOrder(xpicturePixels.data());
            XPutImage(xpictureDisplay, xpicturePixmap, xpictureGC, xpictureImage, 0, 0, 0, 0, pictureWidth(),
                      pictureHeight());
        }
        XRenderComposite(xpictureDisplay, PictOpSrc, xpictureSource, None, xpictureTarget, 0, 0, 0, 0, x, y,
                         areaWidth, areaHeight);
    }
    XFlush(xpictureDisplay);
}
