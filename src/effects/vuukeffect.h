#ifndef ZIMBO_VUUKEFFECT_H
#define ZIMBO_VUUKEFFECT_H

#include "effect.h"

class VuukEffect : public Effect {
public:
    VuukEffect();
    ~VuukEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
