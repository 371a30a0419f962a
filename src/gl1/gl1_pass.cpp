// The calls that ES has too, passed on: switches, queries, clearing,
// textures, framebuffers and reading back. Where ES differs from GL they
// are adapted here: the fixed-function switches stay in gl1, a texture's
// internal format is its format, RGB pixels are read as RGBA, and what
// only ES 3 (WebGL 2) has is done without, or done otherwise, on ES 2.
//
// Triangles wait in a batch (gl1_draw.cpp) until something here would
// change what they draw or would look at it. What ES is known to hold
// already is not sent again: the scenes set their texture, its filters
// and their switches for every object, and a change that is none must
// neither cost WebGL a call nor end a batch.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gl1_internal.h"

static bool gl1ScissorOn;          // GL_SCISSOR_TEST
static GLfloat gl1ClearValue[4];   // the clear colour, GL's default until set
static bool gl1ScissorKnown;       // gl1ScissorBox holds the context's box
static GLint gl1ScissorBox[4];     // x, y, width, height
static GLint gl1PackAlignment = 4; // GL_PACK_ALIGNMENT, GL's default
static long gl1Draws;              // draw calls issued
static int gl1EsMajor;             // the context's ES version, 0 until asked

// What ES holds, as far as it was set through here; unknown until then.
static std::map<GLenum, bool> gl1EsSwitches;  // glEnable/glDisable's capabilities
static bool gl1BlendKnown, gl1DepthFuncKnown, gl1ViewportKnown, gl1TextureKnown;
static GLenum gl1BlendSource, gl1BlendDestination, gl1DepthFunction;
static GLint gl1ViewportBox[4];
static GLuint gl1EsTexture;  // bound to GL_TEXTURE_2D
// Each texture's parameters as set, by texture and parameter name.
static std::map<std::pair<GLuint, GLenum>, GLfloat> gl1TextureParameters;
// The textures whose texels are all of one colour, and that colour.
struct Gl1OneColour {
    GLfloat rgba[4];
};
static std::map<GLuint, Gl1OneColour> gl1OneColourTextures;

bool gl1Unseen() { return gl1ScissorOn && gl1ScissorKnown && (gl1ScissorBox[2] <= 0 || gl1ScissorBox[3] <= 0); }
void gl1CountDraw() { ++gl1Draws; }
long gl1DrawCalls() { return gl1Draws; }

// 3 for ES 3 (WebGL 2 says "OpenGL ES 3.0 (WebGL 2.0)"), 2 for ES 2. A
// desktop context, which some tools give, has everything ES 3 has.
static int gl1Es() {
    if (gl1EsMajor) return gl1EsMajor;
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* es = "OpenGL ES ";
    if (!version) return 2;
    if (std::strncmp(version, es, std::strlen(es)) == 0) version += std::strlen(es);
    gl1EsMajor = version[0] >= '3' && version[0] <= '9' ? 3 : 2;
    return gl1EsMajor;
}

static bool gl1HasExtension(const char* name) {
    const char* all = (const char*)glGetString(GL_EXTENSIONS);
    if (!all) return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(all, name); at; at = std::strstr(at + 1, name))
        if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

// ---- state ----

static void gl1Switch(GLenum cap, bool on) {
    auto known = gl1EsSwitches.find(cap);
    if (known != gl1EsSwitches.end() && known->second == on) return;
    gl1FlushDraws();
    on ? glEnable(cap) : glDisable(cap);
    gl1EsSwitches[cap] = on;
}

void gl1Enable(GLenum cap) {
    if (gl1SetFixedCap(cap, true)) return;
    if (cap == GL_SCISSOR_TEST) {
        gl1ScissorOn = true;
        if (!gl1ScissorKnown) glGetIntegerv(GL_SCISSOR_BOX, gl1ScissorBox);
        gl1ScissorKnown = true;
    }
    gl1Switch(cap, true);
}

void gl1Disable(GLenum cap) {
    if (gl1SetFixedCap(cap, false)) return;
    if (cap == GL_SCISSOR_TEST) gl1ScissorOn = false;
    gl1Switch(cap, false);
}

GLboolean gl1IsEnabled(GLenum cap) {
    bool known;
    bool on = gl1FixedCapEnabled(cap, &known);
    if (known) return on ? GL_TRUE : GL_FALSE;
    if (cap == GL_SCISSOR_TEST) return gl1ScissorOn ? GL_TRUE : GL_FALSE;
    return glIsEnabled(cap);
}

