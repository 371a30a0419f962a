// Placeholder until the scene is built: hands over on its first frame.
#include "boxscreffect.h"
#include "geareffect.h"

BoxScrEffect::BoxScrEffect() {}
BoxScrEffect::~BoxScrEffect() {}
Effect* BoxScrEffect::update() { return new GearEffect; }
void BoxScrEffect::render() {}
