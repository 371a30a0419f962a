#ifndef ZIMBO_TRAILEFFECT_H
#define ZIMBO_TRAILEFFECT_H

#include "effect.h"

class TrailEffect : public Effect {
public:
    TrailEffect();
    ~TrailEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
