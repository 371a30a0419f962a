#include "fadeeffect.h"

#include <GL/gl.h>

#include "boxscreffect.h"
#include "greeteffect.h"
#include "pipeeffect.h"
#include "textview.h"
#include "traileffect.h"

FadeEffect::FadeEffect(float r0, float g0, float b0, NextEffect next, float r1, float g1, float b1, int frames)
    : red(r0), green(g0), blue(b0), framesLeft(frames), next(next) {
    // A count of 0 or less hands over on the first update and never uses the
    // steps, so it must not divide by zero here.
    float divisor = frames != 0 ? (float)frames : 1.0f;
    stepRed = (r1 - r0) / divisor;
    stepGreen = (g1 - g0) / divisor;
    stepBlue = (b1 - b0) / divisor;
    glClearColor(r0, g0, b0, 0);
    textviewClear();
}

FadeEffect::~FadeEffect() {}

Effect* FadeEffect::update() {
    glClearColor(red, green, blue, 0);
    int left = framesLeft--;
    // Accumulated frame by frame, not recomputed: the timeline depends on it.
    red += stepRed;
    green += stepGreen;
    blue += stepBlue;
    if (left > 0) return this;
    switch (next) {
    case NextBoxScr: return new BoxScrEffect;
    case NextPipe: return new PipeEffect;
    case NextTrail: return new TrailEffect;
    case NextGreet: return new GreetEffect;
    }
    // Outside the list: the chain ends here.
    return nullptr;
}

void FadeEffect::render() {}
