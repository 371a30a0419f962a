// The textures and palettes as the graphics layer holds them after start-up,
// and what indexed textures look like when drawn: expanded through the
// palette loaded last, with alpha doubled to the target's blending scale.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gltest.h"
#include "platform.h"
#include "random.h"
#include "textures.h"

namespace {

using Rgba = std::array<int, 4>;

// A texture's texels as GL holds them, row 0 (t = 0) first.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> texels;
    Rgba at(int x, int y) const {
        const unsigned char* p = &texels[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Image readTexture(unsigned int texture, unsigned int* palette) {
    setTexture(texture, palette);
    Image image;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.texels.resize((size_t)image.width * image.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.texels.data());
    setTexture(0, nullptr);
    return image;
}

// Entry i is grey i, so an indexed texture expanded through it shows its
// indices in the red channel. Lives all run, as palettes must.
unsigned int* indexPalette() {
    static unsigned int* palette = nullptr;
    if (!palette) {
        palette = (unsigned int*)pglutAllocDmaMem(256 * 4);
        for (unsigned int i = 0; i < 256; ++i) palette[i] = 0xff000000u | i * 0x10101u;
    }
    return palette;
}

std::vector<int> readIndices(unsigned int texture, int* side) {
    Image image = readTexture(texture, indexPalette());
    *side = image.width;
    std::vector<int> indices;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) indices.push_back(image.at(x, y)[0]);
    return indices;
}

// Palettes hold the bytes red, green, blue, alpha in memory order, as given.
Rgba entry(const unsigned int* palette, int i) {
    const unsigned char* p = (const unsigned char*)&palette[i];
    return {p[0], p[1], p[2], p[3]};
}

// Alpha as the graphics layer holds it: doubled, 128 and above opaque.
int uploaded(int alpha) { return alpha >= 128 ? 255 : 2 * alpha; }

TEST(Textures, PaletteEntries) {
    glTestTextures();
    struct Case {
        const char* name;
        unsigned int* palette;
        int index;
        Rgba expected;
    };
    const Case cases[] = {
        {"greet", textureGreetCLUT, 0, {40, 140, 80, 255}},
        {"greet", textureGreetCLUT, 128, {60, 190, 150, 255}},
        {"greet", textureGreetCLUT, 255, {80, 240, 220, 255}},
        {"floor", textureGreetFloorCLUT, 0, {220, 150, 55, 70}},
        {"floor", textureGreetFloorCLUT, 1, {190, 120, 25, 70}},
        {"floor", textureGreetFloorCLUT, 254, {220, 150, 55, 70}},
        {"floor", textureGreetFloorCLUT, 255, {190, 120, 25, 70}},
        {"pipe", texturePipeCLUT, 0, {30, 30, 30, 255}},
        {"pipe", texturePipeCLUT, 255, {254, 254, 254, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(c.palette, c.index), c.expected) << c.name << " " << c.index;
    // The ramps follow their formulas all the way, to within rounding.
    for (int i = 0; i < 256; ++i) {
        double h = i / 255.0;
        Rgba greet = entry(textureGreetCLUT, i);
        EXPECT_NEAR(greet[0], h * 40 + 40, 1) << i;
        EXPECT_NEAR(greet[1], h * 100 + 140, 1) << i;
        EXPECT_NEAR(greet[2], h * 140 + 80, 1) << i;
        EXPECT_NEAR(entry(texturePipeCLUT, i)[0], h * 224 + 30, 1) << i;
    }
}

TEST(Textures, NamesSizesAndFlatColours) {
    glTestTextures();
    struct Case {
        unsigned int texture;
        int side;
    };
    const Case cases[] = {{vuukColor[0], 8},     {vuukColor[1], 8},    {vuukColor[2], 8},
                          {textureGreet, 64},    {textureGreetFloor, 128}, {textviewTexture, 16},
                          {texturePipe, 64},     {textureTrail, 128}};
    unsigned int previous = 0;
    for (const Case& c : cases) {
        EXPECT_GT(c.texture, previous) << "textures are created in a fixed order";
        previous = c.texture;
        bool indexed = c.texture == textureGreet || c.texture == textureGreetFloor || c.texture == texturePipe;
        Image image = readTexture(c.texture, indexed ? indexPalette() : nullptr);
        EXPECT_EQ(image.width, c.side) << c.texture;
        EXPECT_EQ(image.height, c.side) << c.texture;
    }
    const Rgba flat[3] = {{105, 40, 80, 100}, {25, 20, 130, 100}, {70, 30, 100, 100}};
    for (int i = 0; i < 3; ++i) {
        Image image = readTexture(vuukColor[i], nullptr);
        Rgba expected = flat[i];
        expected[3] = uploaded(expected[3]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(image.at(x, y), expected) << i << " at " << x << "," << y;
    }
}

TEST(Textures, GreetInterference) {
    glTestTextures();
    int side;
    std::vector<int> index = readIndices(textureGreet, &side);
    ASSERT_EQ(side, 64);
    EXPECT_EQ(index[0], 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double tx = x * 0.01745328, ty = y * 0.01745328;
            double v = std::cos(3 * ty) + 2 * std::cos(4 * tx) + std::cos(ty + tx);
            EXPECT_NEAR(index[y * side + x], 128 + v * 0.25 * 127, 1) << x << "," << y;
            EXPECT_GE(index[y * side + x], 1);
        }
    }
}

TEST(Textures, FloorCheckerboard) {
    glTestTextures();
    int side;
    std::vector<int> index = readIndices(textureGreetFloor, &side);
    ASSERT_EQ(side, 128);
    EXPECT_EQ(index[0 * side + 15], 0);
    EXPECT_EQ(index[0 * side + 16], 1);
    EXPECT_EQ(index[16 * side + 16], 0);
    EXPECT_EQ(index[127 * side + 0], 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) ASSERT_EQ(index[y * side + x], (x / 16 + y / 16) % 2) << x << "," << y;
}

TEST(Textures, TextBlob) {
    glTestTextures();
    Image blob = readTexture(textviewTexture, nullptr);
    ASSERT_EQ(blob.width, 16);
    EXPECT_EQ(blob.at(8, 8), (Rgba{178, 204, 178, uploaded(88)}));
    EXPECT_EQ(blob.at(0, 8), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(blob.at(15, 8), (Rgba{22, 25, 22, uploaded(11)}));
    // Centred on texel 8: row and column 0 are dark, 15 are not.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(blob.at(i, 0), (Rgba{0, 0, 0, 0})) << i;
        EXPECT_EQ(blob.at(0, i), (Rgba{0, 0, 0, 0})) << i;
    }
    EXPECT_GT(blob.at(15, 8)[1], 0);
    EXPECT_GT(blob.at(8, 15)[1], 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            double r = std::max(0.0, 1 - std::hypot(8 - x, 8 - y) / 8);
            Rgba t = blob.at(x, y);
            EXPECT_NEAR(t[0], r * 178.5, 1) << x << "," << y;
            EXPECT_NEAR(t[1], r * 204, 1) << x << "," << y;
            EXPECT_NEAR(t[2], r * 178.5, 1) << x << "," << y;
            EXPECT_NEAR(t[3], 2 * r * 88.9, 2) << x << "," << y;
        }
    }
}

// The speckle is rebuilt from the same random sequence by counting hits:
// +2 on the chosen texel, +1 on its four neighbours across the wrapped
// edges, saturating at 255. Then the next random value must be the one
// after 16384 calls.
TEST(Textures, PipeSpeckle) {
    int nextRandom = glTestTextures();
    int side;
    std::vector<int> index = readIndices(texturePipe, &side);
    ASSERT_EQ(side, 64);

    randomSeed(94873683);
    std::vector<int> hits(64 * 64, 0);
    for (int n = 0; n < 8192; ++n) {
        int x = randomNext() % 64;
        int y = randomNext() % 64;
        hits[y * 64 + x] += 2;
        hits[y * 64 + (x + 63) % 64] += 1;
        hits[y * 64 + (x + 1) % 64] += 1;
        hits[((y + 63) % 64) * 64 + x] += 1;
        hits[((y + 1) % 64) * 64 + x] += 1;
    }
    EXPECT_EQ(randomNext(), nextRandom) << "the speckle takes exactly 16384 random values";

    long total = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        ASSERT_EQ(index[i], std::min(hits[i], 255)) << i % 64 << "," << i / 64;
        total += index[i];
    }
    EXPECT_EQ(total, 8192 * 6) << "no texel saturates with this seed";
    // The wrap: edge columns and rows receive the neighbours' share too.
    long edges = 0;
    for (int i = 0; i < 64; ++i) edges += index[i * 64] + index[i * 64 + 63] + index[i] + index[63 * 64 + i];
    EXPECT_GT(edges, 0);
}

TEST(Textures, TrailQuadrants) {
    glTestTextures();
    Image trail = readTexture(textureTrail, nullptr);
    ASSERT_EQ(trail.width, 128);
    struct Quadrant {
        int column, row;
        double red, green, blue;
        Rgba centre;
    };
    const Quadrant quadrants[4] = {
        {0, 64, 1.0, 0.3, 0.3, {255, 76, 76, 76}},
        {0, 0, 0.3, 1.0, 0.3, {76, 255, 76, 76}},
        {64, 0, 0.3, 0.3, 1.0, {76, 76, 255, 76}},
        {64, 64, 0.5, 0.5, 0.5, {127, 127, 127, 76}},
    };
    for (const Quadrant& q : quadrants) {
        Rgba centre = q.centre;
        centre[3] = uploaded(centre[3]);
        EXPECT_EQ(trail.at(q.column + 32, q.row + 32), centre) << q.column << "," << q.row;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                double r = std::max(0.0, 1 - std::hypot(32 - x, 32 - y) / 32);
                Rgba t = trail.at(q.column + x, q.row + y);
                EXPECT_NEAR(t[0], r * q.red * 255, 1) << x << "," << y;
                EXPECT_NEAR(t[1], r * q.green * 255, 1) << x << "," << y;
                EXPECT_NEAR(t[2], r * q.blue * 255, 1) << x << "," << y;
                EXPECT_NEAR(t[3], 2 * r * 0.6 * 127, 2) << x << "," << y;
            }
        }
    }
}

