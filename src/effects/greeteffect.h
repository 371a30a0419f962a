// The greetings: 28 names shown one after another, each with a box that
// drops into the physics pen, the pile mirrored in a translucent floor
// under an orbiting camera; then the camera swings away.
#ifndef ZIMBO_GREETEFFECT_H
#define ZIMBO_GREETEFFECT_H

#include "effect.h"

class GreetEffect : public Effect {
public:
    GreetEffect();
    ~GreetEffect() override;
    Effect* update() override;
    void render() override;

    // The timeline, readable so that tests can follow it frame by frame.
    float spin;      // camera orbit about the vertical, degrees; never wrapped
    float distance;  // camera distance; grows in the end phase
    float tilt;      // end-phase swing, degrees; the scene ends past 30
    int greetCount;  // greetings shown so far, the index of the next one
    int countdown;   // frames until the next greeting step
    int finished;    // set once the last caption has gone: the end phase
    int textIds[3];  // captions on screen, oldest first; -1 for an empty slot
};

#endif
