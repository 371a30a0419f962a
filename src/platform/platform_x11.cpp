// What the two X hosts share: the freeglut window and the lent window.
#include <X11/Xlib.h>  // the connection's loss
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "output.h"
#include "platform_internal.h"

std::string x11DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name && *name ? name : "";
}

// Xlib's handler for a lost connection may not return, and Mesa would then
// talk to the lost connection on the way out. What the demo has written is
// kept (its log, up to this frame), then one line, no hidden file left, and
// out at once.
static int x11ConnectionLost(Display*) {
    endAbruptly();
    outputRemoveTemporaries();
    std::string line =
        "zimbokvarri: lost the X display " + x11DisplayName() + " (the X server was shut down or the connection broke)\n";
    ssize_t said = write(2, line.data(), line.size());
    (void)said;  // nothing more to do when even that fails
    _exit(1);
}

void x11CatchConnectionLoss() { XSetIOErrorHandler(x11ConnectionLost); }

bool platformSoftwareRenderer() {
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    if (!renderer) return true;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (std::strstr(renderer, name)) return true;
    return false;
}
