#ifndef ZIMBO_GEAREFFECT_H
#define ZIMBO_GEAREFFECT_H

#include "effect.h"

class GearEffect : public Effect {
public:
    GearEffect();
    ~GearEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
