// The credits: two lumpy textured tubes slide in, spin and stream along
// their axes while the credits appear, then slide out; then a fade leads to
// the trails.
#ifndef ZIMBO_PIPEEFFECT_H
#define ZIMBO_PIPEEFFECT_H

#include "effect.h"

class PipeEffect : public Effect {
public:
    PipeEffect();
    ~PipeEffect() override;
    Effect* update() override;
    void render() override;

private:
    // Compiles one periodic tube segment from rings of random radii into
    // displayList and sets length.
    void buildPipe();

    unsigned int displayList;  // one tube segment, 0 until built
    float offset;              // distance of each tube from the centre along x
    float length;              // length of a segment along its axis, its period
    int frameCount;            // frames counted from 0; compared before the increment
    int ending;                // 1 once the end phase has begun
    float spin;                // turn of the tubes about their own axes, degrees
    float scroll;              // position along the axes, kept within +-length/2
};

#endif
