// Shared by the tests that need real GL: one offscreen Mesa context per test
// program, opened through the platform layer as the demo opens it.
#ifndef ZIMBO_GLTEST_H
#define ZIMBO_GLTEST_H

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include "platform.h"

// Opens the context on the first call; later calls keep it. The size is
// fixed by the first call.
inline void glTestContext(int width = 64, int height = 48) {
    static bool opened = false;
    if (opened) return;
    opened = true;
    std::string size = "--size=" + std::to_string(width) + "x" + std::to_string(height);
    static char arg0[] = "zimbotests", arg1[] = "--offscreen";
    static std::string arg2;
    arg2 = size;
    static char* argv[] = {arg0, arg1, &arg2[0], nullptr};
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

#endif