// ---- drawn: a textured quad over the whole 640x480 frame ----

// Draws `texture` over the frame, texel rows bottom up, on black.
void drawQuad(unsigned int texture, unsigned int* palette) {
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    setTexture(texture, palette);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    setTexture(0, nullptr);
}

// The floor's squares are 16 texels, 80x60 pixels here: these are the
// middles of the square at the origin (index 0) and of its right
// neighbour (index 1), far from any filtering across an edge.
Rgba square0() { auto p = glTestPixel(40, 30); return {p[0], p[1], p[2], p[3]}; }
Rgba square1() { auto p = glTestPixel(120, 30); return {p[0], p[1], p[2], p[3]}; }

Rgba opaque(Rgba colour) { return {colour[0], colour[1], colour[2], uploaded(colour[3])}; }

TEST(PalettedDrawing, PaletteLoadedLastServesTheIndexedTexture) {
    glTestTextures();
    glDisable(GL_BLEND);
    const Rgba floor0 = opaque(entry(textureGreetFloorCLUT, 0)), floor1 = opaque(entry(textureGreetFloorCLUT, 1));
    const Rgba greet0 = opaque(entry(textureGreetCLUT, 0)), greet1 = opaque(entry(textureGreetCLUT, 1));

    drawQuad(textureGreetFloor, textureGreetFloorCLUT);
    EXPECT_EQ(square0(), floor0);
    EXPECT_EQ(square1(), floor1);
    GLint floorExpansion;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &floorExpansion);

    drawQuad(textureGreetFloor, textureGreetCLUT);
    EXPECT_EQ(square0(), greet0) << "switching palettes recolours the texture";
    EXPECT_EQ(square1(), greet1);

    // A texture bound without a palette leaves the last one in force, and
    // texture 0 loads nothing even when a palette is passed.
    setTexture(textviewTexture, nullptr);
    setTexture(0, textureGreetFloorCLUT);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    drawQuad(textureGreetFloor, nullptr);
    EXPECT_EQ(square0(), greet0);
    EXPECT_EQ(square1(), greet1);

    // Back to the floor's own palette: the same expansion as before, bound
    // again rather than built anew.
    drawQuad(textureGreetFloor, textureGreetFloorCLUT);
    EXPECT_EQ(square0(), floor0);
    setTexture(textureGreetFloor, textureGreetFloorCLUT);
    GLint again;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &again);
    setTexture(0, nullptr);
    EXPECT_EQ(again, floorExpansion);
}

