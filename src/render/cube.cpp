// Placeholder until the cube is built.
#include "cube.h"

void initMisc() {}
void drawBox(float) {}
