// The scenes' geometry as real Mesa sees it: what their render calls emit,
// caught in GL feedback mode under an orthographic view wide and deep
// enough that nothing is clipped.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

#include "fadeeffect.h"
#include "geareffect.h"
#include "gltest.h"
#include "pipeeffect.h"
#include "traileffect.h"

namespace {

using FeedbackVertex = std::array<GLfloat, 3>;  // window x, y and depth
using FeedbackPolygon = std::vector<FeedbackVertex>;

// The polygons that `draw` sends to the rasteriser, in order.
std::vector<FeedbackPolygon> feedbackPolygons(const std::function<void()>& draw, float halfWidth, float zNear,
                                              float zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfWidth, halfWidth, -halfWidth, halfWidth, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    std::vector<FeedbackPolygon> polygons;
    for (GLint i = 0; i < used;) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            int n = (int)buffer[i++];
            FeedbackPolygon polygon;
            for (int v = 0; v < n; ++v, i += 3) polygon.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
            polygons.push_back(polygon);
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return polygons;
}

int sharedVertices(const FeedbackPolygon& a, const FeedbackPolygon& b) {
    int shared = 0;
    for (const FeedbackVertex& v : a)
        for (const FeedbackVertex& w : b)
            if (v == w) {
                ++shared;
                break;
            }
    return shared;
}

// Triangle strips as vertex counts: each triangle of a strip shares an edge
// with the one before it, and none of these meshes starts a strip on the
// last edge of the strip before. Mesa's display lists join strips with
// degenerate triangles; those are not the scene's and are left out.
std::vector<int> stripLengths(const std::vector<FeedbackPolygon>& triangles) {
    std::vector<int> lengths;
    const FeedbackPolygon* last = nullptr;
    for (const FeedbackPolygon& t : triangles) {
        EXPECT_EQ(t.size(), 3u);
        if (t.size() != 3 || t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        if (last && sharedVertices(*last, t) == 2)
            ++lengths.back();
        else
            lengths.push_back(3);
        last = &t;
    }
    return lengths;
}

TEST(GearMesh, WallRimFaceAndNineToothTops) {
    glTestContext();
    GearEffect gear;
    auto triangles = feedbackPolygons([&] { gear.render(); }, 20, -50, 50);
    // Hole wall, rim with teeth, top face, and the tooth tops (the first
    // starting at 0 degrees), for each of the two gears.
    std::vector<int> oneGear = {146, 182, 146, 12, 10, 10, 10, 10, 10, 10, 10, 10};
    std::vector<int> expected = oneGear;
    expected.insert(expected.end(), oneGear.begin(), oneGear.end());
    EXPECT_EQ(stripLengths(triangles), expected);
}

TEST(PipeMesh, SixtyStripsOfThirtyTwoAndNinetyDraws) {
    glTestContext();
    const unsigned seed = 4711;
    std::srand(seed);
    std::vector<int> sequence;
    for (int i = 0; i < 91; ++i) sequence.push_back(std::rand());

    std::srand(seed);
    PipeEffect pipe;
    EXPECT_EQ(std::rand(), sequence[90]) << "the tube takes six rings of 15 radii";

    // Two tubes of two segments each.
    auto triangles = feedbackPolygons([&] { pipe.render(); }, 20, -50, 50);
    EXPECT_EQ(stripLengths(triangles), std::vector<int>(4 * 60, 32));

}

// The sprites the trail scene draws, as the depth of each in drawing order.
// A sprite is one quad, which Mesa hands on as two triangles.
std::vector<float> spriteDepths(TrailEffect& trail) {
    auto polygons = feedbackPolygons([&] { trail.render(); }, 3, -1, 11);
    std::vector<float> depths;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const FeedbackPolygon& p = polygons[i];
        if (p.size() == 4) {
            depths.push_back(p[0][2]);
        } else if (p.size() == 3 && i + 1 < polygons.size()) {
            EXPECT_EQ(p[0][2], polygons[i + 1][0][2]) << "both halves of a sprite lie at one depth";
            depths.push_back(p[0][2]);
            ++i;
        } else {
            ADD_FAILURE() << "a sprite of " << p.size() << " corners";
        }
    }
    return depths;
}

TEST(TrailSprites, SteadyStateAndHandOverAfterTheLastSprite) {
    glTestContext();
    TrailEffect trail;
    EXPECT_TRUE(spriteDepths(trail).empty()) << "the creation frame shows the background only";

    Effect* next = &trail;
    int update = 0;
    std::vector<size_t> counts;  // live sprites after each update, from update 1
    while (next == &trail && update < 3000) {
        next = trail.update();
        ++update;
        if (next != &trail) break;
        std::vector<float> depths = spriteDepths(trail);
        counts.push_back(depths.size());
        for (size_t i = 1; i < depths.size(); ++i)
            ASSERT_GE(depths[i - 1], depths[i]) << "update " << update << ": sprites go farthest first";
        if (update == 1) {
            ASSERT_EQ(depths.size(), 8u);
            // Dropped and aged once: at depth -9.9 of the view from -1 to 11.
            for (float d : depths) EXPECT_NEAR(d, (9.9f + 1) / 12, 1e-5);
        }
    }

    ASSERT_EQ(update, 1600) << "the fade follows the last sprite";
    auto* fade = dynamic_cast<FadeEffect*>(next);
    ASSERT_NE(fade, nullptr);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.05f);
    EXPECT_FLOAT_EQ(clear[1], 0.15f);
    EXPECT_FLOAT_EQ(clear[2], 0.15f);
    delete fade;

    for (int u = 97; u <= 1501; ++u) ASSERT_EQ(counts[u - 1], 264u) << "update " << u;
    // After the last drop the oldest eight leave on every third update.
    EXPECT_EQ(counts[1503 - 1], 264u);
    EXPECT_EQ(counts[1504 - 1], 256u);
    EXPECT_EQ(counts[1599 - 1], 8u) << "the last drop still flies on the last frame drawn";
    for (int u = 1; u < 1600; ++u) ASSERT_GT(counts[u - 1], 0u) << "update " << u;
}

}  // namespace
