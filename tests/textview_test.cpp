// The text view against real GL: the stroke quad, the wobbling grid, which
// quads a caption emits (GL feedback), the pixels a caption lights, and
// item ids, removal and clearing.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "gltest.h"
#include "textures.h"
#include "textview.h"

namespace {

using Polygons = std::vector<std::vector<FeedbackVertex>>;

struct TextView : ::testing::Test {
    void SetUp() override {
        glTestTextures();
        textviewInit();
        textviewUpdate();
        glViewport(0, 0, 640, 480);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    void TearDown() override { textviewClear(); }
};

// Screen coordinates (640x480, y down) of a vertex the text view emitted:
// its projection maps 0..639 and 0..479 onto the 640x480 viewport.
float screenX(const FeedbackVertex& v) { return v.x * 639 / 640; }
float screenY(const FeedbackVertex& v) { return 479 - v.y * 479 / 480; }

// Each quad reaches feedback as two triangles.
size_t quads(const Polygons& polygons) { return polygons.size() / 2; }

// The four corners of the quad that triangles 2q and 2q + 1 make up, each
// as (s, t, x, y), deduplicated.
std::vector<std::array<float, 4>> quadCorners(const Polygons& polygons, size_t q,
                                              float (*toX)(const FeedbackVertex&),
                                              float (*toY)(const FeedbackVertex&)) {
    std::vector<std::array<float, 4>> corners;
    for (size_t half = 0; half < 2; ++half) {
        for (const FeedbackVertex& v : polygons[2 * q + half]) {
            std::array<float, 4> corner = {v.s, v.t, toX(v), toY(v)};
            bool known = std::any_of(corners.begin(), corners.end(), [&](const std::array<float, 4>& c) {
                return std::fabs(c[0] - corner[0]) < 1e-4f && std::fabs(c[1] - corner[1]) < 1e-4f &&
                       std::fabs(c[2] - corner[2]) < 1e-2f && std::fabs(c[3] - corner[3]) < 1e-2f;
            });
            if (!known) corners.push_back(corner);
        }
    }
    return corners;
}

void expectCorners(std::vector<std::array<float, 4>> actual, std::vector<std::array<float, 4>> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& e : expected) {
        bool found = std::any_of(actual.begin(), actual.end(), [&](const std::array<float, 4>& a) {
            return a[0] == e[0] && a[1] == e[1] && std::fabs(a[2] - e[2]) < 0.01f && std::fabs(a[3] - e[3]) < 0.01f;
        });
        EXPECT_TRUE(found) << "(" << e[0] << "," << e[1] << ") at " << e[2] << "," << e[3];
    }
}

TEST_F(TextView, SegmentIsTheStrokeLengthenedAndWidened) {
    // Window coordinates are object coordinates shifted by 100, so nothing
    // of the quad is clipped away.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 540, -100, 380, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    setTexture(textviewTexture, nullptr);
    Polygons polygons = glTestFeedback([] {
        glBegin(GL_QUADS);
        textviewSegment(0, 0, 10, 0, 4);
        glEnd();
    });
    setTexture(0, nullptr);
    ASSERT_EQ(polygons.size(), 2u);
    auto x = [](const FeedbackVertex& v) { return v.x - 100; };
    auto y = [](const FeedbackVertex& v) { return v.y - 100; };
    expectCorners(quadCorners(polygons, 0, x, y), {{0, 0, -2, -2}, {1, 0, 12, -2}, {1, 1, 12, 2}, {0, 1, -2, 2}});
    for (const auto& triangle : polygons)
        for (const FeedbackVertex& v : triangle) EXPECT_NEAR(v.z, 0.55f, 1e-5) << "z = -1 in a depth range of -10..10";
}

TEST_F(TextView, GridAfterFirstUpdateAndEverAfter) {
    textviewInit();
    textviewUpdate();
    const GridPoint& first = textviewGridPoint(0, 0);
    EXPECT_FLOAT_EQ(first.phase, 0.5f);
    EXPECT_NEAR(first.x, 0.9499f, 1e-4);
    EXPECT_NEAR(first.y, 0.5109f, 1e-4);
    const GridPoint& last = textviewGridPoint(7, 7);
    EXPECT_FLOAT_EQ(last.phase, 14.833333f);
    EXPECT_NEAR(last.x, 7.8631f, 1e-4);
    EXPECT_NEAR(last.y, 7.7387f, 1e-4);
    // Every point stays inside its own cell, whatever its phase.
    for (int frame = 0; frame < 1500; ++frame) {
        textviewUpdate();
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                const GridPoint& p = textviewGridPoint(i, j);
                ASSERT_GE(p.x, j + 0.05f - 1e-5f) << frame << " " << i << "," << j;
                ASSERT_LE(p.x, j + 0.95f + 1e-5f) << frame << " " << i << "," << j;
                ASSERT_GE(p.y, i + 0.05f - 1e-5f) << frame << " " << i << "," << j;
                ASSERT_LE(p.y, i + 0.95f + 1e-5f) << frame << " " << i << "," << j;
            }
        }
    }
    // Clearing the items leaves the wobble where it is.
    float phase = textviewGridPoint(3, 4).phase;
    textviewClear();
    EXPECT_EQ(textviewGridPoint(3, 4).phase, phase);
}

