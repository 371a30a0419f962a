#include "traileffect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "chain.h"
#include "screen.h"
#include "textures.h"
#include "textview.h"

static const int trailHeads = 8;
static const float trailLife = 10;       // life of a new sprite, and its starting depth
static const float trailAgeing = 0.1f;   // life lost per frame
static const int trailDropInterval = 2;  // emitCounter after a drop: every third frame
static const int trailLastDropClock = 1500;  // frameCount after which nothing is dropped
static const float trailHalfSize = 0.3f;     // sprites are 0.6 units square
// At most 33 drops of 8 live at once; one more drop's worth of room keeps
// the array from ever growing while the scene runs.
static const size_t trailMostSprites = 33 * 8 + 8;

TrailEffect::TrailEffect() : frameCount(0), emitCounter(0), ending(0) {
    glClearColor(0.05f, 0.15f, 0.15f, 0);
    textviewClear();
    particles.reserve(trailMostSprites);
    heads.reserve(trailHeads);
    for (int i = 0; i < trailHeads; ++i) {
        Trail head;
        head.kind = i % 4;
        head.angle = 35.0f * (float)i;
        head.speed = (float)i * 0.05f + 0.1f;
        head.x = 0;
        head.y = 0;
        head.life = trailLife;
        heads.push_back(head);
    }
}

TrailEffect::~TrailEffect() {}

// All sprites age alike and are appended in order, so the ones that expire
// are always the oldest.
static void trailAge(std::vector<TrailEffect::Trail>& particles) {
    for (TrailEffect::Trail& sprite : particles) sprite.life -= trailAgeing;
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [](const TrailEffect::Trail& sprite) { return sprite.life <= 0; }),
                    particles.end());
}

// Newest (farthest) first: the depth test is on and there is no alpha test,
// so a nearer square drawn first would hide the farther ones, transparent
// corners and all.
static void trailRender(const std::vector<TrailEffect::Trail>& particles) {
    if (particles.empty()) return;
    glBegin(GL_QUADS);
    for (auto sprite = particles.rbegin(); sprite != particles.rend(); ++sprite) {
        // Quarter of the trail texture: 0 red, 1 green, 2 blue, 3 grey.
        float tu = sprite->kind == 2 || sprite->kind == 3 ? 0.5f : 0.0f;
        float tv = sprite->kind == 0 || sprite->kind == 3 ? 0.5f : 0.0f;
        float x = sprite->x, y = sprite->y, z = -sprite->life;
        glTexCoord2f(tu, tv + 0.5f);
        glVertex3f(x - trailHalfSize, y + trailHalfSize, z);
        glTexCoord2f(tu + 0.5f, tv + 0.5f);
        glVertex3f(x + trailHalfSize, y + trailHalfSize, z);
        glTexCoord2f(tu + 0.5f, tv);
        glVertex3f(x + trailHalfSize, y - trailHalfSize, z);
        glTexCoord2f(tu, tv);
        glVertex3f(x - trailHalfSize, y - trailHalfSize, z);
    }
    glEnd();
}

Effect* TrailEffect::update() {
    bool drop = false;
    if (--emitCounter < 0) {
        drop = true;
        emitCounter = trailDropInterval;
    }

    // Each head runs a rosette: three circles turning at 1, 2 and 10 times
    // its angle, never more than a unit from the centre.
    for (Trail& head : heads) {
        head.angle += head.speed;
        float r = head.angle * degreesToRadians;
        float r2 = 2 * r, r10 = 10 * r;
        head.x = 0.2f * std::cos(r) + 0.3f * std::cos(r2) + 0.5f * std::cos(r10);
        head.y = 0.2f * std::sin(r10) + 0.3f * std::sin(r) + 0.5f * std::sin(r2);
        if (drop && !ending) particles.push_back(head);
    }

    trailAge(particles);

    if (frameCount++ == trailLastDropClock) ending = 1;
    // The hand-over waits for the last sprite to fly out.
    if (ending && particles.empty())
        return chainAfter(ChainTrail);
    return this;
}

void TrailEffect::render() {
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    setTexture(textureTrail, nullptr);
    trailRender(particles);
}
