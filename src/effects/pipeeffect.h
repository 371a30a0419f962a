#ifndef ZIMBO_PIPEEFFECT_H
#define ZIMBO_PIPEEFFECT_H

#include "effect.h"

class PipeEffect : public Effect {
public:
    PipeEffect();
    ~PipeEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
