#include "geareffect.h"

#include <GL/gl.h>

#include <cmath>

#include "chain.h"
#include "screen.h"
#include "textview.h"

// The gear's shape, in its own coordinates with the axis along y.
static const float gearHalfThickness = 0.2f;
static const float gearHole = 0.5f;   // radius of the central hole
static const float gearRoot = 1.75f;  // radius between the teeth
static const float gearTip = 2.0f;    // radius of the tooth tips
static const int gearStep = 5;        // degrees between rim vertices
static const int gearToothPitch = 20; // a flank every 20 degrees: 9 teeth and 9 gaps

GearEffect::GearEffect()
    : displayList(0), rise(-3.0f), spread(0), angle(0), captionCounter(300), sceneCounter(1200) {
    buildGear();
    glClearColor(0.1f, 0.05f, 0.15f, 0);
    initLight(0, 0, 10, -10, 100, 100, 255, 0, 0, 0);
    initLight(1, 0, -10, 10, 100, 255, 100, 0, 0, 0);
    textviewClear();
}

GearEffect::~GearEffect() {
    if (displayList) glDeleteLists(displayList, 1);
}

static float gearCos[360], gearSin[360];  // cosine and sine of every whole degree, for the mesh

// One pair of a strip: two vertices at angle `a` (degrees), at radius and
// height (r0, y0) and (r1, y1), both with the normal (nx, ny, nz).
static void gearPair(int a, float r0, float y0, float r1, float y1, float nx, float ny, float nz) {
    glNormal3f(nx, ny, nz);
    glVertex3f(gearCos[a] * r0, y0, gearSin[a] * r0);
    glNormal3f(nx, ny, nz);
    glVertex3f(gearCos[a] * r1, y1, gearSin[a] * r1);
}

// The wall of the hole; each normal points to the axis from the step's
// start angle, 5 degrees behind its vertices.
static void gearHoleWall() {
    glBegin(GL_TRIANGLE_STRIP);
    gearPair(0, gearHole, -gearHalfThickness, gearHole, gearHalfThickness, -gearCos[0], 0, -gearSin[0]);
    for (int i = 0; i < 360; i += gearStep)
        gearPair((i + gearStep) % 360, gearHole, -gearHalfThickness, gearHole, gearHalfThickness, -gearCos[i], 0,
                 -gearSin[i]);
    glEnd();
}

// The outer rim, stepping between root (t = 1) and tip (t = 0) at every
// flank; a flank's normal leans 45 degrees ahead and is not unit length.
static void gearRim() {
    const float bottom = -gearHalfThickness, top = gearHalfThickness;
    glBegin(GL_TRIANGLE_STRIP);
    gearPair(0, gearRoot, bottom, gearRoot, top, gearCos[0], 0, gearSin[0]);
    int t = 1;
    for (int i = 0; i < 360; i += gearStep) {
        int j = (i + gearStep) % 360;
        int next = i % gearToothPitch == 0 ? 1 - t : t;
        float nx = gearCos[i], nz = gearSin[i];
        if (next != t) {
            nx = 0.5f * (gearCos[i] - gearSin[i]);
            nz = 0.5f * (gearSin[i] + gearCos[i]);
            float r = t ? gearRoot : gearTip;
            gearPair(j, r, bottom, r, top, nx, 0, nz);
        }
        float r = next ? gearRoot : gearTip;
        gearPair(j, r, bottom, r, top, nx, 0, nz);
        t = next;
    }
    glEnd();
}

// The top face of the ring, out to the root.
static void gearFace() {
    const float top = gearHalfThickness;
    glBegin(GL_TRIANGLE_STRIP);
    gearPair(0, gearHole, top, gearRoot, top, 0, 1, 0);
    for (int i = 0; i < 360; i += gearStep) gearPair((i + gearStep) % 360, gearHole, top, gearRoot, top, 0, 1, 0);
    glEnd();
}

// The tops of the nine teeth, each its own strip; the first begins at 0
// degrees rather than at its flank.
static void gearToothTops() {
    const float top = gearHalfThickness;
    for (int k = 0; k < 360; k += 2 * gearToothPitch) {
        glBegin(GL_TRIANGLE_STRIP);
        if (k == 0) gearPair(0, gearRoot, top, gearTip, top, 0, 1, 0);
        for (int i = k; i <= k + gearToothPitch; i += gearStep)
            gearPair((i + gearStep) % 360, gearRoot, top, gearTip, top, 0, 1, 0);
        glEnd();
    }
}

void GearEffect::buildGear() {
    for (int a = 0; a < 360; ++a) {
        float radians = (float)a * degreesToRadians;
        gearCos[a] = std::cos(radians);
        gearSin[a] = std::sin(radians);
    }
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    gearHoleWall();
    gearRim();
    gearFace();
    gearToothTops();
    glEndList();
}

Effect* GearEffect::update() {
    rise += 0.1f;
    if (rise > 0) rise = 0;
    angle += 0.4f;

    if (spread > 0) {
        spread += 0.1f;
        if (spread > 20) return chainAfter(ChainGear);
    }

    if (--captionCounter == 0) {
        textviewWrite("rattaat on", 20, 20, 4);
        textviewWrite("muodokkaita", 20, 20 + textviewHeight("rattaat", 4), 4);
    }
    if (captionCounter == -200) {
        const char* text = "gears are formy";
        textviewWrite(text, 620 - textviewWidth(text, 3), 460 - textviewHeight(text, 3), 3);
    }
    if (--sceneCounter == -1) {
        textviewClear();
        spread += 0.1f;
    }
    return this;
}

void GearEffect::render() {
    glTranslatef(0, 0, -7);
    glRotatef(30, 1, 0, 0);
    glRotatef(30, 0, 1, 0);
    // The text view switches lighting off after every frame.
    glEnable(GL_LIGHTING);
    // Centres a tip radius plus a root radius apart, so the teeth mesh.
    float d = (spread + 3.75f) * 0.5f;

    glPushMatrix();
    glTranslatef(-d, rise, 0);
    glRotatef(angle, 0, 1, 0);
    glCallList(displayList);
    glPopMatrix();

    // The second gear turns the other way, 10 degrees (half a tooth pitch)
    // out of phase, so a tooth always meets a gap.
    glPushMatrix();
    glTranslatef(d, -rise, 0);
    glRotatef(-angle - 10, 0, 1, 0);
    glCallList(displayList);
    glPopMatrix();
}
