// The picture and how it is presented: its 4:3 size for any output, and
// the scaled copy with black bars, drawn by the real GL.
#include <gtest/gtest.h>

#include <vector>

#include "gltest.h"
#include "platform_internal.h"

TEST(PictureFit, LargestWholeFourByThreeInside) {
    struct Case {
        int width, height, fitWidth, fitHeight;
    } cases[] = {
        {640, 480, 640, 480},    {1920, 1080, 1440, 1080}, {1280, 1024, 1280, 960},
        {1000, 500, 664, 498},   {641, 481, 640, 480},     {4, 3, 4, 3},
        {1920, 1440, 1920, 1440}, {480, 640, 480, 360},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_TRUE(platformFit(c.width, c.height, &w, &h)) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fitHeight) << c.width << "x" << c.height;
    }
    int w, h;
    EXPECT_FALSE(platformFit(3, 3, &w, &h));
    EXPECT_FALSE(platformFit(100, 2, &w, &h));
}

// A picture split into a red left half and a green right half, presented
// into a wide and a tall target: black bars outside the centred 4:3 area,
// the halves scaled into it, and the scene's clear colour and scissor left
// as they were.
TEST(PicturePresent, ScaledIntoTheMiddleWithBlackBars) {
    glTestContext();
    struct Case {
        int width, height, x, y, w, h;
    } cases[] = {{160, 90, 20, 0, 120, 90}, {120, 150, 0, 30, 120, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 320, 480);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(320, 0, 320, 480);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        GLuint target = pictureMakeTarget(c.width, c.height);
        ASSERT_NE(target, 0u);
        picturePresent(target, c.width, c.height);
        std::vector<unsigned char> rgb((size_t)c.width * c.height * 3);
        pictureReadTarget(target, c.width, c.height, rgb.data());
        auto at = [&](int x, int y) { return std::vector<int>(&rgb[(y * c.width + x) * 3], &rgb[(y * c.width + x) * 3 + 3]); };
        const std::vector<int> black = {0, 0, 0}, red = {255, 0, 0}, green = {0, 255, 0};
        if (c.x > 0) {
            EXPECT_EQ(at(c.x - 1, c.height / 2), black);
            EXPECT_EQ(at(c.x + c.w, c.height / 2), black);
        } else {
            EXPECT_EQ(at(c.width / 2, c.y - 1), black);
            EXPECT_EQ(at(c.width / 2, c.y + c.h), black);
        }
        EXPECT_EQ(at(c.x, c.y), red);
        EXPECT_EQ(at(c.x + c.w / 2 - 2, c.y + c.h - 1), red);
        EXPECT_EQ(at(c.x + c.w / 2 + 2, c.y), green);
        EXPECT_EQ(at(c.x + c.w - 1, c.y + c.h - 1), green);

        // The scene's state is as it left it, and it draws into the picture.
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[1], 1.0f);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glDisable(GL_SCISSOR_TEST);
        EXPECT_EQ(glTestPixel(0, 0)[0], 255);
        EXPECT_EQ(glTestPixel(639, 0)[1], 255);
    }
}

// Scaled down, the picture is filtered: a checkerboard of single pixels
// halved comes out as its mean grey. At its own size it is copied pixel for
// pixel.
TEST(PicturePresent, ScaledSmoothlyCopiedExactly) {
    glTestContext();
    auto checker = [](int x, int y) { return (x + y) % 2 ? 255 : 0; };
    std::vector<unsigned char> board((size_t)640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) board[((size_t)y * 640 + x) * 3] = (unsigned char)checker(x, y);
    // The board goes in as it is, whatever state earlier tests left.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    for (GLenum state : {GL_SCISSOR_TEST, GL_TEXTURE_2D, GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_ALPHA_TEST, GL_FOG})
        glDisable(state);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, 640, 480);
    glRasterPos2f(-1, -1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(640, 480, GL_RGB, GL_UNSIGNED_BYTE, board.data());
    glPopAttrib();
    struct Case {
        int width, height;
        bool smooth;
    } cases[] = {{320, 240, true}, {640, 480, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        GLuint target = pictureMakeTarget(c.width, c.height);
        ASSERT_NE(target, 0u);
        picturePresent(target, c.width, c.height);
        std::vector<unsigned char> rgb((size_t)c.width * c.height * 3);
        pictureReadTarget(target, c.width, c.height, rgb.data());
        for (int y : {20, 21, 133})
            for (int x : {10, 11, 101}) {
                int red = rgb[((size_t)y * c.width + x) * 3];
                if (c.smooth) EXPECT_NEAR(red, 128, 8) << x << "," << y;
                else EXPECT_EQ(red, checker(x, y)) << x << "," << y;
            }
    }
}
