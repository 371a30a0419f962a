#include "chain.h"

#include "boxscreffect.h"
#include "endfadeeffect.h"
#include "fadeeffect.h"
#include "geareffect.h"
#include "vuukeffect.h"

Effect* chainFirst() { return new VuukEffect; }

Effect* chainAfter(ChainScene scene) {
    // A fade starts from the colour the scene before it ended on and moves,
    // over 140 frames, to the one the scene after it begins with.
    switch (scene) {
    case ChainVuuk: return new BoxScrEffect;
    case ChainBoxScr: return new GearEffect;
    case ChainGear: return new FadeEffect(0.1f, 0.05f, 0.15f, FadeEffect::NextPipe, 0, 0, 0, 140);
    case ChainPipe: return new FadeEffect(0, 0, 0, FadeEffect::NextTrail, 0.05f, 0.15f, 0.15f, 140);
    case ChainTrail: return new FadeEffect(0.05f, 0.15f, 0.15f, FadeEffect::NextGreet, 0.3f, 0.4f, 0.5f, 140);
    case ChainGreet: return new EndFadeEffect;
    case ChainEndFade: return nullptr;
    }
    return nullptr;
}
