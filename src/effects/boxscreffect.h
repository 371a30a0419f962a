// The box wave: a 21x21 field of turning cubes swings up into view, turns,
// shows two captions and swings away; then the gears follow.
#ifndef ZIMBO_BOXSCREFFECT_H
#define ZIMBO_BOXSCREFFECT_H

#include "effect.h"

class BoxScrEffect : public Effect {
public:
    BoxScrEffect();
    ~BoxScrEffect() override;
    Effect* update() override;
    void render() override;

private:
    float spin;   // turn of the field about the line of sight, degrees
    float tilt;   // camera tilt, degrees: 90 edge-on below the view, 0 face-on
    float phase;  // phase of the wave, degrees
    int frame;    // caption clock; held far below 0 until the tilt first settles
    int leaving;  // 1 once the closing swing has begun
};

#endif
