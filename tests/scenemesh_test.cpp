// The scenes' geometry as real Mesa sees it: the gear and pipe meshes caught
// in GL feedback mode under an orthographic view wide and deep enough that
// nothing is clipped, the box wave's faces under the demo's own view, the
// trail's sprites counted with GL queries.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

#include "boxscreffect.h"
#include "cube.h"
#include "demo.h"
#include "fadeeffect.h"
#include "geareffect.h"
#include "gltest.h"
#include "pipeeffect.h"
#include "random.h"
#include "traileffect.h"

namespace {

using MeshVertex = std::array<GLfloat, 3>;  // window x, y and depth
using MeshPolygon = std::vector<MeshVertex>;

// The polygons that `draw` sends to the rasteriser, in order.
std::vector<MeshPolygon> feedbackPolygons(const std::function<void()>& draw, float halfWidth, float zNear,
                                          float zFar) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfWidth, halfWidth, -halfWidth, halfWidth, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<MeshPolygon> polygons;
    for (const auto& caught : glTestFeedback(draw)) {
        MeshPolygon polygon;
        for (const FeedbackVertex& v : caught) polygon.push_back({v.x, v.y, v.z});
        polygons.push_back(polygon);
    }
    return polygons;
}

int sharedVertices(const MeshPolygon& a, const MeshPolygon& b) {
    int shared = 0;
    for (const MeshVertex& v : a)
        for (const MeshVertex& w : b)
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
std::vector<int> stripLengths(const std::vector<MeshPolygon>& triangles) {
    std::vector<int> lengths;
    const MeshPolygon* last = nullptr;
    for (const MeshPolygon& t : triangles) {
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
    randomSeed(seed);
    std::vector<int> sequence;
    for (int i = 0; i < 91; ++i) sequence.push_back(randomNext());

    randomSeed(seed);
    PipeEffect pipe;
    EXPECT_EQ(randomNext(), sequence[90]) << "the tube takes six rings of 15 radii";

    // Two tubes of two segments each.
    auto triangles = feedbackPolygons([&] { pipe.render(); }, 20, -50, 50);
    EXPECT_EQ(stripLengths(triangles), std::vector<int>(4 * 60, 32));

}

// The box wave's field reaches the rasteriser with only the faces turned
// towards the viewer (counter-clockwise on screen), and culling is off again
// after it: the captions and the trail's sprites are not wound for it.
TEST(BoxWaveField, OnlyFacesTurnedTowardsTheViewerAndNoCullingAfter) {
    glTestContext();
    initMisc();
    reshape(640, 480);
    BoxScrEffect wave;
    for (int frame = 1; frame <= 91; ++frame) ASSERT_EQ(wave.update(), &wave);  // face-on
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto polygons = glTestFeedback([&] { wave.render(); });
    // A cube shows at most three faces; most of the field lies outside the
    // view, so far fewer reach the screen.
    ASSERT_GT(polygons.size(), 100u);
    EXPECT_LE(polygons.size(), 441u * 3 * 2);
    int turnedAway = 0;
    for (const auto& polygon : polygons) {
        float twiceArea = 0;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const FeedbackVertex& a = polygon[i];
            const FeedbackVertex& b = polygon[(i + 1) % polygon.size()];
            twiceArea += a.x * b.y - b.x * a.y;
        }
        if (twiceArea < 0) ++turnedAway;
    }
    EXPECT_EQ(turnedAway, 0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

// What one frame of the trail scene sends to the rasteriser, drawn under
// the demo's own projection: the sprites (counted as the front end sees
// them) and the fragments that passed the depth test. Feedback mode is no
// use here: Mesa leaks a vertex buffer on immediate-mode drawing in it.
struct TrailFrame {
    GLuint sprites;
    GLuint samplesPassed;
};

TrailFrame drawTrail(TrailEffect& trail) {
    static auto genQueries = (PFNGLGENQUERIESPROC)eglGetProcAddress("glGenQueries");
    static auto beginQuery = (PFNGLBEGINQUERYPROC)eglGetProcAddress("glBeginQuery");
    static auto endQuery = (PFNGLENDQUERYPROC)eglGetProcAddress("glEndQuery");
    static auto getQueryObject = (PFNGLGETQUERYOBJECTUIVPROC)eglGetProcAddress("glGetQueryObjectuiv");
    static GLuint queries[2];
    if (!queries[0]) genQueries(2, queries);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    beginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
    beginQuery(GL_SAMPLES_PASSED, queries[1]);
    trail.render();
    endQuery(GL_SAMPLES_PASSED);
    endQuery(GL_PRIMITIVES_GENERATED);
    TrailFrame frame{};
    getQueryObject(queries[0], GL_QUERY_RESULT, &frame.sprites);
    getQueryObject(queries[1], GL_QUERY_RESULT, &frame.samplesPassed);
    return frame;
}

// The depth of the perspective of the demo (near 1, far 4000) at distance d.
float demoDepth(float d) {
    const float n = 1, f = 4000;
    float ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * d);
    return (ndc + 1) / 2;
}

TEST(TrailSprites, SteadyStateAndHandOverAfterTheLastSprite) {
    glTestContext();
    reshape(64, 48);
    // As the demo runs: depth testing on for good, equal depth passing.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    TrailEffect trail;
    EXPECT_EQ(drawTrail(trail).sprites, 0u) << "the creation frame shows the background only";

    Effect* next = &trail;
    int update = 0;
    std::vector<GLuint> counts;  // live sprites after each update, from update 1
    while (next == &trail && update < 3000) {
        next = trail.update();
        ++update;
        if (next != &trail) break;
        TrailFrame frame = drawTrail(trail);
        counts.push_back(frame.sprites);
        if (update == 1) {
            // Dropped and aged in the same update: all eight at depth -9.9.
            std::vector<GLfloat> depth(64 * 48);
            glReadPixels(0, 0, 64, 48, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            EXPECT_NEAR(*std::min_element(depth.begin(), depth.end()), demoDepth(9.9f), 1e-6);
        }
        if (update % 100 == 0) {
            // Farthest first, every fragment of every sprite passes the depth
            // test and adds its glow; nearest first, the squares would cut
            // holes into the sprites behind them.
            glDisable(GL_DEPTH_TEST);
            GLuint unoccluded = drawTrail(trail).samplesPassed;
            glEnable(GL_DEPTH_TEST);
            EXPECT_EQ(frame.samplesPassed, unoccluded) << "update " << update;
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

    EXPECT_EQ(counts[1 - 1], 8u);
    EXPECT_EQ(counts[96 - 1], 256u);
    for (int u = 97; u <= 1501; ++u) ASSERT_EQ(counts[u - 1], 264u) << "update " << u;
    // After the last drop the oldest eight still leave on every third update.
    EXPECT_EQ(counts[1503 - 1], 264u);
    EXPECT_EQ(counts[1504 - 1], 256u);
    EXPECT_EQ(counts[1599 - 1], 8u) << "the last drop still flies on the last frame drawn";
}

}  // namespace
