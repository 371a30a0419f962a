// The intro: the makers' and the title's captions over a stream of tumbling
// translucent cubes; hands over to the box wave once the last cube is gone.
#ifndef ZIMBO_VUUKEFFECT_H
#define ZIMBO_VUUKEFFECT_H

#include <vector>

#include "effect.h"

class VuukEffect : public Effect {
public:
    // One falling cube.
    struct Box {
        unsigned int texture;  // one of the three flat colours
        float x, y;            // position before the scene's turn
        float speedX;          // shrinks a little every frame
        float speedY;          // constant fall
        float angle;           // degrees
        float spin;            // degrees per frame
        int dead;              // fallen out of sight, to be removed
    };

    VuukEffect();
    ~VuukEffect() override;
    Effect* update() override;
    void render() override;

private:
    void step();        // the next step of the caption script
    void releaseBox();  // appends a new cube at the top of the stream

    int state;               // step of the caption script, 0 to 11
    int countdown;           // frames until the next script step
    int boxesLeft;           // boxes the stream may still release; runs while positive
    int spawnTimer;          // frames until the stream releases the next box
    std::vector<Box> boxes;  // the boxes on screen, oldest first
};

#endif
