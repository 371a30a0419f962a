// Placeholder until the scene is built: hands over on its first frame.
#include "traileffect.h"
#include "fadeeffect.h"

TrailEffect::TrailEffect() {}
TrailEffect::~TrailEffect() {}
Effect* TrailEffect::update() { return new FadeEffect(0.05f, 0.15f, 0.15f, FadeEffect::NextGreet, 0.3f, 0.4f, 0.5f, 140); }
void TrailEffect::render() {}
