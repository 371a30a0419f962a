// The order of the scenes: a scene that ends asks here for the one after
// it and returns what it gets. A fade is handed, as a value, the scene it
// leads to, and makes that scene itself.
#ifndef ZIMBO_CHAIN_H
#define ZIMBO_CHAIN_H

class Effect;

// The scenes that hand over by themselves, named by their classes, in the
// order they play.
enum ChainScene { ChainVuuk, ChainBoxScr, ChainGear, ChainPipe, ChainTrail, ChainGreet, ChainEndFade };

// The first scene of the demo, new.
Effect* chainFirst();
// The scene that follows `scene`, new (a fade where one joins them); null
// after the closing scene, which ends the demo.
Effect* chainAfter(ChainScene scene);

#endif
