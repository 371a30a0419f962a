// The demo drawn through gl1 on OpenGL ES against the demo drawn with the
// desktop's GL 1.x, both on Mesa offscreen: a frame of every scene, each
// reached by running the frames before it unseen (so display lists made
// and state set while nothing is drawn must be right too), compared pixel
// by pixel. One frame is drawn on ES 2.0 as well (Mesa made to offer no
// more), the API WebGL 1 has: one framebuffer binding for drawing and
// reading, no draw buffers, 8-bit colour only by extension.
//
// Measured at 640x480 with Debian 12's llvmpipe: a mean difference per
// channel of at most 0.16 levels (the intro's translucent cubes, whose red
// rounds the other way in about one pixel in seven), every other scene
// 0.01 or less, the fade, the trails and the closing scene identical; a
// maximum of 1 level but for two pixels of the intro (8 levels) and a
// dozen of the box wave, where cubes meet edge-on and the depth test's
// tie goes the other way (up to 108 levels, 2 pixels beyond 8). The
// bounds leave room for another Mesa's rounding but not for a wrong light,
// material, normal, texture or blend, which moves whole surfaces by many
// levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "demorun.h"

namespace {

const double meanBound = 0.5;           // levels, each channel
const double farShareBound = 1.0 / 1000;  // pixels more than farLevels apart
const int farLevels = 8;

struct Difference {
    double mean[3] = {0, 0, 0};
    int max = 0;
    long far = 0;  // pixels with a channel more than farLevels apart
};

Difference compare(const PngImage& a, const PngImage& b) {
    Difference d;
    long pixels = (long)a.width * a.height;
    for (long i = 0; i < pixels; ++i) {
        bool far = false;
        for (int c = 0; c < 3; ++c) {
            int delta = std::abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]);
            d.mean[c] += delta;
            if (delta > d.max) d.max = delta;
            if (delta > farLevels) far = true;
        }
        if (far) ++d.far;
    }
    for (double& m : d.mean) m /= pixels;
    return d;
}

// Frame `frame` alone, after the frames before it run unseen.
bool still(const std::string& binary, int frame, PngImage* image, std::string* error) {
    std::string dir = demoTempDir(), f = std::to_string(frame);
    DemoRun run = demoRun("--offscreen --music=none --start=" + f + " --last-frame=" + f + " --shots=s --at=" + f, dir,
                          binary);
    char name[32];
    std::snprintf(name, sizeof name, "/s/%06d.png", frame);
    if (run.status == 0 && pngRead(dir + name, image)) return true;
    *error = binary + " gave no still of frame " + f + ": " + run.err;
    return false;
}

TEST(Gl1Pictures, EverySceneAsOnTheDesktop) {
    struct Case {
        int frame;
        const char* what;
        bool es2;  // on an ES 2.0 context, not ES 3
    };
    const Case cases[] = {
        {1300, "intro: translucent textured cubes, lit, under captions", false},
        {2200, "box wave: 441 lit cubes from one display list, culled", false},
        {2900, "gears: two lights, a list made unseen, normals not of unit length", false},
        {3964, "fade: the clear colour alone", false},
        {4300, "pipes: textured through a palette, two lists a frame", false},
        {5195, "trails: additive sprites", false},
        {7500, "greetings: boxes, their mirror image and the translucent floor", false},
        {7500, "the same on ES 2.0", true},
        {8200, "greetings leaving: the camera swung", false},
        {8700, "closing: the ring over its captions, at their depth", false},
    };
    std::printf("%6s %8s %8s %8s %5s %6s  %s\n", "frame", "mean r", "mean g", "mean b", "max", ">8", "scene");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngImage desktop, gl1;
        std::string desktopError, gl1Error;
        bool desktopOk = false, gl1Ok = false;
        // Two runs at once: the machine has two cores.
        // Mesa's override leaves desktop GL alone.
        if (c.es2) setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        std::thread other([&] { desktopOk = still(ZIMBO_BINARY, c.frame, &desktop, &desktopError); });
        gl1Ok = still(ZIMBO_GL1_BINARY, c.frame, &gl1, &gl1Error);
        other.join();
        unsetenv("MESA_GLES_VERSION_OVERRIDE");
        ASSERT_TRUE(desktopOk) << desktopError;
        ASSERT_TRUE(gl1Ok) << gl1Error;
        ASSERT_EQ(gl1.width, desktop.width);
        ASSERT_EQ(gl1.height, desktop.height);
        Difference d = compare(desktop, gl1);
        std::printf("%6d %8.4f %8.4f %8.4f %5d %6ld  %s\n", c.frame, d.mean[0], d.mean[1], d.mean[2], d.max, d.far,
                    c.what);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LE(d.mean[channel], meanBound) << "frame " << c.frame << ", channel " << channel;
        EXPECT_LE(d.far, (long)(farShareBound * desktop.width * desktop.height)) << "frame " << c.frame;
    }
}

}  // namespace
