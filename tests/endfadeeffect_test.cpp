// The closing scene: its timeline to the end of the program, where its
// captions stand, and the ring as read back from a real offscreen frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "endfadeeffect.h"
#include "gltest.h"
#include "textview.h"

namespace {

const int width = 64, height = 48;

// One frame as the driver draws it, after the scene's update, into the
// 64x48 corner of the shared frame buffer that the test reads back: by
// default the whole 640x480 screen is drawn scaled down; a viewport at full
// scale shows one patch of it.
void drawFrame(EndFadeEffect& scene, int viewX = 0, int viewY = 0, int viewWidth = width, int viewHeight = height) {
    glViewport(viewX, viewY, viewWidth, viewHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene.render();
    textviewRender();
}

std::unique_ptr<EndFadeEffect> closingScene() {
    glTestContext();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The caption grid as the frame loop leaves it before any drawing.
    textviewInit();
    textviewUpdate();
    // The material the greetings leave behind: the ring shows its ambient share.
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
    return std::make_unique<EndFadeEffect>();
}

TEST(EndFadeEffect, TimelineToTheEnd) {
    auto scene = closingScene();
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.3f);
    EXPECT_FLOAT_EQ(clear[2], 0.4f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    GLfloat diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_EQ(diffuse[0] + diffuse[1] + diffuse[2], 0.0f) << "a black light: ambient only";
    // Frame 0 is drawn before any update: both lines above the screen.
    EXPECT_EQ(scene->titleY, -100);
    EXPECT_EQ(scene->subtitleY, -100);

    struct Expect { int frame; float radius; };
    const Expect expectations[] = {{1, 499}, {199, 499}, {200, 498}, {300, 398}, {698, 0}, {699, -1}, {738, -40}};
    int frame = 0;
    for (const Expect& e : expectations) {
        for (; frame < e.frame; ++frame) ASSERT_EQ(scene->update(), scene.get()) << "frame " << frame + 1;
        EXPECT_EQ(scene->radius, e.radius) << "frame " << e.frame;
        // Placed on the first update, never again: the first line (17
        // single-byte characters at size 4) centred, the second below it.
        EXPECT_EQ(scene->titleX, 48);
        EXPECT_EQ(scene->titleY, 224);
        EXPECT_EQ(scene->subtitleX, 140);
        EXPECT_EQ(scene->subtitleY, 256);
    }
    EXPECT_EQ(scene->update(), nullptr) << "frame 739 ends the program";
    EXPECT_EQ(scene->radius, -41);
}

// The whole 640x480 screen at full scale, top row first, drawn patch by
// patch through the 64x48 buffer.
std::vector<unsigned char> fullScreen(EndFadeEffect& scene) {
    std::vector<unsigned char> screen(640 * 480 * 3);
    for (int py = 0; py < 480 / height; ++py) {
        for (int px = 0; px < 640 / width; ++px) {
            drawFrame(scene, -px * width, -py * height, 640, 480);
            std::vector<unsigned char> patch = glTestFrame(width, height);
            for (int row = 0; row < height; ++row) {
                int y = 479 - (py * height + row);  // GL counts rows from the bottom
                std::copy_n(&patch[3 * row * width], 3 * width, &screen[3 * (y * 640 + px * width)]);
            }
        }
    }
    return screen;
}

TEST(EndFadeEffect, CaptionsStandWhereTheyArePlaced) {
    auto scene = closingScene();
    const unsigned char background[3] = {77, 77, 102};
    auto lit = [&](const std::vector<unsigned char>& screen, int x, int y) {
        const unsigned char* p = &screen[3 * (y * 640 + x)];
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 3;
    };
    // A caption's box: the text's cells, widened by the strokes' half width.
    struct Line { int x, y, characters, size; };
    const Line lines[] = {{48, 224, 17, 4}, {140, 256, 15, 3}};
    auto inLine = [&](const Line& l, int x, int y) {
        int w = l.characters * 8 * l.size;
        return x >= l.x - l.size - 1 && x <= l.x + w + l.size && y >= l.y - l.size - 1 && y <= l.y + 8 * l.size + l.size;
    };

    // Frame 0: nothing placed yet, nothing on screen.
    std::vector<unsigned char> first = fullScreen(*scene);
    int litBefore = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) litBefore += lit(first, x, y);
    EXPECT_EQ(litBefore, 0);

    // Frame 1: every lit pixel belongs to one of the two lines, and each
    // line's first and last character cells are lit.
    scene->update();
    std::vector<unsigned char> screen = fullScreen(*scene);
    int stray = 0;
    int cellsLit[2][2] = {};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (!lit(screen, x, y)) continue;
            stray += !inLine(lines[0], x, y) && !inLine(lines[1], x, y);
            for (int i = 0; i < 2; ++i) {
                const Line& l = lines[i];
                int cell = 8 * l.size;
                if (y < l.y || y >= l.y + cell) continue;
                if (x >= l.x && x < l.x + cell) cellsLit[i][0]++;
                if (x >= l.x + (l.characters - 1) * cell && x < l.x + l.characters * cell) cellsLit[i][1]++;
            }
        }
    }
    EXPECT_EQ(stray, 0) << "lit pixels outside both lines";
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(cellsLit[i][0], 0) << "line " << i << ": first character";
        EXPECT_GT(cellsLit[i][1], 0) << "line " << i << ": last character";
    }
}

TEST(EndFadeEffect, RingClosesToOneColour) {
    auto scene = closingScene();
    const unsigned char background[3] = {77, 77, 102};  // (0.3, 0.3, 0.4)
    // Material 0.5 times ambient light: the light's 0.1 and GL's global 0.2.
    const unsigned char ring = 38;
    auto near = [](const unsigned char* pixel, const unsigned char* rgb) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(pixel[c] - rgb[c]) > 1) return false;
        }
        return true;
    };
    const unsigned char ringRgb[3] = {ring, ring, ring};

    // Open: before the ring moves nothing of it is on screen.
    scene->update();
    drawFrame(*scene);
    std::vector<unsigned char> open = glTestFrame(width, height);
    for (int corner : {0, width - 1, (height - 1) * width, height * width - 1})
        EXPECT_TRUE(near(&open[3 * corner], background)) << "corner " << corner;

    // Half closed (radius 198): open in the middle, ring at the corners.
    while (scene->radius > 198) scene->update();
    drawFrame(*scene);
    std::vector<unsigned char> half = glTestFrame(width, height);
    // Screen point (320, 140): inside the open disc, above the captions.
    EXPECT_TRUE(near(&half[3 * ((479 - 140) / 10 * width + 32)], background));
    for (int corner : {0, width - 1, (height - 1) * width, height * width - 1})
        EXPECT_TRUE(near(&half[3 * corner], ringRgb)) << "corner " << corner;

    // Closed, and drawn as closed while the radius runs on below zero: the
    // whole screen, and at full scale the patch at the right edge where the
    // band's two ends meet (angle 0), where a gap in the band would show.
    for (float until : {0.0f, -40.0f}) {
        while (scene->radius > until) scene->update();
        for (bool seam : {false, true}) {
            if (seam) {
                drawFrame(*scene, width - 640, height / 2 - 240, 640, 480);
            } else {
                drawFrame(*scene);
            }
            std::vector<unsigned char> closed = glTestFrame(width, height);
            int off = 0;
            for (size_t i = 0; i < closed.size(); i += 3) off += !near(&closed[i], ringRgb);
            EXPECT_EQ(off, 0) << "pixels not of the ring's colour at radius " << scene->radius
                              << (seam ? ", at the seam" : "");
        }
    }
}

}  // namespace
