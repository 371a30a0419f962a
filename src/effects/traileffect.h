// Eight invisible heads run along looping curves and drop glowing sprites
// that fly towards the viewer; then a fade leads to the greetings.
#ifndef ZIMBO_TRAILEFFECT_H
#define ZIMBO_TRAILEFFECT_H

#include <vector>

#include "effect.h"

class TrailEffect : public Effect {
public:
    // A head, or a sprite: a copy of a head taken when dropped, of which
    // only the life changes afterwards.
    struct Trail {
        int kind;     // 0-3: quarter of the trail texture (red, green, blue, grey)
        float angle;  // position along the head's curve, degrees
        float speed;  // degrees per frame
        float x, y;
        float life;   // remaining life; a sprite is drawn at depth -life
    };

    TrailEffect();
    ~TrailEffect() override;
    Effect* update() override;
    void render() override;

private:
    int frameCount;                // frames counted from 0; compared before the increment
    std::vector<Trail> heads;      // the moving heads, never drawn
    std::vector<Trail> particles;  // the sprites, oldest first
    int emitCounter;               // countdown to the next drop
    int ending;                    // 1 once no more sprites are dropped
};

#endif
