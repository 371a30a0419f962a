// gl1 on Mesa's OpenGL ES, in the demo drawn through it: every GL call of
// the demo reaches the layer, frames run unseen issue no draw call,
// lighting comes out as GL 1.x's formula gives it, GL_RESCALE_NORMAL and
// normals that are not of unit length included, and primitives are drawn
// together up to a change of state, but always before it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "gl1.h"
#include "platform.h"

#include <GL/gl.h>  // GL 1.x's tokens

namespace {

const int startFrame = 8700;  // the closing scene: every scene before it runs unseen

// The demo's platform, drawing through gl1 on an ES context, opened once
// per program: a run that starts at startFrame and shows two frames.
void gl1TestPlatform() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    static std::string start = "--start=" + std::to_string(startFrame);
    static std::string last = "--last-frame=" + std::to_string(startFrame + 1);
    static char arg0[] = "zimbogl1tests", arg1[] = "--offscreen", arg2[] = "--size=640x480";
    static char* argv[] = {arg0, arg1, arg2, &start[0], &last[0], nullptr};
    int argc = 5;
    ASSERT_EQ(pglutInit(&argc, argv), nullptr);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A GL call that bypassed the layer would reach ES, which has no such
// call or does not take what GL takes, and draw nothing or the wrong thing.
TEST(Gl1, EveryGlCallOfTheDemoIsRedirected) {
    std::string redirect = readFile(std::string(ZIMBO_SOURCE_DIR) + "/src/gl1/gl1redirect.h");
    std::set<std::string> called;
    auto word = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ZIMBO_SOURCE_DIR) + "/src")) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || path.parent_path().filename() == "gl1") continue;
        std::string text = readFile(path);
        // Every "glName(" that starts a word: a call.
        for (size_t at = text.find("gl"); at != std::string::npos; at = text.find("gl", at + 1)) {
            if ((at > 0 && word(text[at - 1])) || at + 2 >= text.size() || !std::isupper((unsigned char)text[at + 2]))
                continue;
            size_t end = at + 2;
            while (end < text.size() && word(text[end])) ++end;
            size_t open = end;
            while (open < text.size() && std::isspace((unsigned char)text[open])) ++open;
            if (open == text.size() || text[open] != '(') continue;
            std::string name = text.substr(at, end - at);
            // GLX and GLUT belong to the window, not to drawing.
            if (name.compare(0, 3, "glX") != 0 && name.compare(0, 4, "glut") != 0) called.insert(name);
        }
    }
    EXPECT_GT(called.size(), 40u) << "the scan found the demo's GL calls";
    for (const std::string& name : called)
        EXPECT_NE(redirect.find("#define " + name + " gl1" + name.substr(2) + "\n"), std::string::npos)
            << name << " is called but not taken to gl1";
}

std::vector<long> drawCallsPerFrame;  // by frame, from 1
std::vector<bool> shownFrames;        // whether each frame was shown

void countingDisplay() {
    long before = gl1DrawCalls();
    display();
    drawCallsPerFrame.push_back(gl1DrawCalls() - before);
    shownFrames.push_back(pglutShowing() && !pglutSkipping());
}

TEST(Gl1, FramesRunUnseenIssueNoDrawCall) {
    gl1TestPlatform();
    initDemo();
    pglutReshapeFunc(reshape);
    pglutDisplayFunc(countingDisplay);
    pglutKeyboardFunc(keyboard);
    pglutMainLoop();
    ASSERT_EQ(drawCallsPerFrame.size(), (size_t)startFrame + 1);
    long unseenDraws = 0;
    for (int frame = 1; frame < startFrame; ++frame) {
        EXPECT_FALSE(shownFrames[frame - 1]) << "frame " << frame;
        unseenDraws += drawCallsPerFrame[frame - 1];
    }
    EXPECT_EQ(unseenDraws, 0) << "draw calls in the " << startFrame - 1 << " frames run unseen";
    // Shown: a clear, the ring, two captions.
    for (int frame = startFrame; frame <= startFrame + 1; ++frame) {
        EXPECT_TRUE(shownFrames[frame - 1]) << "frame " << frame;
        EXPECT_GE(drawCallsPerFrame[frame - 1], 4) << "frame " << frame;
    }
}

// One lit square facing the viewer, across the middle of an orthographic
// view, its colour read back from the middle of the picture.
struct LightCase {
    const char* what;
    float scale;          // of the model-view, on all three axes
    bool rescale;         // GL_RESCALE_NORMAL
    float normalZ;        // the square's normal is (0, 0, normalZ)
    float light1Green;    // diffuse green of a second light; 0 leaves it off
    const float* material;  // front ambient and diffuse, or null for GL's default
    int red, green;       // the bytes GL 1.x's lighting gives
};

