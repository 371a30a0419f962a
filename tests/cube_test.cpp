// The unit cube: its corners, normals and face order as the rasteriser sees
// them (GL feedback), its winding, and drawBox leaving the matrices alone.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>  // GL_NORMAL_MAP, GL_RESCALE_NORMAL
#include <algorithm>
#include <array>
#include <cmath>

#include "cube.h"
#include "gltest.h"

namespace {

using Vec3 = std::array<float, 3>;

struct Face {
    const char* name;
    Vec3 normal;
    std::array<Vec3, 4> corners;
};

// The faces in the order the list draws them, corners as the design gives them.
const Face faces[6] = {
    {"top", {0, 1, 0}, {{{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}}},
    {"bottom", {0, -1, 0}, {{{1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}}}},
    {"left", {-1, 0, 0}, {{{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}}}},
    {"right", {1, 0, 0}, {{{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}}},
    {"front", {0, 0, 1}, {{{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}}}},
    {"back", {0, 0, -1}, {{{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}}},
};

// Maps window coordinates back to eye space under glOrtho(-4, 4, -4, 4, -4, 4).
const float extent = 4;

Vec3 eyePosition(const FeedbackVertex& v) {
    return {(v.x / 320 - 1) * extent, (v.y / 240 - 1) * extent, -(v.z * 2 - 1) * extent};
}

// Sets up a view in which the eye-space normal of every vertex comes back
// as its texture coordinate, so that feedback reports normals too.
struct CubeView {
    GLuint texture = 0;
    CubeView() {
        glTestContext();
        initMisc();
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-extent, extent, -extent, extent, -extent, extent);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_RESCALE_NORMAL);  // as the demo runs
        for (GLenum coord : {GL_S, GL_T, GL_R}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) glEnable(gen);
        // Feedback reports texture coordinates only while texturing is on.
        const unsigned char white[4] = {255, 255, 255, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glEnable(GL_TEXTURE_2D);
    }
    ~CubeView() {
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) glDisable(gen);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDeleteTextures(1, &texture);
        glLoadIdentity();
    }
};

TEST(Cube, FacesCornersAndNormalsInOrder) {
    CubeView view;
    for (float scale : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto polygons = glTestFeedback([&] { drawBox(scale); });
        // Each quad reaches the rasteriser as two triangles, in drawing order.
        ASSERT_EQ(polygons.size(), 12u);
        for (int f = 0; f < 6; ++f) {
            SCOPED_TRACE(faces[f].name);
            std::vector<Vec3> seen;
            for (int half = 0; half < 2; ++half) {
                const auto& triangle = polygons[2 * f + half];
                ASSERT_EQ(triangle.size(), 3u);
                for (const FeedbackVertex& v : triangle) {
                    EXPECT_NEAR(v.s, faces[f].normal[0], 1e-6);
                    EXPECT_NEAR(v.t, faces[f].normal[1], 1e-6);
                    EXPECT_NEAR(v.p, faces[f].normal[2], 1e-6);
                    seen.push_back(eyePosition(v));
                }
            }
            for (const Vec3& corner : faces[f].corners) {
                bool found = std::any_of(seen.begin(), seen.end(), [&](const Vec3& p) {
                    return std::fabs(p[0] - corner[0] * scale) < 1e-3f && std::fabs(p[1] - corner[1] * scale) < 1e-3f &&
                           std::fabs(p[2] - corner[2] * scale) < 1e-3f;
                });
                EXPECT_TRUE(found) << corner[0] << "," << corner[1] << "," << corner[2];
            }
        }
    }
}

// Turned so that three faces look at the viewer and three away: culling
// back faces must keep exactly the three that face it.
TEST(Cube, CullingRemovesOnlyFacesTurnedAway) {
    CubeView view;
    glRotatef(30, 1, 0, 0);
    glRotatef(-40, 0, 1, 0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    auto polygons = glTestFeedback([] { drawBox(1); });
    ASSERT_EQ(polygons.size(), 6u);
    for (const auto& triangle : polygons)
        for (const FeedbackVertex& v : triangle) EXPECT_GT(v.p, 0.1f) << "a kept face must point at the viewer";
}

TEST(Cube, DrawBoxLeavesMatricesAndSetsLastNormal) {
    CubeView view;
    glTranslatef(1, 2, 3);
    glRotatef(20, 0, 0, 1);
    GLfloat before[16], after[16];
    GLint depthBefore, depthAfter;
    for (float scale : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        glNormal3f(1, 0, 0);
        drawBox(scale);
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depthBefore);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
        GLfloat normal[3];
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], 0.0f);
        EXPECT_EQ(normal[2], -1.0f);
    }
}

}  // namespace
