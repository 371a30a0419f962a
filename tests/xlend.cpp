// Plays the owner of a window the demo is lent, for the lent-window tests
// (no window manager runs there):
//   xlend make WxH [X Y [white]]
//                         makes and maps a window (black, or white), prints
//                         its id and that of a pixmap (which is no window),
//                         and keeps both until it is killed, which destroys
//                         them
//   xlend resize ID WxH   resizes the window
//   xlend unmap ID | xlend map ID
//   xlend look ID         prints "W H X0 Y0 X1 Y1": the window's size and
//                         the box around its pixels that are not black
//                         (X1 < X0 when all are)
//   xlend grab ID         writes the window's pixels as a binary PPM to
//                         standard output (ffmpeg's grabber needs the
//                         server's shared memory)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static Display* display;

static bool parseSize(const char* text, unsigned* width, unsigned* height) {
    return std::sscanf(text, "%ux%u", width, height) == 2 && *width > 0 && *height > 0;
}

static void onTerm(int) { _exit(0); }  // the server destroys what we made

static int make(int argc, char** argv) {
    unsigned width, height;
    if (argc < 3 || !parseSize(argv[2], &width, &height)) return 2;
    int x = argc >= 5 ? std::atoi(argv[3]) : 0, y = argc >= 5 ? std::atoi(argv[4]) : 0;
    int screen = DefaultScreen(display);
    bool white = argc >= 6 && !std::strcmp(argv[5], "white");
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width, height, 0,
                                        BlackPixel(display, screen),
                                        white ? WhitePixel(display, screen) : BlackPixel(display, screen));
    Pixmap pixmap = XCreatePixmap(display, window, 8, 8, DefaultDepth(display, screen));
    // Without a window manager the position asked for is the position.
    XSizeHints hints = {};
    hints.flags = USPosition;
    XSetWMNormalHints(display, window, &hints);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    std::printf("%lu %lu\n", (unsigned long)window, (unsigned long)pixmap);
    std::fflush(stdout);
    signal(SIGTERM, onTerm);
    for (XEvent event;;) XNextEvent(display, &event);
}

// The colour of a pixel as 8-bit channels, from the visual's masks.
static unsigned channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return (unsigned)(((pixel >> shift) & mask) * 255 / mask);
}

// The window's whole picture as the server holds it; null when it cannot
// be had.
static XImage* windowImage(Window window, XWindowAttributes* attributes) {
    if (!XGetWindowAttributes(display, window, attributes)) return nullptr;
    return XGetImage(display, window, 0, 0, attributes->width, attributes->height, AllPlanes, ZPixmap);
}

static int look(Window window) {
    XWindowAttributes attributes;
    XImage* image = windowImage(window, &attributes);
    if (!image) return 1;
    int x0 = attributes.width, y0 = attributes.height, x1 = -1, y1 = -1;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            if (!channel(pixel, image->red_mask) && !channel(pixel, image->green_mask) &&
                !channel(pixel, image->blue_mask))
                continue;
            if (x < x0) x0 = x;
            if (y < y0) y0 = y;
            if (x > x1) x1 = x;
            if (y > y1) y1 = y;
        }
    }
    XDestroyImage(image);
    std::printf("%d %d %d %d %d %d\n", attributes.width, attributes.height, x0, y0, x1, y1);
    return 0;
}

static int grab(Window window) {
    XWindowAttributes attributes;
    XImage* image = windowImage(window, &attributes);
    if (!image) return 1;
    std::printf("P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            std::putchar((int)channel(pixel, image->red_mask));
            std::putchar((int)channel(pixel, image->green_mask));
            std::putchar((int)channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xlend make WxH [X Y [white]] | resize ID WxH | unmap ID | map ID | look ID | grab ID\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xlend: cannot open the display\n");
        return 1;
    }
    if (!std::strcmp(argv[1], "make")) return make(argc, argv);
    Window window = std::strtoul(argv[2], nullptr, 0);
    int status = 0;
    unsigned width, height;
    if (!std::strcmp(argv[1], "resize") && argc == 4 && parseSize(argv[3], &width, &height))
        XResizeWindow(display, window, width, height);
    else if (!std::strcmp(argv[1], "unmap"))
        XUnmapWindow(display, window);
    else if (!std::strcmp(argv[1], "map"))
        XMapWindow(display, window);
    else if (!std::strcmp(argv[1], "look"))
        status = look(window);
    else if (!std::strcmp(argv[1], "grab"))
        status = grab(window);
    else
        status = 2;
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
