#include "endfadeeffect.h"

#include <GL/gl.h>

#include <cmath>

#include "chain.h"
#include "screen.h"
#include "textview.h"

// One byte a character (ISO-8859-1), so each of the umlauts counts once in
// the width that centres the line.
static const char titleText[] = "\xe4isk\xe4 oon t\xf6ll\xf6s!";
static const char subtitleText[] = "mom, i'm on tv!";
static const int titleSize = 4;
static const int subtitleSize = 3;

static const float startRadius = 499;    // just past the screen corners (400 away)
static const int holdFrames = 200;       // frames before the ring starts closing
static const float endRadius = -40;      // a little while fully closed, then the end
static const float outerX = 500, outerY = 350;  // the ellipse that encloses the screen

EndFadeEffect::EndFadeEffect()
    : radius(startRadius), titleX(0), titleY(-100), subtitleX(0), subtitleY(-100), frame(0) {
    textviewClear();
    glClearColor(0.3f, 0.3f, 0.4f, 0);
    // Black light: the ring shows only the ambient share of the material.
    initLight(0, 0, 0, -5, 0, 0, 0, 0, 0, 0);
    // The ring's angles never change, only its radius: the table is made once.
    for (int j = 0; j < 360; ++j) {
        float a = (float)j * degreesToRadians;
        ringCos[j] = std::cos(a);
        ringSin[j] = std::sin(a);
    }
}

EndFadeEffect::~EndFadeEffect() {}

Effect* EndFadeEffect::update() {
    if (frame++ == 0) {
        titleX = (640 - textviewWidth(titleText, titleSize)) / 2;
        titleY = (480 - textviewHeight(titleText, titleSize)) / 2;
        subtitleX = (640 - textviewWidth(subtitleText, subtitleSize)) / 2;
        subtitleY = titleY + textviewHeight(titleText, titleSize);
    }
    if (frame < holdFrames) return this;
    radius -= 1;
    if (radius < endRadius) return chainAfter(ChainEndFade);
    return this;
}

void EndFadeEffect::render() {
    textviewRender(titleText, titleX, titleY, titleSize);
    textviewRender(subtitleText, subtitleX, subtitleY, subtitleSize);

    glEnable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Screen pixels, y down, as the captions are drawn.
    screenPixelProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(320, 240, 0);

    // A band from the inner circle out to the ellipse, closed at angle 0.
    float r = radius > 0 ? radius : 0;
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(r, 0, -1);
    glVertex3f(outerX, 0, -1);
    for (int i = 0; i < 360; ++i) {
        int j = (i + 1) % 360;
        glVertex3f(ringCos[j] * r, ringSin[j] * r, -1);
        glVertex3f(ringCos[j] * outerX, ringSin[j] * outerY, -1);
    }
    glEnd();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
