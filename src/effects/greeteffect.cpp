#include "greeteffect.h"

#include <GL/gl.h>

#include "boxfield.h"
#include "chain.h"
#include "random.h"
#include "textures.h"
#include "textview.h"

// Shown in this order. Each fits a size-6 caption on the screen (at most 12
// characters) and uses only characters the font draws.
static const char* const greetings[] = {
    "zorbelux",   "kiffelmoo",   "tuppadoo",  "snorkvist",   "plopparit", "vaxelbunt", "gruumsoft",
    "nibbleklo",  "quaxxo",      "fuzzbarn",  "moltrenki",   "pixdorf",   "olvanto",   "brummix 101",
    "tiksu crew", "hopsukka",    "(wobblers)", "kvarkkipuu", "jaffakuu",  "lumpix inc.", "droomsoft",
    "zeppolinni", "urpo10",      "ykskaks",   "blibbo",      "snuffeli",  "kvorx",     "glimmerkatt",
};
static const int greetingCount = 28;
static_assert(sizeof greetings / sizeof greetings[0] == greetingCount, "one text per greeting");

static const int captionSize = 6;     // font cells of 48 pixels
static const int captionSpan = 630;   // caption x is drawn below 630 - width
static const int rowSpacing = 160;    // row centres at 80, 240, 400
static const int topRowCentre = 80;
static const int firstGreeting = 180;  // frames of empty pen before the first
static const int greetingInterval = 45;  // countdown reset: a step every 46 frames
static const float floorHalf = 3.51f;  // a little wider than the walls at +-3

GreetEffect::GreetEffect()
    : spin(0), distance(8), tilt(0), greetCount(0), countdown(firstGreeting), finished(0), textIds{-1, -1, -1} {
    textviewClear();
    glClearColor(0.3f, 0.3f, 0.4f, 0);
    initLight(0, 0, 10, 0, 200, 200, 200, 0, 0, 0);
}

GreetEffect::~GreetEffect() {}

Effect* GreetEffect::update() {
    spin += 0.25f;
    if (!finished) {
        int old = countdown--;
        if (old <= 0) {
            // The oldest caption goes; the first three steps remove id -1,
            // which the text view ignores.
            textviewRemove(textIds[0]);
            textIds[0] = textIds[1];
            textIds[1] = textIds[2];
            textIds[2] = -1;
            if (greetCount < greetingCount) {
                const char* s = greetings[greetCount++];
                int r = randomNext();
                int w = textviewWidth(s, captionSize);
                int h = textviewHeight(s, captionSize);
                int x = r % (captionSpan - w);
                int y = (greetCount % 3) * rowSpacing - h / 2 + topRowCentre;
                textIds[2] = textviewWrite(s, x, y, captionSize);
                boxfieldAdd(textureGreet);
            }
            countdown = greetingInterval;
            if (greetCount >= greetingCount && textIds[0] == -1) finished = 1;
        }
        if (!finished) {
            boxfieldUpdate();
            return this;
        }
    }
    // End phase: the camera pulls back and swings away; the frame that ends
    // the scene does not step the world.
    distance += 0.09f;
    tilt += 0.4f;
    if (tilt > 30) return chainAfter(ChainGreet);
    boxfieldUpdate();
    return this;
}

void GreetEffect::render() {
    glRotatef(-3 * tilt, 1, 0, 0);
    glRotatef(-tilt, 0, 1, 0);
    glTranslatef(0, 0, -distance);
    glRotatef(35, 1, 0, 0);
    glRotatef(spin, 0, 1, 0);

    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0};
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
    boxfieldRender();
    // The pile once more, mirrored below the floor, seen through it.
    glScalef(1, -1, 1);
    boxfieldRender();

    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setTexture(textureGreetFloor, textureGreetFloorCLUT);
    // Still under the mirror scale, which leaves the plane y = 0 in place.
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(0, 1, 0);
    glTexCoord2f(0, 1); glVertex3f(-floorHalf, 0, floorHalf);
    glTexCoord2f(1, 1); glVertex3f(floorHalf, 0, floorHalf);
    glTexCoord2f(0, 0); glVertex3f(-floorHalf, 0, -floorHalf);
    glTexCoord2f(1, 0); glVertex3f(floorHalf, 0, -floorHalf);
    glEnd();
}