// What gl1 keeps itself is answered from its own record: under WebGL a
// query that reaches the context waits for the GPU process to catch up
// with everything sent before it, and the frame loop asks for the scissor
// box and the clear colour around every frame.
void gl1GetIntegerv(GLenum name, GLint* params) {
    if (name == GL_SCISSOR_BOX && gl1ScissorKnown) {
        std::copy(gl1ScissorBox, gl1ScissorBox + 4, params);
        return;
    }
    glGetIntegerv(name, params);
}

void gl1GetFloatv(GLenum name, GLfloat* params) {
    if (name == GL_COLOR_CLEAR_VALUE) {
        std::copy(gl1ClearValue, gl1ClearValue + 4, params);
        return;
    }
    glGetFloatv(name, params);
}

// The version is the GL this layer stands for, with the context under it;
// the one extension is the framebuffer objects the picture is drawn into.
const GLubyte* gl1GetString(GLenum name) {
    if (name == GL_VERSION) {
        static std::string version;
        const char* under = (const char*)glGetString(GL_VERSION);
        version = std::string("1.2 gl1 over ") + (under ? under : "?");
        return (const GLubyte*)version.c_str();
    }
    if (name == GL_EXTENSIONS) return (const GLubyte*)"GL_ARB_framebuffer_object";
    return glGetString(name);
}

// Kept as GL keeps it, each component clamped to [0, 1].
void gl1ClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    const GLfloat given[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) gl1ClearValue[i] = std::min(1.0f, std::max(0.0f, given[i]));
    glClearColor(red, green, blue, alpha);
}

void gl1Clear(GLbitfield mask) {
    if (gl1Unseen()) return;
    gl1FlushDraws();
    gl1CountDraw();
    glClear(mask);
}

void gl1Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint box[4] = {x, y, width, height};
    if (gl1ViewportKnown && std::equal(box, box + 4, gl1ViewportBox)) return;
    gl1FlushDraws();
    std::copy(box, box + 4, gl1ViewportBox);
    gl1ViewportKnown = true;
    glViewport(x, y, width, height);
}

void gl1Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    const GLint box[4] = {x, y, width, height};
    if (gl1ScissorKnown && std::equal(box, box + 4, gl1ScissorBox)) return;
    gl1FlushDraws();
    std::copy(box, box + 4, gl1ScissorBox);
    gl1ScissorKnown = true;
    glScissor(x, y, width, height);
}

void gl1DepthFunc(GLenum func) {
    if (gl1DepthFuncKnown && func == gl1DepthFunction) return;
    gl1FlushDraws();
    gl1DepthFunction = func;
    gl1DepthFuncKnown = true;
    glDepthFunc(func);
}

void gl1BlendFunc(GLenum source, GLenum destination) {
    if (gl1BlendKnown && source == gl1BlendSource && destination == gl1BlendDestination) return;
    gl1FlushDraws();
    gl1BlendSource = source, gl1BlendDestination = destination;
    gl1BlendKnown = true;
    glBlendFunc(source, destination);
}

void gl1Flush() {
    gl1FlushDraws();
    glFlush();
}

void gl1Finish() {
    gl1FlushDraws();
    glFinish();
}

// ---- textures ----

void gl1GenTextures(GLsizei n, GLuint* textures) { glGenTextures(n, textures); }
// A texture deleted while bound leaves ES with none bound, and its name
// may come back for a new texture with GL's defaults: gl1 forgets what it
// knew of it.
void gl1DeleteTextures(GLsizei n, const GLuint* textures) {
    gl1FlushDraws();
    for (GLsizei i = 0; i < n; ++i) {
        GLuint texture = textures[i];
        if (texture == 0) continue;
        gl1OneColourTextures.erase(texture);
        gl1TextureParameters.erase(gl1TextureParameters.lower_bound({texture, 0}),
                                   gl1TextureParameters.lower_bound({texture + 1, 0}));
        if (gl1TextureKnown && gl1EsTexture == texture) {
            gl1EsTexture = 0;
            gl1NoteBoundTexture(0);
        }
    }
    glDeleteTextures(n, textures);
}

void gl1BindTexture(GLenum target, GLuint texture) {
    gl1NoteBoundTexture(texture);
    if (gl1TextureKnown && texture == gl1EsTexture) return;
    gl1FlushDraws();
    gl1EsTexture = texture;
    gl1TextureKnown = true;
    glBindTexture(target, texture);
}

