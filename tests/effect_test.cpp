// The scene base's GL state, the colour fade and the projection, against a
// real offscreen Mesa context.
#include <gtest/gtest.h>

#include <cmath>

#include "demo.h"
#include "effect.h"
#include "fadeeffect.h"
#include "gltest.h"

namespace {

// A minimal concrete scene: update returns this and render draws nothing, so the tests can run the
// base constructor and call initLight and initMaterial without a handover.
struct Probe : Effect {
    Effect* update() override { return this; }
    void render() override {}
};

// One component of the current clear colour, with 0 to 3 as red, green, blue and alpha.
float clearColor(int component) {
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    return c[component];
}

TEST(Effect, ConstructorResetsClearColourAndLights) {
    glTestContext();
    // Non-default state is set first so the constructor's reset shows: a grey clear colour,
    // lighting on and lights 0 to 4 on.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glEnable(GL_LIGHTING);
    for (int l = 0; l < 4; ++l) glEnable(GL_LIGHT0 + l);
    glEnable(GL_LIGHT4);
    Probe probe;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(clearColor(c), 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    for (int l = 0; l < 4; ++l) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + l)) << l;
    EXPECT_TRUE(glIsEnabled(GL_LIGHT4)) << "lights 4-7 are not the base's business";
    glDisable(GL_LIGHT4);
}

TEST(Effect, InitLightSetsColoursButNoPosition) {
    glTestContext();
    Probe probe;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 6, 7);  // a position, if one were set, would pick this up
    // Of these arguments, 255, 0 and 128 come back as the diffuse colour scaled by 1/255, so 128
    // reads as about 0.502.
    probe.initLight(1, 0, -10, 10, 255, 0, 128, 0, 0, 0);
    glLoadIdentity();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT1, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
    EXPECT_EQ(v[0], 1.0f) << "255 converts to exactly 1";
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], 128 * 0.003921569f);
    EXPECT_EQ(v[3], 0.0f) << "diffuse alpha is 0, not 1";
    // The light reads back GL's default direction (0, 0, 1, 0), which shows that no position was
    // stored under the translation.
    glGetLightfv(GL_LIGHT1, GL_POSITION, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
}

TEST(Effect, InitMaterialSetsFrontDiffuse) {
    glTestContext();
    Probe probe;
    // Each byte is scaled by 1/255, so 51 becomes 0.2; alpha reads back as 1.
    probe.initMaterial(0, 51, 255);
    GLfloat v[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 0.2f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 1.0f);
}

// The clear colour a fade shows on each frame, with frame 0 the frame of its
// construction; the colour is accumulated, so it is compared with the same
// single-precision accumulation, exactly.
TEST(FadeEffect, ColourOnEveryFrame) {
    glTestContext();
    struct Case { int frames; float r0, g0, b0, r1, g1, b1; };
    // Counts of 0 and -3 hand over on the first update, a count of 1 after one frame, and equal
    // start and end colours give a zero step.
    const Case cases[] = {
        {140, 0.1f, 0.05f, 0.15f, 0, 0, 0},
        {140, 0.05f, 0.15f, 0.15f, 0.3f, 0.4f, 0.5f},
        {1, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f},
        {0, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f},
        {-3, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f},
        {5, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // An out-of-range successor ends the chain, so nothing else is built.
        auto* fade = new FadeEffect(c.r0, c.g0, c.b0, (FadeEffect::NextEffect)99, c.r1, c.g1, c.b1, c.frames);
        EXPECT_EQ(clearColor(0), c.r0);
        EXPECT_EQ(clearColor(1), c.g0);
        EXPECT_EQ(clearColor(2), c.b0);
        int n = c.frames;
        // The count is clamped to 1 so the step never divides by zero; fading 0.1 to 0 over 140
        // frames gives a step of -0.1/140, about -0.000714.
        float step = (c.r1 - c.r0) / (float)(n > 0 ? n : 1);
        float expected = c.r0;
        int frame = 1;
        // Update k shows r0 + (k-1) steps for k from 1 to n; the loop is skipped when n is 0 or
        // less.
        for (; frame <= (n > 0 ? n : 0); ++frame) {
            ASSERT_EQ(fade->update(), fade) << "frame " << frame;
            EXPECT_EQ(clearColor(0), expected) << "frame " << frame;
            EXPECT_EQ(clearColor(3), 0.0f);
            expected += step;
        }
        // The update after the last frame returns nullptr.
        EXPECT_EQ(fade->update(), nullptr) << "hands over on frame " << frame;
        EXPECT_EQ(frame, (n > 0 ? n : 0) + 1);
        delete fade;
    }
}

TEST(FadeEffect, EndsNearTheEndColour) {
    glTestContext();
    FadeEffect fade(0.1f, 0.05f, 0.15f, (FadeEffect::NextEffect)99, 0, 0, 0, 140);
    for (int i = 0; i < 140; ++i) fade.update();
    float c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    // Frame 140 shows C0 + 139 D: one step short of black.
    EXPECT_NEAR(c[0], 0.1f / 140, 1e-5);
    EXPECT_NEAR(c[2], 0.15f / 140, 1e-5);
}

TEST(Projection, ReshapeSetsViewportAndFrustum) {
    glTestContext();
    struct Case { int w, h; };
    // The sizes cover 4:3, 16:9 and a tiny window, so m[0] must follow the aspect ratio.
    for (Case c : {Case{640, 480}, Case{1920, 1080}, Case{64, 48}}) {
        reshape(c.w, c.h);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.w);
        EXPECT_EQ(viewport[3], c.h);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        // glFrustum(l, r, b, t, 1, 4000): m[5] = 2n/(t-b) = 1/tan(20 deg).
        float halfHeight = std::tan(40 * 0.017453294f * 0.5f);
        EXPECT_NEAR(m[5], 1.0f / halfHeight, 1e-5);
        // m[0] = 2n/(r-l) = 1/(halfHeight * aspect); at 640x480 that is 1/(0.36397 * 1.3333),
        // about 2.0606.
        EXPECT_NEAR(m[0], 1.0f / (halfHeight * ((float)c.w / (float)c.h)), 1e-5);
        // -(f+n)/(f-n) with n = 1 and f = 4000 is -4001/3999, about -1.0005.
        EXPECT_NEAR(m[10], -(4000.0f + 1) / (4000.0f - 1), 1e-6);
        // -2fn/(f-n) is -8000/3999, about -2.0005.
        EXPECT_NEAR(m[14], -2.0f * 4000 * 1 / (4000.0f - 1), 1e-5);
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // Reshape must end in modelview mode so that later transforms go to the modelview matrix.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
    // The half-angle constant itself is pinned: tan(20 degrees) is about 0.36397.
    EXPECT_NEAR(std::tan(40 * 0.017453294f * 0.5f), 0.36397f, 1e-5);
}

}  // namespace