TEST(Gl1, LightingIsGlFixedFunctions) {
    gl1TestPlatform();
    static const float grey[4] = {0.5f, 0.5f, 0.5f, 0};
    // Light 0 white with GL's default material: 0.2 x 0.2 global ambient
    // plus 0.8 x the normal's z, clamped. Light 1 adds only green.
    const LightCase cases[] = {
        {"unit normal", 1, true, 1, 0, nullptr, 214, 214},
        {"model-view scaled, normal rescaled", 0.5f, true, 1, 0, nullptr, 214, 214},
        {"model-view scaled by 2, rescaled", 2, true, 1, 0, nullptr, 214, 214},
        {"scaled by 0.5 without rescaling: the normal doubles", 0.5f, false, 1, 0, nullptr, 255, 255},
        {"scaled by 2 without rescaling: the normal halves", 2, false, 1, 0, nullptr, 112, 112},
        {"a normal of length 0.7071 is not normalised", 1, true, 0.70710677f, 0, nullptr, 154, 154},
        {"facing away: ambient only", 1, true, -1, 0, nullptr, 10, 10},
        {"two lights", 1, true, 1, 0.5f, nullptr, 214, 255},
        {"grey ambient and diffuse material", 1, true, 1, 0, grey, 153, 153},
        {"grey material facing away: the ring's 0.2 x 0.5", 1, true, -1, 0, grey, 26, 26},
    };
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    const float defaultAmbient[4] = {0.2f, 0.2f, 0.2f, 1}, defaultDiffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    gl1Viewport(0, 0, 640, 480);
    gl1Disable(GL_DEPTH_TEST);
    gl1Disable(GL_BLEND);
    gl1Disable(GL_CULL_FACE);
    gl1Disable(GL_TEXTURE_2D);
    gl1Disable(GL_SCISSOR_TEST);
    gl1MatrixMode(GL_PROJECTION);
    gl1PushMatrix();
    gl1LoadIdentity();
    gl1Ortho(-1, 1, -1, 1, -10, 10);
    gl1MatrixMode(GL_MODELVIEW);
    gl1PushMatrix();
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.what);
        gl1ClearColor(0, 0, 0, 0);
        gl1Clear(GL_COLOR_BUFFER_BIT);
        gl1Enable(GL_LIGHTING);
        gl1Enable(GL_LIGHT0);
        gl1Lightfv(GL_LIGHT0, GL_AMBIENT, black);
        gl1Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gl1Lightfv(GL_LIGHT0, GL_SPECULAR, black);
        const float green[4] = {0, c.light1Green, 0, 1};
        gl1Lightfv(GL_LIGHT1, GL_AMBIENT, black);
        gl1Lightfv(GL_LIGHT1, GL_DIFFUSE, green);
        if (c.light1Green > 0) gl1Enable(GL_LIGHT1);
        else gl1Disable(GL_LIGHT1);
        gl1Disable(GL_LIGHT2);
        gl1Disable(GL_LIGHT3);
        gl1Materialfv(GL_FRONT, GL_AMBIENT, c.material ? c.material : defaultAmbient);
        gl1Materialfv(GL_FRONT, GL_DIFFUSE, c.material ? c.material : defaultDiffuse);
        if (c.rescale) gl1Enable(GL_RESCALE_NORMAL);
        else gl1Disable(GL_RESCALE_NORMAL);
        gl1LoadIdentity();
        gl1Scalef(c.scale, c.scale, c.scale);
        const float half = 0.25f / c.scale;
        gl1Begin(GL_TRIANGLE_FAN);
        gl1Normal3f(0, 0, c.normalZ);
        gl1Vertex3f(-half, -half, 0);
        gl1Vertex3f(half, -half, 0);
        gl1Vertex3f(half, half, 0);
        gl1Vertex3f(-half, half, 0);
        gl1End();
        unsigned char rgba[4] = {};
        gl1PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl1ReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_NEAR(rgba[0], c.red, 1);
        EXPECT_NEAR(rgba[1], c.green, 1);
        EXPECT_NEAR(rgba[2], c.red, 1);
    }
    // What the demo finds when it starts: GL's defaults, matrices as before.
    gl1Materialfv(GL_FRONT, GL_AMBIENT, defaultAmbient);
    gl1Materialfv(GL_FRONT, GL_DIFFUSE, defaultDiffuse);
    gl1Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl1Lightfv(GL_LIGHT0, GL_SPECULAR, white);
    gl1Lightfv(GL_LIGHT1, GL_DIFFUSE, black);
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3}) gl1Disable(light);
    gl1Disable(GL_LIGHTING);
    gl1Disable(GL_RESCALE_NORMAL);
    gl1PopMatrix();
    gl1MatrixMode(GL_PROJECTION);
    gl1PopMatrix();
    gl1MatrixMode(GL_MODELVIEW);
}