// ES takes no internal format of its own: the texels keep the format they
// come in. A texture of one colour is noted as such: drawn, it needs no
// sampling, which is most of what a fragment costs a software renderer.
void gl1TexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                   GLenum type, const void* pixels) {
    gl1FlushDraws();
    glTexImage2D(target, level, (GLint)format, width, height, border, format, type, pixels);
    if (!gl1TextureKnown || level != 0) return;
    gl1OneColourTextures.erase(gl1EsTexture);
    size_t texels = width > 0 && height > 0 ? (size_t)width * height : 0;
    if (!pixels || !texels || format != GL_RGBA || type != GL_UNSIGNED_BYTE) return;
    const unsigned char* bytes = (const unsigned char*)pixels;
    for (size_t i = 1; i < texels; ++i)
        if (std::memcmp(bytes, bytes + 4 * i, 4) != 0) return;
    Gl1OneColour& colour = gl1OneColourTextures[gl1EsTexture];
    for (int c = 0; c < 4; ++c) colour.rgba[c] = bytes[c] / 255.0f;
}

bool gl1TextureOneColour(GLuint texture, GLfloat* rgba) {
    auto found = gl1OneColourTextures.find(texture);
    if (found == gl1OneColourTextures.end()) return false;
    std::copy(found->second.rgba, found->second.rgba + 4, rgba);
    return true;
}

// Whether the bound texture's parameter already has this value; it is
// recorded as having it.
static bool gl1TextureHas(GLenum name, GLfloat value) {
    if (!gl1TextureKnown) {
        gl1FlushDraws();
        return false;
    }
    auto key = std::make_pair(gl1EsTexture, name);
    auto known = gl1TextureParameters.find(key);
    if (known != gl1TextureParameters.end() && known->second == value) return true;
    gl1FlushDraws();
    gl1TextureParameters[key] = value;
    return false;
}

void gl1TexParameteri(GLenum target, GLenum name, GLint param) {
    if (!gl1TextureHas(name, (GLfloat)param)) glTexParameteri(target, name, param);
}

void gl1TexParameterf(GLenum target, GLenum name, GLfloat param) {
    if (!gl1TextureHas(name, param)) glTexParameterf(target, name, param);
}

// ---- framebuffers ----

void gl1GenFramebuffers(GLsizei n, GLuint* framebuffers) { glGenFramebuffers(n, framebuffers); }
void gl1DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    gl1FlushDraws();
    glDeleteFramebuffers(n, framebuffers);
}

// ES 2 has one framebuffer binding for drawing and reading alike.
static GLenum gl1FramebufferTarget(GLenum target) {
    bool split = target == GL_READ_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER;
    return split && gl1Es() < 3 ? GL_FRAMEBUFFER : target;
}

void gl1BindFramebuffer(GLenum target, GLuint framebuffer) {
    gl1FlushDraws();
    glBindFramebuffer(gl1FramebufferTarget(target), framebuffer);
}

GLenum gl1CheckFramebufferStatus(GLenum target) { return glCheckFramebufferStatus(gl1FramebufferTarget(target)); }

void gl1GenRenderbuffers(GLsizei n, GLuint* renderbuffers) { glGenRenderbuffers(n, renderbuffers); }
void gl1DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    gl1FlushDraws();
    glDeleteRenderbuffers(n, renderbuffers);
}
void gl1BindRenderbuffer(GLenum target, GLuint renderbuffer) { glBindRenderbuffer(target, renderbuffer); }

// ES 2 stores 8-bit colour and 24-bit depth only by extension; WebGL 1
// has neither, and gets the 4-bit colour and 16-bit depth it does have.
void gl1RenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height) {
    gl1FlushDraws();
    if (gl1Es() < 3) {
        if (internalFormat == GL_RGBA8 && !gl1HasExtension("GL_OES_rgb8_rgba8")) internalFormat = GL_RGBA4;
        if (internalFormat == GL_DEPTH_COMPONENT24 && !gl1HasExtension("GL_OES_depth24"))
            internalFormat = GL_DEPTH_COMPONENT16;
    }
    glRenderbufferStorage(target, internalFormat, width, height);
}

void gl1FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer) {
    gl1FlushDraws();
    glFramebufferRenderbuffer(gl1FramebufferTarget(target), attachment, renderbufferTarget, renderbuffer);
}

void gl1FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level) {
    gl1FlushDraws();
    glFramebufferTexture2D(gl1FramebufferTarget(target), attachment, textureTarget, texture, level);
}

