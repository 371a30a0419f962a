// The shared unit cube (-1..1 on every axis), compiled once.
#ifndef ZIMBO_CUBE_H
#define ZIMBO_CUBE_H

void initMisc();
// Draws the cube at a uniform scale; leaves the matrices as it found them.
void drawBox(float scale);

#endif