// An orthographic view of the picture, from -1 to 1 both ways, unlit and
// textured by a 1x1 texture of each colour (nothing else colours a
// fragment: the current colour is always white).
struct FlatView {
    GLuint red, green, blue;

    FlatView() {
        gl1TestPlatform();
        gl1Viewport(0, 0, 640, 480);
        gl1Disable(GL_DEPTH_TEST);
        gl1Disable(GL_BLEND);
        gl1Disable(GL_CULL_FACE);
        gl1Disable(GL_SCISSOR_TEST);
        gl1Disable(GL_LIGHTING);
        gl1MatrixMode(GL_PROJECTION);
        gl1LoadIdentity();
        gl1Ortho(-1, 1, -1, 1, -10, 10);
        gl1MatrixMode(GL_MODELVIEW);
        gl1LoadIdentity();
        red = texture(255, 0, 0);
        green = texture(0, 255, 0);
        blue = texture(0, 0, 255);
        gl1Enable(GL_TEXTURE_2D);
        gl1ClearColor(0, 0, 0, 0);
        gl1Clear(GL_COLOR_BUFFER_BIT);
    }

    static GLuint texture(unsigned char r, unsigned char g, unsigned char b) {
        GLuint name;
        gl1GenTextures(1, &name);
        fill(name, r, g, b);
        return name;
    }

