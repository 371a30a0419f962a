#include "pipeeffect.h"

#include <GL/gl.h>

#include <cmath>

#include "chain.h"
#include "random.h"
#include "screen.h"
#include "textures.h"
#include "textview.h"

static const int pipeDirections = 15;    // vertices around a ring
static const int pipeRingPairs = 6;      // segments between rings along one tube segment
static const int pipeSlices = 10;        // strips between two rings
static const float pipeRingGap = 0.8f;   // distance between rings along the axis
static const float pipeSegmentLength = 4.8f;

// A point or direction of the tube, in its own coordinates.
struct PipePoint {
    float x, y, z;
};

// A ring radius from 0.2 to 0.7.
static float pipeRandomRadius() { return (float)(randomNext() % 20001) * 0.00005f * 0.5f + 0.2f; }

// The cubic Hermite blend from ring point a to ring point b, both tangents
// the ring direction d: the wall swells just after a ring and pinches just
// before the next.
static PipePoint pipeBlend(const PipePoint& a, const PipePoint& d, const PipePoint& b, float s) {
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h11 = s3 - s2;
    float h01 = -2 * s3 + 3 * s2;
    return {h00 * a.x + h10 * d.x + h11 * d.x + h01 * b.x, h00 * a.y + h10 * d.y + h11 * d.y + h01 * b.y,
            h00 * a.z + h10 * d.z + h11 * d.z + h01 * b.z};
}

PipeEffect::PipeEffect()
    : displayList(0), offset(6.0f), length(0), frameCount(0), ending(0), spin(0), scroll(0) {
    textviewClear();
    buildPipe();
    initLight(0, 5, 5, 5, 56, 190, 255, 255, 60, 60);
}

PipeEffect::~PipeEffect() {
    if (displayList) glDeleteLists(displayList, 1);
}

void PipeEffect::buildPipe() {
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    length = pipeSegmentLength;

    PipePoint directions[pipeDirections], first[pipeDirections], start[pipeDirections], end[pipeDirections];
    for (int k = 0; k < pipeDirections; ++k) {
        // 24.000002 is what the 24 degree step was always taken as.
        float theta = (float)k * 24.000002f * degreesToRadians;
        directions[k] = {std::cos(theta), 0, std::sin(theta)};
    }
    for (int k = 0; k < pipeDirections; ++k) {
        float e = pipeRandomRadius();
        first[k] = {e * directions[k].x, 0, e * directions[k].z};
        start[k] = first[k];
    }

    float height = pipeRingGap;
    for (int pair = 0; pair < pipeRingPairs; ++pair) {
        // The last ring repeats the first, so segments join without a seam.
        for (int k = 0; k < pipeDirections; ++k) {
            if (pair < pipeRingPairs - 1) {
                float e = pipeRandomRadius();
                end[k] = {e * directions[k].x, 0, e * directions[k].z};
            } else {
                end[k] = first[k];
            }
            end[k].y = height;
        }
        float s = 0;
        for (int slice = 0; slice < pipeSlices; ++slice) {
            float s1 = s + 0.1f;
            glBegin(GL_TRIANGLE_STRIP);
            // Column 15 closes the tube on direction 0 with the texture's
            // right edge.
            for (int column = 0; column <= pipeDirections; ++column) {
                int m = column % pipeDirections;
                float u = (float)column * 0.06666667f;
                const PipePoint& d = directions[m];
                PipePoint v = pipeBlend(start[m], d, end[m], s);
                glNormal3f(d.x, d.y, d.z);
                glTexCoord2f(u, s);
                glVertex3f(v.x, v.y, v.z);
                v = pipeBlend(start[m], d, end[m], s1);
                glNormal3f(d.x, d.y, d.z);
                glTexCoord2f(u, s1);
                glVertex3f(v.x, v.y, v.z);
            }
            glEnd();
            s += 0.1f;
        }
        for (int k = 0; k < pipeDirections; ++k) start[k] = end[k];
        height += pipeRingGap;
    }

    glEndList();
}

Effect* PipeEffect::update() {
    scroll += 0.005f;
    spin += 0.5f;
    // Segments are periodic, so jumping back by one length changes nothing
    // on screen but keeps the values small.
    if (scroll > length * 0.5f) scroll = -length * 0.5f;

    if (ending) {
        offset += 0.07f;
        if (offset > 6) return chainAfter(ChainPipe);
    } else {
        offset -= 0.07f;
        if (offset < 2) offset = 2;
    }

    // Headings stand on the line where their names begin; "code" and its
    // name are centred on x = 400, "music" and its name on x = 260, "eye"
    // is right-aligned to 600 at the top, "title" left-aligned at 40 at the
    // bottom.
    int lineHeight = textviewHeight("text", 4);
    int clock = frameCount++;
    switch (clock) {
    case 150:
        textviewWrite("code", 400 - textviewWidth("code", 4) / 2, 200 - lineHeight, 4);
        textviewWrite("music", 260 - textviewWidth("music", 4) / 2, 300 - lineHeight, 4);
        break;
    case 240:
        textviewWrite("pelmork", 400 - textviewWidth("pelmork", 3) / 2, 200, 3);
        textviewWrite("zobb", 260 - textviewWidth("zobb", 3) / 2, 300, 3);
        break;
    case 370:
        textviewWrite("eye", 600 - textviewWidth("eye", 4), 40, 4);
        textviewWrite("title", 40, 440 - lineHeight - textviewHeight("tumpo", 3), 4);
        break;
    case 460:
        textviewWrite("ki voss", 600 - textviewWidth("ki voss", 3), lineHeight + 40, 3);
        textviewWrite("tumpo", 40, 440 - textviewHeight("tumpo", 3), 3);
        break;
    case 610:
        textviewClear();
        break;
    case 660:
        ending = 1;
        break;
    default:
        break;
    }
    return this;
}

// One tube: two segments end to end along its axis, spinning about it.
static void pipeDrawTube(unsigned int list, float x, float scroll, float spin, float length) {
    glPushMatrix();
    glTranslatef(x, 0, 0);
    glRotatef(-45, 0, 0, 1);
    glTranslatef(0, scroll, 0);
    glRotatef(spin, 0, 1, 0);
    setTexture(texturePipe, texturePipeCLUT);
    glCallList(list);
    glTranslatef(0, -length, 0);
    setTexture(texturePipe, texturePipeCLUT);
    glCallList(list);
    glPopMatrix();
}

void PipeEffect::render() {
    glTranslatef(0, 0, -5);
    glEnable(GL_LIGHTING);
    setTexture(texturePipe, texturePipeCLUT);
    // Parallel tubes on either side, streaming in opposite directions.
    pipeDrawTube(displayList, offset, scroll, spin, length);
    pipeDrawTube(displayList, -offset, -scroll, spin, length);
}