// Blended over black, a texel of alpha a shows a/128 of its colour, as the
// target showed it.
TEST(PalettedDrawing, AlphaDoubledForBlending) {
    glTestTextures();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawQuad(textureGreetFloor, textureGreetFloorCLUT);
    Rgba floor = square0();
    EXPECT_NEAR(floor[0], 220 * 140 / 255.0, 1);
    EXPECT_NEAR(floor[1], 150 * 140 / 255.0, 1);
    drawQuad(vuukColor[0], nullptr);
    auto p = glTestPixel(320, 240);
    EXPECT_NEAR(p[0], 105 * 200 / 255.0, 1);
    EXPECT_NEAR(p[2], 80 * 200 / 255.0, 1);
    // An opaque palette stays opaque.
    drawQuad(textureGreetFloor, textureGreetCLUT);
    EXPECT_EQ(square0(), opaque(entry(textureGreetCLUT, 0)));
    glDisable(GL_BLEND);
}

}  // namespace

namespace {

// The doubling of alpha at upload, for any texture given RGBA texels: up
// to 127 twice as opaque, from 128 fully opaque.
TEST(PalettedDrawing, AlphaDoubledUpToOpaque) {
    glTestContext();
    const int cases[][2] = {{0, 0}, {1, 2}, {70, 140}, {127, 254}, {128, 255}, {129, 255}, {255, 255}};
    for (const auto& c : cases) {
        GLuint name;
        glGenTextures(1, &name);
        pglBindTexture(GL_TEXTURE_2D, name);
        const unsigned char texel[4] = {10, 20, 30, (unsigned char)c[0]};
        pglTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        unsigned char held[4] = {};
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, held);
        EXPECT_EQ(held[3], c[1]) << "alpha " << c[0];
        EXPECT_EQ(held[0], 10);
        glDeleteTextures(1, &name);
    }
}

// A texture is modulated by the colour it is drawn with, as lit or
// coloured surfaces need.
TEST(Textures, DrawnTimesTheCurrentColour) {
    glTestTextures();
    glDisable(GL_BLEND);
    glColor4f(0.5f, 1, 0.25f, 1);
    drawQuad(vuukColor[0], nullptr);
    glColor4f(1, 1, 1, 1);
    auto p = glTestPixel(320, 240);
    EXPECT_NEAR(p[0], 105 * 0.5, 1);
    EXPECT_NEAR(p[1], 40, 1);
    EXPECT_NEAR(p[2], 80 * 0.25, 1);
}

}  // namespace
