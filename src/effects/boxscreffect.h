#ifndef ZIMBO_BOXSCREFFECT_H
#define ZIMBO_BOXSCREFFECT_H

#include "effect.h"

class BoxScrEffect : public Effect {
public:
    BoxScrEffect();
    ~BoxScrEffect() override;
    Effect* update() override;
    void render() override;
};

#endif
