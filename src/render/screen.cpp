/*
 * Replaces the projection so drawing is placed in 640 by 480 screen pixels.
 */
#include "screen.h"

#include <GL/gl.h>

void screenPixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is 479 and top is 0, so y grows downward.
    glOrtho(0, 639, 479, 0, 0, 10);
}
