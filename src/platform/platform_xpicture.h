// The picture shown by the X server: for a software rasteriser, whose own
// scaling costs more than many a frame, the picture is read once and the
// server copies or scales it into the window (platform_xpicture.cpp).
#ifndef ZIMBO_PLATFORM_XPICTURE_H
#define ZIMBO_PLATFORM_XPICTURE_H

#include <X11/Xlib.h>

// Prepares showing the picture (already made, best kept in X order:
// pictureKeepInXOrder) in `window`; false, with nothing left behind, when
// the server has no RENDER extension or refuses.
bool xpictureOpen(Display* display, Window window);
// Shows the picture just drawn in the largest centred 4:3 area of the
// window, which is width x height, smoothly scaled, with black around it.
void xpictureShow(int width, int height);
// Frees what xpictureOpen made; when the connection is already gone, only
// forgets it.
void xpictureClose(bool connectionAlive);

#endif