// One quad per lone cell, else one per set neighbour: joints are drawn from
// both ends.
TEST_F(TextView, QuadsPerCaption) {
    struct Case {
        const char* text;
        size_t quads;
    };
    const Case cases[] = {
        {".", 8},        // a 2x2 block: every cell has two neighbours
        {"i", 10},       // a column of six: ends one, middle two each
        {"i.", 18},      // characters never join
        {"\xe4", 36},    // two lone dots among 34 strokes
        {"A", 50},
        {"", 0},
        {"B2-:\n", 0},   // no glyph: nothing drawn
    };
    setTexture(textviewTexture, nullptr);
    for (const Case& c : cases) {
        Polygons polygons = glTestFeedback([&] { textviewRender(c.text, 100, 100, 4); });
        EXPECT_EQ(polygons.size(), 2 * c.quads) << c.text;
    }
}

// The dots of ä have no neighbour: each is a dash of length size downwards,
// 2·size wide, lengthened by size at both ends.
TEST_F(TextView, LoneCellIsADownwardDash) {
    const int x = 100, y = 100, s = 4;
    Polygons polygons = glTestFeedback([&] { textviewRender("\xe4", x, y, s); });
    ASSERT_GE(polygons.size(), 2u);
    // Row 2, column 1 is the first set cell, so its quad comes first.
    const GridPoint& g = textviewGridPoint(2, 1);
    float px = x + g.x * s, py = y + g.y * s;
    expectCorners(quadCorners(polygons, 0, screenX, screenY),
                  {{0, 0, px + s, py - s}, {1, 0, px + s, py + 2 * s}, {1, 1, px - s, py + 2 * s}, {0, 1, px - s, py - s}});
}

TEST_F(TextView, IdsRemovalAndClear) {
    int first = textviewWrite("i", 0, 100, 4);
    int second = textviewWrite("i", 200, 100, 4);
    int third = textviewWrite("i", 400, 100, 4);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    // Neither an unknown id nor one already gone changes anything.
    textviewRemove(second);
    textviewRemove(second);
    textviewRemove(-1);
    Polygons polygons = glTestFeedback([] { textviewRender(); });
    ASSERT_EQ(quads(polygons), 20u) << "two captions of ten quads";
    for (size_t i = 0; i < polygons.size(); ++i) {
        float sx = screenX(polygons[i][0]);
        if (i < polygons.size() / 2) EXPECT_LT(sx, 50) << "the first caption comes first";
        else EXPECT_GT(sx, 380) << "the third caption follows it";
    }
    // Drawing one string now stores nothing and uses up no id.
    textviewRender("abc", 10, 10, 3);
    EXPECT_EQ(quads(glTestFeedback([] { textviewRender(); })), 20u);
    textviewClear();
    EXPECT_TRUE(glTestFeedback([] { textviewRender(); }).empty());
    EXPECT_EQ(textviewWrite("x", 0, 0, 3), third + 1) << "ids are never reused";
}

TEST_F(TextView, WidthAndHeight) {
    EXPECT_EQ(textviewWidth("abc", 4), 96);
    EXPECT_EQ(textviewHeight("abc", 4), 32);
    EXPECT_EQ(textviewWidth("B", 3), 24);
    EXPECT_EQ(textviewWidth("", 6), 0);
    EXPECT_EQ(textviewHeight("", 6), 48);
}

// Drawing hands back a model-view identity and the caller's projection,
// lighting off, texturing and blending off, depth state untouched.
TEST_F(TextView, RenderRestoresState) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    GLfloat projection[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    textviewWrite("ab", 10, 10, 3);
    textviewRender();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]) << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Pixels lit by one caption, drawn on black.
std::vector<unsigned char> drawCaption(const char* text, int x, int y, int size) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    textviewClear();
    if (*text) textviewWrite(text, x, y, size);
    else textviewRender(text, x, y, size);
    textviewRender();
    return glTestFrame(640, 480);
}

// Over a wobble cycle, a caption lights pixels only inside its box widened
// by the stroke's half-width (size), and some inside it.
TEST_F(TextView, CaptionStaysInsideItsBox) {
    const char* text = "Aqmw,.!()\xe4" "0";
    const int x = 60, y = 200, s = 6, length = 11;
    for (int frame = 0; frame < 8; ++frame) {
        for (int step = 0; step < 45; ++step) textviewUpdate();
        std::vector<unsigned char> frameRgb = drawCaption(text, x, y, s);
        // The box in window pixels (GL rows count from the bottom), with a
        // pixel to spare for rasterisation.
        float left = (x - s) * 640.0f / 639 - 1, right = (x + 8 * s * length + s) * 640.0f / 639 + 1;
        float top = (479 - (y - s)) * 480.0f / 479 + 1, bottom = (479 - (y + 8 * s + s)) * 480.0f / 479 - 1;
        int lit = 0;
        for (int row = 0; row < 480; ++row) {
            for (int column = 0; column < 640; ++column) {
                const unsigned char* p = &frameRgb[((size_t)row * 640 + column) * 3];
                if (!p[0] && !p[1] && !p[2]) continue;
                ++lit;
                ASSERT_TRUE(column >= left && column <= right && row >= bottom && row <= top)
                    << "lit pixel at column " << column << ", row " << row << " (from the bottom), frame " << frame;
            }
        }
        EXPECT_GT(lit, 2000) << frame;
    }
}

TEST_F(TextView, NothingDrawnForEmptyOrGlyphlessText) {
    for (const char* text : {"", "BBB"}) {
        std::vector<unsigned char> frameRgb = drawCaption(text, 100, 100, 6);
        EXPECT_TRUE(std::all_of(frameRgb.begin(), frameRgb.end(), [](unsigned char b) { return b == 0; })) << text;
    }
}

}  // namespace
