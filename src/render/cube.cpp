// The shared unit cube, compiled once into a display list so that a scene
// can draw hundreds of cubes a frame with one list call each.
#include "cube.h"

#include <GL/gl.h>

static unsigned int boxList;  // display list of the cube; 0 until initMisc

// The eight corners: 0-3 the top face (y = 1), 4-7 the bottom face, both in
// the same order of x and z.
static const float boxVertices[8][3] = {
    {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1},
    {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
};

// One face: its normal and its corners, counter-clockwise seen from outside.
struct BoxFace {
    float normal[3];
    int corners[4];
};

static const BoxFace boxFaces[6] = {
    {{0, 1, 0}, {0, 1, 2, 3}},   // top
    {{0, -1, 0}, {7, 6, 5, 4}},  // bottom
    {{-1, 0, 0}, {0, 4, 5, 1}},  // left
    {{1, 0, 0}, {2, 6, 7, 3}},   // right
    {{0, 0, 1}, {1, 5, 6, 2}},   // front
    {{0, 0, -1}, {3, 7, 4, 0}},  // back
};

void initMisc() {
    boxList = glGenLists(1);
    glNewList(boxList, GL_COMPILE);
    // Geometry only: each use takes its caller's lighting, material and texture.
    glBegin(GL_QUADS);
    for (const BoxFace& face : boxFaces) {
        for (int corner : face.corners) {
            glNormal3f(face.normal[0], face.normal[1], face.normal[2]);
            glVertex3fv(boxVertices[corner]);
        }
    }
    glEnd();
    glEndList();
}

void drawBox(float scale) {
    // Most cubes are drawn at scale 1; they skip the matrix work entirely.
    if (scale != 1.0f) {
        glPushMatrix();
        glScalef(scale, scale, scale);
    }
    glCallList(boxList);
    if (scale != 1.0f) glPopMatrix();
}
