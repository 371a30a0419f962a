// A small rigid-body world: random boxes dropped into a walled pen.
#ifndef ZIMBO_BOXFIELD_H
#define ZIMBO_BOXFIELD_H

void boxfieldInit();
void boxfieldAdd(int texture);
// Two world steps.
void boxfieldUpdate();
// Draws every box in the current modelview frame.
void boxfieldRender();

#endif
