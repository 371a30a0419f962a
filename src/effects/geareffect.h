// Two meshing gears rise into place, turn, show two captions and drift
// apart; then a fade leads to the pipes.
#ifndef ZIMBO_GEAREFFECT_H
#define ZIMBO_GEAREFFECT_H

#include "effect.h"

class GearEffect : public Effect {
public:
    GearEffect();
    ~GearEffect() override;
    Effect* update() override;
    void render() override;

private:
    // Compiles the gear mesh (axis along y) into displayList.
    void buildGear();

    unsigned int displayList;  // the gear mesh, 0 until built
    float rise;                // vertical offset of the gears; moves up to 0
    float spread;              // extra distance between the centres in the end phase
    float angle;               // turn of the gears about their axis, degrees
    int captionCounter;        // counts down through 0 into negative values
    int sceneCounter;          // counts down through 0 into negative values
};

#endif