    static void fill(GLuint name, unsigned char r, unsigned char g, unsigned char b) {
        const unsigned char texel[4] = {r, g, b, 255};
        gl1BindTexture(GL_TEXTURE_2D, name);
        gl1TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        gl1TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl1TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    // A rectangle across the view, from x0 to x1, in the current state.
    static void quad(float x0, float x1) {
        gl1Begin(GL_QUADS);
        gl1TexCoord2f(0.5f, 0.5f);
        gl1Vertex3f(x0, -1, 0);
        gl1Vertex3f(x1, -1, 0);
        gl1Vertex3f(x1, 1, 0);
        gl1Vertex3f(x0, 1, 0);
        gl1End();
    }

    // The picture's red, green and blue at (x, y).
    static std::vector<int> pixel(int x, int y) {
        unsigned char rgba[4] = {};
        gl1PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl1ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

// Eight narrow rectangles side by side, with something done before each:
// what changes nothing, the matrices included, keeps them in one draw call;
// a change of what ES draws with ends the batch every time.
TEST(Gl1, PrimitivesShareADrawCallUntilTheStateChanges) {
    FlatView view;
    struct Case {
        const char* what;
        std::function<void(int)> before;  // given the rectangle's number
        long drawCalls;
    };
    const Case cases[] = {
        {"nothing", [](int) {}, 1},
        {"a matrix of its own", [](int i) { gl1LoadIdentity(), gl1Translatef(0.01f * i, 0, 0); }, 1},
        {"the texture bound again, its filters set again",
         [&](int) {
             gl1BindTexture(GL_TEXTURE_2D, view.red);
             gl1TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             gl1Enable(GL_TEXTURE_2D);
             gl1Disable(GL_BLEND);
         },
         1},
        {"another texture", [&](int i) { gl1BindTexture(GL_TEXTURE_2D, i % 2 ? view.green : view.red); }, 8},
        {"blending switched", [](int i) { i % 2 ? gl1Enable(GL_BLEND) : gl1Disable(GL_BLEND); }, 8},
        {"texturing switched", [](int i) { i % 2 ? gl1Enable(GL_TEXTURE_2D) : gl1Disable(GL_TEXTURE_2D); }, 8},
        {"lighting switched", [](int i) { i % 2 ? gl1Enable(GL_LIGHTING) : gl1Disable(GL_LIGHTING); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl1BindTexture(GL_TEXTURE_2D, view.red);
        long before = gl1DrawCalls();
        for (int i = 0; i < 8; ++i) {
            c.before(i);
            FlatView::quad(-1 + 0.25f * i, -0.75f + 0.25f * i);
        }
        gl1Flush();
        EXPECT_EQ(gl1DrawCalls() - before, c.drawCalls);
        gl1LoadIdentity();
        gl1Disable(GL_BLEND);
        gl1Disable(GL_LIGHTING);
        gl1Enable(GL_TEXTURE_2D);
    }
}

// A red rectangle over the whole view, a change, then a rectangle over its
// left half: what waits to be drawn is drawn with the state it was given,
// whatever comes after it.
TEST(Gl1, WaitingPrimitivesKeepTheirState) {
    FlatView view;
    const std::vector<int> red = {255, 0, 0}, green = {0, 255, 0};
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<int> left, right;  // the colours after the second rectangle
    };
    const Case cases[] = {
        {"the texture's texels replaced", [&] { FlatView::fill(view.red, 0, 255, 0); }, green, red},
        {"the viewport narrowed to the left half", [] { gl1Viewport(0, 0, 320, 480); }, red, red},
        {"a scissor box over the left half",
         [] {
             gl1Scissor(0, 0, 320, 480);
             gl1Enable(GL_SCISSOR_TEST);
         },
         red, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatView::fill(view.red, 255, 0, 0);
        gl1Clear(GL_COLOR_BUFFER_BIT);
        FlatView::quad(-1, 1);
        c.change();
        FlatView::quad(-1, 0);
        // Read before the change is undone, which would hide a draw made
        // too late.
        EXPECT_EQ(FlatView::pixel(160, 240), c.left);
        EXPECT_EQ(FlatView::pixel(480, 240), c.right);
        gl1Viewport(0, 0, 640, 480);
        gl1Disable(GL_SCISSOR_TEST);
    }
}

// A texture of one colour is drawn without being sampled; given texels of
// two colours, it must be sampled again, and given one colour back, drawn
// in that colour.
TEST(Gl1, ATextureOfOneColourIsSampledAgainWhenItsTexelsDiffer) {
    FlatView view;
    const unsigned char halves[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // red, then green
    struct Case {
        const char* what;
        std::function<void()> fill;
        std::vector<int> left, right;
    };
    const Case cases[] = {
        {"two texels", [&] { gl1TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, halves); },
         {255, 0, 0}, {0, 255, 0}},
        {"one colour again", [&] { FlatView::fill(view.blue, 0, 0, 255); }, {0, 0, 255}, {0, 0, 255}},
    };
    gl1BindTexture(GL_TEXTURE_2D, view.blue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fill();
        gl1Clear(GL_COLOR_BUFFER_BIT);
        gl1Begin(GL_QUADS);
        gl1TexCoord2f(0, 0.5f);
        gl1Vertex3f(-1, -1, 0);
        gl1TexCoord2f(1, 0.5f);
        gl1Vertex3f(1, -1, 0);
        gl1TexCoord2f(1, 0.5f);
        gl1Vertex3f(1, 1, 0);
        gl1TexCoord2f(0, 0.5f);
        gl1Vertex3f(-1, 1, 0);
        gl1End();
        EXPECT_EQ(FlatView::pixel(160, 240), c.left);
        EXPECT_EQ(FlatView::pixel(480, 240), c.right);
    }
}

// A texture deleted is gone from ES's binding and from gl1's record: bound
// again by the same name it is a new texture, given its texels and
// filters anew, not one gl1 remembers as bound and set.
TEST(Gl1, ADeletedTextureIsForgotten) {
    FlatView view;
    const unsigned char halves[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // red, then green
    gl1BindTexture(GL_TEXTURE_2D, view.blue);
    gl1DeleteTextures(1, &view.blue);
    gl1BindTexture(GL_TEXTURE_2D, view.blue);
    gl1TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, halves);
    gl1TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl1TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl1Clear(GL_COLOR_BUFFER_BIT);
    gl1Begin(GL_QUADS);
    gl1TexCoord2f(0, 0.5f);
    gl1Vertex3f(-1, -1, 0);
    gl1TexCoord2f(1, 0.5f);
    gl1Vertex3f(1, -1, 0);
    gl1TexCoord2f(1, 0.5f);
    gl1Vertex3f(1, 1, 0);
    gl1TexCoord2f(0, 0.5f);
    gl1Vertex3f(-1, 1, 0);
    gl1End();
    EXPECT_EQ(FlatView::pixel(160, 240), std::vector<int>({255, 0, 0}));
    EXPECT_EQ(FlatView::pixel(480, 240), std::vector<int>({0, 255, 0}));
}

}  // namespace
