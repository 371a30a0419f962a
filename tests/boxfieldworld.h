// The box field's one world for a test program: the demo builds it once,
// and so does every test that needs it, whichever runs first.
#ifndef ZIMBO_BOXFIELDWORLD_H
#define ZIMBO_BOXFIELDWORLD_H

#include "boxfield.h"

inline void boxfieldTestWorld() {
    static bool ready = false;
    if (ready) return;
    boxfieldInit();
    ready = true;
}

#endif