// The sizes of an attachment's channels are ES 3's (WebGL 2's) to tell.
void gl1GetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum name, GLint* value) {
    glGetFramebufferAttachmentParameteriv(gl1FramebufferTarget(target), attachment, name, value);
}

// A framebuffer of ES 2 draws and reads its one colour attachment anyway.
void gl1DrawBuffer(GLenum buffer) {
    gl1FlushDraws();
    if (gl1Es() >= 3) glDrawBuffers(1, &buffer);
}

void gl1ReadBuffer(GLenum buffer) {
    gl1FlushDraws();
    if (gl1Es() >= 3) glReadBuffer(buffer);
}

void gl1BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                        GLint dstY1, GLbitfield mask, GLenum filter) {
    gl1FlushDraws();
    if (gl1Es() < 3 || gl1Unseen()) return;
    gl1CountDraw();
    glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

// ---- reading back ----

void gl1PixelStorei(GLenum name, GLint param) {
    if (name == GL_PACK_ALIGNMENT) gl1PackAlignment = param;
    glPixelStorei(name, param);
}

// ES reads RGBA bytes whatever else it may offer: RGB is made from them,
// with rows padded to the pack alignment as GL pads them.
void gl1ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
    gl1FlushDraws();
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    std::vector<unsigned char> rgba((size_t)width * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, gl1PackAlignment);
    size_t alignment = gl1PackAlignment > 0 ? (size_t)gl1PackAlignment : 1;
    size_t rowBytes = ((size_t)width * 3 + alignment - 1) / alignment * alignment;
    unsigned char* out = (unsigned char*)pixels;
    for (GLsizei row = 0; row < height; ++row) {
        const unsigned char* from = &rgba[(size_t)row * width * 4];
        unsigned char* to = out + row * rowBytes;
        for (GLsizei i = 0; i < width; ++i) {
            to[i * 3] = from[i * 4];
            to[i * 3 + 1] = from[i * 4 + 1];
            to[i * 3 + 2] = from[i * 4 + 2];
        }
    }
}

// ---- the whole state, kept and put back ----

// What ES itself holds of the state a run changes.
struct Gl1PassState {
    bool scissorOn, scissorKnown;
    GLint scissorBox[4];
    GLboolean blend, depthTest, cullFace, depthMask;
    GLint blendSource, blendDestination, depthFunc, viewport[4];
    GLfloat clearColor[4];
};
static std::vector<Gl1PassState> gl1PassKept;

void gl1PushAttrib(GLbitfield) {
    gl1FlushDraws();
    Gl1PassState state;
    state.scissorOn = gl1ScissorOn, state.scissorKnown = gl1ScissorKnown;
    std::copy(gl1ScissorBox, gl1ScissorBox + 4, state.scissorBox);
    state.blend = glIsEnabled(GL_BLEND);
    state.depthTest = glIsEnabled(GL_DEPTH_TEST);
    state.cullFace = glIsEnabled(GL_CULL_FACE);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &state.depthMask);
    glGetIntegerv(GL_BLEND_SRC_RGB, &state.blendSource);
    glGetIntegerv(GL_BLEND_DST_RGB, &state.blendDestination);
    glGetIntegerv(GL_DEPTH_FUNC, &state.depthFunc);
    glGetIntegerv(GL_VIEWPORT, state.viewport);
    std::copy(gl1ClearValue, gl1ClearValue + 4, state.clearColor);
    gl1PassKept.push_back(state);
    gl1FixedPush();
}

void gl1PopAttrib() {
    if (gl1PassKept.empty()) return;
    gl1FlushDraws();
    const Gl1PassState state = gl1PassKept.back();
    gl1PassKept.pop_back();
    gl1ScissorOn = state.scissorOn, gl1ScissorKnown = state.scissorKnown;
    std::copy(state.scissorBox, state.scissorBox + 4, gl1ScissorBox);
    if (gl1ScissorKnown) glScissor(gl1ScissorBox[0], gl1ScissorBox[1], gl1ScissorBox[2], gl1ScissorBox[3]);
    gl1Switch(GL_SCISSOR_TEST, gl1ScissorOn);
    gl1Switch(GL_BLEND, state.blend);
    gl1Switch(GL_DEPTH_TEST, state.depthTest);
    gl1Switch(GL_CULL_FACE, state.cullFace);
    glDepthMask(state.depthMask);
    gl1BlendFunc(state.blendSource, state.blendDestination);
    gl1DepthFunc(state.depthFunc);
    gl1Viewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    gl1ClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
    gl1FixedPop();
}

void gl1RasterPos2f(GLfloat, GLfloat) {}
