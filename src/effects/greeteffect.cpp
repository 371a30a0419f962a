// Placeholder until the scene is built: hands over on its first frame.
#include "greeteffect.h"
#include "endfadeeffect.h"

GreetEffect::GreetEffect() {}
GreetEffect::~GreetEffect() {}
Effect* GreetEffect::update() { return new EndFadeEffect; }
void GreetEffect::render() {}
