// Steps the box field as the greetings scene does, and prints every box's
// place after every frame, exactly (C's hexadecimal floats), so that two
// builds of the physics (the desktop's libode and the browser's ODE from
// Debian's source, compiled to WebAssembly) can be compared to the bit.
//
// The scene, counted in its own frames: a greeting every 46 frames from
// frame 181, 28 in all, each dropping a box before that frame's step; two
// world steps every frame up to 1635, the last the world is stepped.
//
// Lines: "box INDEX LX LY LZ" when a box is dropped (its side lengths),
// then "frame F INDEX X Y Z R0 ... R8" for every box after every frame
// (position, then the rotation's three rows).
#include <cstdio>

#include "boxfield.h"

#ifdef ZIMBO_BOXFIELD_ALONE
// Built with the box field's source alone (for the browser, where the rest
// of the demo is not built here): the drawing and tracing it links to are
// never reached by stepping, and stand empty.
unsigned int* textureGreetCLUT;
void setTexture(unsigned int, unsigned int*) {}
void traceBox(float, float, float) {}
#endif

static const int greetFirst = 181;     // the first greeting's frame
static const int greetInterval = 46;   // frames between greetings
static const int greetCount = 28;
static const int lastStepFrame = 1635;  // the end phase's last stepped frame

int main() {
    boxfieldInit();
    int dropped = 0;
    for (int frame = 1; frame <= lastStepFrame; ++frame) {
        if (dropped < greetCount && frame == greetFirst + greetInterval * dropped) {
            boxfieldAdd(0);
            dVector3 lengths;
            dGeomBoxGetLengths(boxfieldBox(dropped).geom, lengths);
            std::printf("box %d %a %a %a\n", dropped, lengths[0], lengths[1], lengths[2]);
            ++dropped;
        }
        boxfieldUpdate();
        for (int i = 0; i < boxfieldCount(); ++i) {
            dGeomID geom = boxfieldBox(i).geom;
            const dReal* p = dGeomGetPosition(geom);
            const dReal* r = dGeomGetRotation(geom);
            std::printf("frame %d %d %a %a %a %a %a %a %a %a %a %a %a %a\n", frame, i, p[0], p[1], p[2], r[0], r[1],
                        r[2], r[4], r[5], r[6], r[8], r[9], r[10]);
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
