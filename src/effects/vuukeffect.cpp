#include "vuukeffect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "chain.h"
#include "cube.h"
#include "random.h"
#include "textures.h"
#include "textview.h"

static const int streamBoxes = 2000;      // boxesLeft when the stream starts
static const int spawnInterval = 10;      // spawnTimer after a release: a box every 11 frames
static const float startY = 4;            // every box starts at (0, startY)
static const float fallSpeed = -0.05f;    // speedY of every box
static const float speedDecay = 0.995f;   // speedX shrinks by this every frame
static const float deadBelow = -4;        // a box lower than this is gone
static const float boxDepth = -7;
static const int finalCountdown = 999999; // the last script step waits for ever
// Fifteen boxes live at once at most (160 frames each, one every 11).
static const size_t mostBoxes = 16;

VuukEffect::VuukEffect() : state(0), countdown(0), boxesLeft(0), spawnTimer(0) {
    // Reserved once, so the stream never allocates while it runs.
    boxes.reserve(mostBoxes);
    textviewClear();
    glClearColor(0.01f, 0.01f, 0.08f, 0);
    initLight(0, 0, 0, -10, 255, 170, 155, 0, 0, 0);
}

VuukEffect::~VuukEffect() {}

// A random value from -1 to 1 in steps of 0.0001.
static float vuukRandom() { return (float)((randomNext() % 20001) - 10000) * 0.0001f; }

void VuukEffect::releaseBox() {
    Box box;
    box.texture = vuukColor[boxesLeft % 3];
    box.x = 0;
    box.y = startY;
    box.speedY = fallSpeed;
    box.dead = 0;
    // Four draws, in this order: speed, angle, spin magnitude, spin sign.
    box.speedX = vuukRandom() * 0.033333335f;
    box.angle = vuukRandom() * 360;
    box.spin = (float)(std::fabs(vuukRandom()) + 0.2);
    if (vuukRandom() < 0) box.spin = -box.spin;
    boxes.push_back(box);
}

// Centred captions at the top, right-aligned ones 20 pixels from the
// bottom right corner.
static void vuukWriteCentred(const char* text, int y) {
    textviewWrite(text, (640 - textviewWidth(text, 4)) / 2, y, 4);
}

static void vuukWriteRight(const char* text, int lines) {
    textviewWrite(text, 620 - textviewWidth(text, 3), 460 - lines * textviewHeight(text, 3), 3);
}

void VuukEffect::step() {
    switch (state) {
    case 0:
        state = 1;
        countdown = 0;
        break;
    case 1:
        state = 2;
        countdown = 400;
        break;
    case 2:
        state = 3;
        countdown = 200;
        textviewClear();
        vuukWriteCentred("vuuk esittelee", 100);
        break;
    case 3:
        state = 4;
        countdown = 230;
        vuukWriteRight("vuuk presents", 1);
        break;
    case 4:
        state = 5;
        countdown = 100;
        textviewClear();
        break;
    case 5:
        state = 6;
        countdown = 200;
        boxesLeft = streamBoxes;
        break;
    case 6:
        state = 7;
        countdown = 90;
        vuukWriteCentred("n\xe4" "in tehd\xe4\xe4" "n", 100);
        break;
    case 7:
        state = 8;
        countdown = 250;
        vuukWriteCentred("zimbokvarri", 100 + textviewHeight("zimbokvarri", 4));
        break;
    case 8:
        state = 9;
        countdown = 90;
        vuukWriteRight("glimby vort", 2);
        break;
    case 9:
        state = 10;
        countdown = 300;
        vuukWriteRight("for dummies", 1);
        break;
    case 10:
        // The stream stops before it is looked at in this frame, so the box
        // it would release now never comes.
        boxesLeft = 0;
        [[fallthrough]];
    default:
        // The script is over; the scene waits for its last box to leave.
        state = 11;
        countdown = finalCountdown;
        textviewClear();
        break;
    }
}

Effect* VuukEffect::update() {
    int oldCountdown = countdown--;
    if (oldCountdown <= 0) step();

    if (boxesLeft > 0) {
        int oldTimer = spawnTimer--;
        if (oldTimer <= 0) {
            releaseBox();
            spawnTimer = spawnInterval;
            boxesLeft--;
        }
    }

    for (Box& box : boxes) {
        box.x += box.speedX;
        box.y += box.speedY;
        box.speedX *= speedDecay;
        box.angle += box.spin;
        if (box.y < deadBelow) box.dead = 1;
    }
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const Box& box) { return box.dead != 0; }),
                boxes.end());

    if (state == 11 && boxes.empty()) return chainAfter(ChainVuuk);
    return this;
}

void VuukEffect::render() {
    // The boxes fall down the y axis; turned like this they cross the screen
    // from the upper right towards the lower left.
    glRotatef(-60, 0, 0, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Newest first, as the boxes were always drawn; the translucent cubes
    // are not sorted by depth.
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
        setTexture(box->texture, nullptr);
        glPushMatrix();
        glTranslatef(box->x, box->y, boxDepth);
        glRotatef(box->angle, 1, 0, 0);
        glRotatef(box->angle * 0.7f, 0, 1, 0);
        glRotatef(box->angle * 1.3f, 0, 0, 1);
        drawBox(1);
        glPopMatrix();
    }
}
