// Placeholder until the scene is built: hands over on its first frame.
#include "endfadeeffect.h"


EndFadeEffect::EndFadeEffect() {}
EndFadeEffect::~EndFadeEffect() {}
Effect* EndFadeEffect::update() { return nullptr; }
void EndFadeEffect::render() {}
