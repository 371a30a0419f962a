#ifndef ZIMBO_ENDFADEEFFECT_H
#define ZIMBO_ENDFADEEFFECT_H

#include "effect.h"

class EndFadeEffect : public Effect {
public:
    EndFadeEffect();
    ~EndFadeEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
