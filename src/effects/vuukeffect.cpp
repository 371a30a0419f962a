// Placeholder until the scene is built: hands over on its first frame.
#include "vuukeffect.h"
#include "boxscreffect.h"

VuukEffect::VuukEffect() {}
VuukEffect::~VuukEffect() {}
Effect* VuukEffect::update() { return new BoxScrEffect; }
void VuukEffect::render() {}
