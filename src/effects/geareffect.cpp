// Placeholder until the scene is built: hands over on its first frame.
#include "geareffect.h"
#include "fadeeffect.h"

GearEffect::GearEffect() {}
GearEffect::~GearEffect() {}
Effect* GearEffect::update() { return new FadeEffect(0.1f, 0.05f, 0.15f, FadeEffect::NextPipe, 0, 0, 0, 140); }
void GearEffect::render() {}
