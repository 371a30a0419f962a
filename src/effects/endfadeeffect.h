// The closing scene: two centred caption lines on blue-grey, then a dark
// ring closes in from the screen's edges like an iris, and the program ends.
#ifndef ZIMBO_ENDFADEEFFECT_H
#define ZIMBO_ENDFADEEFFECT_H

#include "effect.h"

class EndFadeEffect : public Effect {
public:
    EndFadeEffect();
    ~EndFadeEffect() override;
    Effect* update() override;
    void render() override;

    // The timeline, readable so that tests can follow it frame by frame.
    float radius;            // open disc inside the ring, screen pixels
    int titleX, titleY;      // top left of the first line
    int subtitleX, subtitleY;  // top left of the second line
    int frame;               // update calls so far

private:
    float ringCos[360], ringSin[360];  // cosine and sine of every whole degree, for the ring
};

#endif
