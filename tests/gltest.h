// Shared by the tests that need real GL: one offscreen Mesa context per test
// program, opened through the platform layer as the demo opens it.
#ifndef ZIMBO_GLTEST_H
#define ZIMBO_GLTEST_H

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "random.h"
#include "textures.h"

// Opens the context on the first call; later calls keep it. Every test of
// a program shares it, so it always has the demo's own screen size, which
// the text view's projection assumes; a test that wants a smaller frame
// draws into a corner with glViewport and reads that corner back.
inline void glTestContext() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    static char arg0[] = "zimbotests", arg1[] = "--offscreen", arg2[] = "--size=640x480";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    pglutInit(&argc, argv);
}

inline std::array<unsigned char, 4> glTestPixel(int x, int y) {
    std::array<unsigned char, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

inline std::vector<unsigned char> glTestFrame(int width, int height) {
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// Builds the demo's textures once per program, after seeding the random
// generator as the demo does, so that they hold exactly what the demo would
// show. Returns the first random value that followed.
inline int glTestTextures() {
    static int nextRandom = -1;
    glTestContext();
    if (nextRandom < 0) {
        randomSeed(94873683);
        initTextures();
        nextRandom = randomNext();
    }
    return nextRandom;
}

// One vertex as GL feedback reports it (GL_4D_COLOR_TEXTURE): window
// coordinates, colour and texture coordinates.
struct FeedbackVertex {
    float x, y, z, w;
    float r, g, b, a;
    float s, t, p, q;
};

// The polygons that `draw` emits, as the rasteriser would see them (Mesa
// splits quads into triangles). Texture coordinates are only reported
// while texturing is enabled.
inline std::vector<std::vector<FeedbackVertex>> glTestFeedback(const std::function<void()>& draw) {
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    int count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer overflowed";
    std::vector<std::vector<FeedbackVertex>> polygons;
    const int vertexFloats = sizeof(FeedbackVertex) / sizeof(float);
    for (int i = 0; i < count;) {
        int token = (int)buffer[i++];
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        int corners = (int)buffer[i++];
        std::vector<FeedbackVertex> polygon(corners);
        for (int c = 0; c < corners; ++c, i += vertexFloats)
            std::copy(&buffer[i], &buffer[i] + vertexFloats, &polygon[c].x);
        polygons.push_back(polygon);
    }
    return polygons;
}

#endif
