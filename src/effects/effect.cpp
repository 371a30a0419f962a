#include "effect.h"

#include <GL/gl.h>

// Colour components arrive as 0-255 and reach GL scaled by 1/255.
static const float colorScale = 0.003921569f;

Effect::Effect() {
    glClearColor(0, 0, 0, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    glDisable(GL_LIGHT3);
}

Effect::~Effect() {}

void Effect::initLight(int light, float, float, float, int dr, int dg, int db, int sr, int sg, int sb) {
    // The alpha of diffuse and specular is 0 on purpose; no position is set,
    // so the light stays the default directional one from the viewer's side.
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {(float)dr * colorScale, (float)dg * colorScale, (float)db * colorScale, 0.0f};
    const GLfloat specular[4] = {(float)sr * colorScale, (float)sg * colorScale, (float)sb * colorScale, 0.0f};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0 + light);
    glLightfv(GL_LIGHT0 + light, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0 + light, GL_SPECULAR, specular);
}

void Effect::initMaterial(int r, int g, int b) {
    const GLfloat diffuse[4] = {(float)r * colorScale, (float)g * colorScale, (float)b * colorScale, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
}
