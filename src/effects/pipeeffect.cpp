// Placeholder until the scene is built: hands over on its first frame.
#include "pipeeffect.h"
#include "fadeeffect.h"

PipeEffect::PipeEffect() {}
PipeEffect::~PipeEffect() {}
Effect* PipeEffect::update() { return new FadeEffect(0, 0, 0, FadeEffect::NextTrail, 0.05f, 0.15f, 0.15f, 140); }
void PipeEffect::render() {}
