// Placeholder until the box field is built.
#include "boxfield.h"

void boxfieldInit() {}
void boxfieldAdd(int) {}
void boxfieldUpdate() {}
void boxfieldRender() {}
