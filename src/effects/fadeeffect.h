// A transition that moves the clear colour in equal steps from one colour to
// another, then hands over to the scene it names.
#ifndef ZIMBO_FADEEFFECT_H
#define ZIMBO_FADEEFFECT_H

#include "effect.h"

class FadeEffect : public Effect {
public:
    // Any int is a valid value: one outside the list ends the chain.
    enum NextEffect : int { NextBoxScr = 0, NextPipe = 1, NextTrail = 2, NextGreet = 3 };

    FadeEffect(float r0, float g0, float b0, NextEffect next, float r1, float g1, float b1, int frames);
    ~FadeEffect() override;
    Effect* update() override;
    void render() override;

private:
    float red, green, blue;               // clear colour the next update sets
    float stepRed, stepGreen, stepBlue;   // added to the colour every frame
    int framesLeft;                       // frames still to run before the hand-over
    NextEffect next;
};

#endif
