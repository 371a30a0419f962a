#include "boxscreffect.h"

#include <GL/gl.h>

#include "cube.h"
#include "chain.h"
#include "textview.h"

static const int fieldHalf = 10;      // cubes from -10 to 10 on x and y: 21x21
static const float fieldDepth = -16;
static const float columnPhase = 5;   // wave degrees per column
static const float rowPhase = 8;      // wave degrees per row
static const int clockHeld = -99999;  // the caption clock before the field has settled

BoxScrEffect::BoxScrEffect() : spin(0), tilt(90), phase(0), frame(clockHeld), leaving(0) {
    glClearColor(0.01f, 0.01f, 0.08f, 0);
    initLight(0, 0, 0, -10, 56, 190, 250, 0, 0, 0);
    textviewClear();
}

BoxScrEffect::~BoxScrEffect() {}

Effect* BoxScrEffect::update() {
    spin += 0.3f;
    phase += 2;

    int clock = frame++;
    switch (clock) {
    case 60:
        textviewWrite("aaltokuviot on in", 20, 20, 4);
        break;
    case 90: {
        const char* text = "waves are hot";
        textviewWrite(text, 620 - textviewWidth(text, 3), 460 - textviewHeight(text, 3), 3);
        break;
    }
    case 250:
        textviewClear();
        break;
    case 270:
        leaving = 1;
        break;
    default:
        break;
    }

    if (leaving) {
        tilt += 0.8f;
        if (tilt > 90) return chainAfter(ChainBoxScr);
    } else {
        tilt -= 1;
        if (tilt < 0) {
            // Face-on: the background changes and the caption clock starts,
            // however long the swing-in took.
            tilt = 0;
            glClearColor(0.1f, 0.05f, 0.15f, 0);
            if (frame < 0) frame = 0;
        }
    }
    return this;
}

void BoxScrEffect::render() {
    // The text view switches lighting off after every frame.
    glEnable(GL_LIGHTING);
    glRotatef(-tilt, 1, 0, 0);
    glRotatef(spin, 0, 0, 1);
    // The cubes are closed and opaque, so the faces turned away from the
    // viewer are always hidden behind their own front faces; not rasterising
    // them halves the cost of the heaviest field of the demo (only where a
    // back and a front face tie in depth on a silhouette can a pixel change,
    // about one a frame). Culling is switched off again at once: the trail
    // scene's sprites and the captions are not wound for it.
    glEnable(GL_CULL_FACE);
    for (int row = -fieldHalf; row <= fieldHalf; ++row) {
        float y = (float)row;
        for (int column = -fieldHalf; column <= fieldHalf; ++column) {
            float x = (float)column;
            float a = (phase + x * columnPhase) + y * rowPhase;
            glPushMatrix();
            glTranslatef(x, y, fieldDepth);
            glRotatef(a, 1, 0, 0);
            glRotatef(a, 0, 1, 0);
            drawBox(1);
            glPopMatrix();
        }
    }
    glDisable(GL_CULL_FACE);
}
