// Stills of the first scenes, taken by the real binary offscreen, checked
// for what each frame must show: the intro's empty screen before its first
// caption, the box wave's opening and its lit field, the gears on both sides,
// a fade's single colour, the trails' additive glow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demorun.h"

namespace {

const int width = 128, height = 96;

struct Rgb {
    int r, g, b;
};

// The byte GL stores for a clear colour component.
int colourByte(float c) { return (int)(c * 255 + 0.5f); }

int pixelsNear(const PngImage& image, Rgb c, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
                std::abs(p[2] - c.b) <= tolerance)
                ++n;
        }
    return n;
}

const Rgb introBackground{colourByte(0.01f), colourByte(0.01f), colourByte(0.08f)};
const Rgb purple{colourByte(0.1f), colourByte(0.05f), colourByte(0.15f)};  // box wave and gears
const Rgb trailBackground{colourByte(0.05f), colourByte(0.15f), colourByte(0.15f)};
const Rgb ringGrey{colourByte(0.15f), colourByte(0.15f), colourByte(0.15f)};

// Runs the demo up to the last of `frames` and reads the stills of them
// back, in the order given.
std::vector<PngImage> stills(const std::vector<int>& frames) {
    std::string dir = demoTempDir(), at;
    for (int f : frames) at += (at.empty() ? "" : ",") + std::to_string(f);
    DemoRun run = demoRun("--offscreen --size=" + std::to_string(width) + "x" + std::to_string(height) +
                              " --last-frame=" + std::to_string(frames.back()) + " --shots=s --at=" + at,
                          dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<PngImage> images;
    for (int f : frames) {
        char name[32];
        std::snprintf(name, sizeof name, "/s/%06d.png", f);
        PngImage image;
        EXPECT_TRUE(pngRead(dir + name, &image)) << "frame " << f;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        images.push_back(image);
    }
    return images;
}

// Frame k of a fade of 140 frames shows C0 + (k - 1)(C1 - C0)/140, the
// colour accumulated step by step.
Rgb fadeColour(float r0, float g0, float b0, float r1, float g1, float b1, int k) {
    float r = r0, g = g0, b = b0;
    for (int i = 1; i < k; ++i) {
        r += (r1 - r0) / 140;
        g += (g1 - g0) / 140;
        b += (b1 - b0) / 140;
    }
    return {colourByte(r), colourByte(g), colourByte(b)};
}

TEST(ScenePictures, UniformFrames) {
    struct Case {
        int frame;
        const char* what;
        Rgb colour;
    };
    const Case cases[] = {
        {1, "intro, first frame", introBackground},
        {402, "intro, last frame before the first caption", introBackground},
        {2020, "box wave, created with the field edge-on below the view", introBackground},
        {3964, "fade from the gears, midway", fadeColour(0.1f, 0.05f, 0.15f, 0, 0, 0, 70)},
        {4824, "fade to the trails, midway", fadeColour(0, 0, 0, 0.05f, 0.15f, 0.15f, 70)},
        {4895, "trails, created without a sprite", trailBackground},
        // The ring lies at the captions' depth and is drawn after them: only
        // a depth test that passes on equal depth lets it hide them. Lit by
        // ambient light alone, (0.1 + 0.2 global) times the 0.5 grey material.
        {8971, "closing scene, closed over its captions", ringGrey},
    };
    std::vector<int> frames;
    for (const Case& c : cases) frames.push_back(c.frame);
    std::vector<PngImage> images = stills(frames);
    for (size_t i = 0; i < images.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(pixelsNear(images[i], c.colour, 1), width * height)
            << c.what << ": frame " << c.frame << " is not all " << c.colour.r << "," << c.colour.g << ","
            << c.colour.b;
    }
}
TEST(ScenePictures, IntroCaptionAppearsInItsBand) {
    PngImage image = stills({403}).front();
    const Rgb intro = introBackground;
    // "vuuk esittelee" at size 4: screen rows 100 to 132 of 480, strokes
    // reaching 4 pixels beyond; nothing else on the screen.
    int lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = image.at(x, y);
            bool background = p[0] == intro.r && p[1] == intro.g && p[2] == intro.b;
            if (background) continue;
            ++lit;
            int screenY = y * 480 / height;
            EXPECT_TRUE(screenY >= 96 - 5 && screenY <= 136 + 5) << "lit pixel at row " << y;
        }
    EXPECT_GT(lit, 50);
}

TEST(ScenePictures, BoxWaveFillsTheScreenLitBlue) {
    // Frame 91 of the wave: face-on, the field covers the view and the
    // background has turned purple.
    PngImage image = stills({2111}).front();
    EXPECT_LT(pixelsNear(image, purple, 1), width * height / 50);
    // The light is sky blue (56, 190, 250): lit cubes are blue above red.
    int blueish = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.at(x, y)[2] > image.at(x, y)[0] + 20) ++blueish;
    EXPECT_GT(blueish, width * height * 9 / 10);
}

TEST(ScenePictures, GearsOnBothSides) {
    // Update 100 of the gears: risen into place, meshing across the centre.
    PngImage image = stills({2594}).front();
    int left = 0, right = 0, tinted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (std::abs(p[0] - purple.r) <= 1 && std::abs(p[1] - purple.g) <= 1 && std::abs(p[2] - purple.b) <= 1)
                continue;
            (x < width / 2 ? left : right)++;
            // Two lights, blue and green, and no red one.
            if (std::max(p[1], p[2]) > p[0] + 20) ++tinted;
        }
    EXPECT_GT(tinted, (left + right) * 9 / 10) << "the gears are not lit";
    EXPECT_GT(left, width * height / 10);
    EXPECT_GT(right, width * height / 10);
}

TEST(ScenePictures, TrailSpritesGlowAdditively) {
    // Update 300 of the trails: 264 sprites in flight.
    PngImage image = stills({5195}).front();
    const Rgb background = trailBackground;
    int white = 0, red = 0, green = 0, blue = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = image.at(x, y);
            // Added light never darkens what lies below.
            ASSERT_GE(p[0], background.r) << "at " << x << "," << y;
            ASSERT_GE(p[1], background.g) << "at " << x << "," << y;
            ASSERT_GE(p[2], background.b) << "at " << x << "," << y;
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) ++white;
            if (p[0] > p[1] + 60 && p[0] > p[2] + 60) ++red;
            if (p[1] > p[0] + 60 && p[1] > p[2] + 60) ++green;
            if (p[2] > p[0] + 60 && p[2] > p[1] + 60) ++blue;
        }
    // No single texel is near white (the grey glow peaks at 127): white
    // comes only from sprites of several colours summed.
    EXPECT_GT(white, 20);
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    EXPECT_GT(blue, 0);
}

}  // namespace
