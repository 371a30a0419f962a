// The demo's own measures: a screen of 640 by 480 pixels (origin at the top
// left, y down) that captions and overlays are placed on, and angles in
// degrees, turned into radians by one single-precision factor on which the
// timelines and the captions' wobble depend.
#ifndef ZIMBO_SCREEN_H
#define ZIMBO_SCREEN_H

static const float degreesToRadians = 0.017453292f;

// Replaces the projection matrix by one that maps screen pixels, depth 0 to
// 10, onto the picture. The caller pushes and pops the projection itself.
void screenPixelProjection();

#endif
