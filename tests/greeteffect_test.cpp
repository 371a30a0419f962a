// The greetings scene in process, frame by frame from its construction:
// when greetings and boxes come, when the end phase starts and ends, and
// that the frame which hands over leaves the physics world alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "boxfield.h"
#include "boxfieldworld.h"
#include "demo.h"
#include "endfadeeffect.h"
#include "gltest.h"
#include "greeteffect.h"

namespace {

int captionsOnScreen(const GreetEffect& scene) {
    int n = 0;
    for (int id : scene.textIds) n += id != -1;
    return n;
}

// The floor is a see-through checkerboard, unlit: each square shows its own
// colour at alpha 140 of 255 over the clear colour, wherever the light is.
// Boxes that earlier tests left in the pen are moved far out of sight for
// the frame, and back.
TEST(GreetEffect, FloorSquaresBlendedUnlit) {
    glTestContext();
    glTestTextures();
    boxfieldTestWorld();
    GreetEffect scene;
    std::vector<std::array<dReal, 3>> places;
    for (int i = 0; i < boxfieldCount(); ++i) {
        const dReal* p = dBodyGetPosition(boxfieldBox(i).body);
        places.push_back({p[0], p[1], p[2]});
        dBodySetPosition(boxfieldBox(i).body, 1e4, 0, 1e4);
    }
    reshape(640, 480);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene.render();
    for (int i = 0; i < boxfieldCount(); ++i)
        dBodySetPosition(boxfieldBox(i).body, places[i][0], places[i][1], places[i][2]);
    // The clear colour behind, (0.3, 0.3, 0.4), and the two squares' texels.
    auto blend = [](const int texel[3], int x, int y) {
        const double behind[3] = {0.3 * 255, 0.3 * 255, 0.4 * 255}, alpha = 140 / 255.0;
        auto p = glTestPixel(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[c] - (texel[c] * alpha + behind[c] * (1 - alpha))) > 2) return false;
        return true;
    };
    const int square0[3] = {220, 150, 55}, square1[3] = {190, 120, 25};
    for (auto [x, y] : {std::pair{20, 40}, {140, 40}, {300, 120}, {500, 200}, {60, 280}, {580, 280}})
        EXPECT_TRUE(blend(square0, x, y) || blend(square1, x, y)) << x << "," << y;
}

TEST(GreetEffect, TimelineFromConstruction) {
    glTestContext();
    boxfieldTestWorld();
    GreetEffect scene;
    GLfloat v[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
    EXPECT_FLOAT_EQ(v[0], 0.3f);
    EXPECT_FLOAT_EQ(v[1], 0.3f);
    EXPECT_FLOAT_EQ(v[2], 0.4f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 200 * 0.003921569f);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
    EXPECT_EQ(v[0], 0.0f);

    const int boxesBefore = boxfieldCount();
    struct Mark { int frame, greetings, captions, finished; };
    const Mark marks[] = {
        {180, 0, 0, 0},  {181, 1, 1, 0},  {226, 1, 1, 0},  {227, 2, 2, 0},   {273, 3, 3, 0},
        {319, 4, 3, 0},  {1423, 28, 3, 0}, {1469, 28, 2, 0}, {1515, 28, 1, 0}, {1560, 28, 1, 0},
        {1561, 28, 0, 1}, {1634, 28, 0, 1},
    };
    int frame = 0;
    for (const Mark& m : marks) {
        for (; frame < m.frame; ++frame) ASSERT_EQ(scene.update(), &scene) << "frame " << frame + 1;
        SCOPED_TRACE(m.frame);
        EXPECT_EQ(scene.greetCount, m.greetings);
        EXPECT_EQ(boxfieldCount() - boxesBefore, m.greetings) << "one box per greeting";
        EXPECT_EQ(captionsOnScreen(scene), m.captions);
        EXPECT_EQ(scene.finished, m.finished);
    }
    EXPECT_GT(scene.tilt, 29.0f);
    EXPECT_LE(scene.tilt, 30.0f) << "74 increases of 0.4";

    // A box hung in mid-air shows whether a frame steps the world.
    boxfieldAdd(1);
    BoxObject probe = boxfieldBox(boxfieldCount() - 1);
    auto height = [&] { return dBodyGetPosition(probe.body)[1]; };
    double start = height();
    ASSERT_EQ(scene.update(), &scene) << "frame 1635: the 75th increase leaves tilt at 30 at most";
    EXPECT_LT(height(), start) << "the end phase still steps the world";
    double beforeLast = height();
    float distanceBefore = scene.distance, spinBefore = scene.spin;

    Effect* next = scene.update();
    ASSERT_NE(next, &scene) << "frame 1636 hands over";
    EXPECT_NE(dynamic_cast<EndFadeEffect*>(next), nullptr);
    EXPECT_GT(scene.tilt, 30.0f);
    EXPECT_EQ(scene.distance, distanceBefore + 0.09f);
    EXPECT_EQ(scene.spin, spinBefore + 0.25f);
    EXPECT_EQ(scene.spin, 1636 * 0.25f) << "the orbit is never wrapped";
    EXPECT_EQ(height(), beforeLast) << "the frame that hands over does not step the world";
    delete next;
}


}  // namespace
