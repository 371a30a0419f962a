#ifndef ZIMBO_GREETEFFECT_H
#define ZIMBO_GREETEFFECT_H

#include "effect.h"

class GreetEffect : public Effect {
public:
    GreetEffect();
    ~GreetEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
