// The closing scene: its timeline to the end of the program, where its
// captions stand, and the ring as read back from a real offscreen frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "endfadeeffect.h"
#include "gltest.h"
#include "textview.h"

namespace {

const int width = 64, height = 48;

// One frame as the driver draws it, after the scene's update. The screen
// is 640x480 and the test's frame buffer 64x48: by default the whole screen
// is drawn scaled down; a viewport at full scale shows one patch of it.
void drawFrame(EndFadeEffect& scene, int viewX = 0, int viewY = 0, int viewWidth = width, int viewHeight = height) {
    glViewport(viewX, viewY, viewWidth, viewHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene.render();
    textviewRender();
}

std::unique_ptr<EndFadeEffect> closingScene() {
    glTestContext(width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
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

    // Half closed (radius 198 of 640 pixels): clear in the middle, ring at
    // the corners.
    while (scene->radius > 198) scene->update();
    drawFrame(*scene);
    std::vector<unsigned char> half = glTestFrame(width, height);
    EXPECT_TRUE(near(&half[3 * (height / 2 * width + width / 2)], background));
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
