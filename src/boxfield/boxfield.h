// A small rigid-body world: random boxes dropped into a walled pen, stepped
// by ODE with bouncing contacts, and drawn textured in the caller's frame.
#ifndef ZIMBO_BOXFIELD_H
#define ZIMBO_BOXFIELD_H

#include <ode/ode.h>

// One simulated box; copies share the library objects.
struct BoxObject {
    unsigned int texture;  // bound when the box is drawn
    dBodyID body;
    dGeomID geom;          // a box of the same size, attached to the body
};

// Creates the world, the pen (floor y = 0, walls at x, z = +-3) and an empty
// list of boxes. Called before anything else here; called again, it gives
// up the world and its boxes and makes them afresh, as at start-up, down
// to the library's random draws.
void boxfieldInit();
// Drops one box of random size and orientation above the middle of the pen.
void boxfieldAdd(int texture);
// Two world steps of 0.04.
void boxfieldUpdate();
// Draws every box in the current modelview frame; leaves the matrix stack
// as it found it but changes the bound texture.
void boxfieldRender();

// For inspection (tests, tools): the boxes in the order they were added,
// the world, the collision space (the pen's five planes and every box),
// and the contact callback that boxfieldUpdate hands to
// dSpaceCollide.
int boxfieldCount();
BoxObject boxfieldBox(int index);
dWorldID boxfieldWorldID();
dSpaceID boxfieldSpaceID();
void boxfieldNearCallback(void* data, dGeomID o1, dGeomID o2);

#endif
