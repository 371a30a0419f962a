// The order of the scenes, decided here alone: a scene that ends asks for
// the one after it and returns what it gets, and a fade asks for the scene
// it names. No scene knows another scene's class.
#ifndef ZIMBO_CHAIN_H
#define ZIMBO_CHAIN_H

#include "fadeeffect.h"

class Effect;

// The scenes that hand over by themselves, in the order they play.
enum ChainScene { ChainIntro, ChainBoxWave, ChainGears, ChainPipes, ChainTrails, ChainGreetings, ChainClosing };

// The first scene of the demo, new.
Effect* chainFirst();
// The scene that follows `scene`, new (a fade where one joins them); null
// after the closing scene, which ends the demo.
Effect* chainAfter(ChainScene scene);
// The scene a fade hands over to, new; null for a value outside the list.
Effect* chainAfterFade(FadeEffect::NextEffect next);

#endif
