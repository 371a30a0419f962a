// Immediate mode, display lists and GL 1.x's per-vertex lighting, drawn by
// shaders of gl1's own. Every primitive becomes a list of triangles (quads
// split in two, strips and fans unrolled with their winding kept).
//
// Drawing waits: the triangles of glBegin/glEnd pairs and of display lists
// called gather in a batch, each vertex naming its matrices among the
// batch's slots, until something would change what they draw (a switch, a
// texture, the lights, the framebuffer) or would look at it (a clear, a
// copy, reading pixels, glFlush). The batch is then one draw call from one
// streamed buffer. Under WebGL a draw call costs the browser's GPU process
// a great deal whatever it draws, so that the box wave's 441 cubes, one
// draw call each, took longer than the rest of its frame; batched they are
// a handful. Every matrix, and every product made of them, is computed as
// it was for a draw call of its own, and the triangles keep their order, so
// the pictures are the same.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gl1_internal.h"

// One vertex as the shader reads it.
struct Gl1Vertex {
    GLfloat position[3];
    GLfloat normal[3];
    GLfloat texCoord[2];
    GLfloat slot;  // the batch's matrices it is drawn with
};

// The shader's inputs, by location.
enum { gl1PositionAttribute, gl1NormalAttribute, gl1TexCoordAttribute, gl1SlotAttribute };

// Matrices a batch holds at most: more cost the shader's uniforms without
// saving many more draw calls. Fewer where the driver has less room for
// uniforms (ES 2 promises 128 vectors), each slot taking seven.
static const int gl1MostSlots = 64;
static const int gl1SlotVectors = 7;     // a 4x4 and a 3x3 matrix
static const int gl1OtherVectors = 4;    // the lighting's uniforms

// ---- fixed-function state ----

static const int gl1LightCount = 4;

struct Gl1Light {
    bool enabled;
    GLfloat ambient[4], diffuse[4], specular[4];
};

// GL's defaults: light 0 white, the others black, none with ambient.
static Gl1Light gl1Lights[gl1LightCount] = {
    {false, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {false, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {false, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {false, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
};

struct Gl1Material {
    GLfloat ambient[4], diffuse[4], specular[4], emission[4];
    GLfloat shininess;
};

// The front material, GL's default until set; lighting is one-sided, so
// the back material is never used.
static Gl1Material gl1Front = {{0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
// The light model's global ambient, GL's default; the demo never sets it.
static const GLfloat gl1ModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1};

static bool gl1Lighting;          // GL_LIGHTING
static bool gl1RescaleNormal;     // GL_RESCALE_NORMAL
static bool gl1Texture2D;         // GL_TEXTURE_2D
static GLuint gl1BoundTexture;    // what glBindTexture bound last
static unsigned gl1LightSerial = 1;  // bumped by every change of lights, material or GL_LIGHTING

bool gl1SetFixedCap(GLenum cap, bool on) {
    if (cap == GL_LIGHTING) {
        if (gl1Lighting != on) ++gl1LightSerial;
        gl1Lighting = on;
    } else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + gl1LightCount) {
        if (gl1Lights[cap - GL_LIGHT0].enabled != on) ++gl1LightSerial;
        gl1Lights[cap - GL_LIGHT0].enabled = on;
    } else if (cap == GL_RESCALE_NORMAL) {
        gl1RescaleNormal = on;
    } else if (cap == GL_TEXTURE_2D) {
        gl1Texture2D = on;
    } else {
        return false;
    }
    return true;
}

bool gl1FixedCapEnabled(GLenum cap, bool* known) {
    *known = true;
    if (cap == GL_LIGHTING) return gl1Lighting;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + gl1LightCount) return gl1Lights[cap - GL_LIGHT0].enabled;
    if (cap == GL_RESCALE_NORMAL) return gl1RescaleNormal;
    if (cap == GL_TEXTURE_2D) return gl1Texture2D;
    *known = false;
    return false;
}

void gl1NoteBoundTexture(GLuint texture) { gl1BoundTexture = texture; }

static void gl1Copy4(GLfloat* to, const GLfloat* from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
}

void gl1Lightfv(GLenum light, GLenum name, const GLfloat* params) {
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + gl1LightCount) return;
    Gl1Light& l = gl1Lights[light - GL_LIGHT0];
    if (name == GL_AMBIENT) gl1Copy4(l.ambient, params);
    else if (name == GL_DIFFUSE) gl1Copy4(l.diffuse, params);
    else if (name == GL_SPECULAR) gl1Copy4(l.specular, params);
    ++gl1LightSerial;
}

void gl1Materialfv(GLenum face, GLenum name, const GLfloat* params) {
    if (face != GL_FRONT && face != GL_FRONT_AND_BACK) return;
    if (name == GL_AMBIENT || name == GL_AMBIENT_AND_DIFFUSE) gl1Copy4(gl1Front.ambient, params);
    if (name == GL_DIFFUSE || name == GL_AMBIENT_AND_DIFFUSE) gl1Copy4(gl1Front.diffuse, params);
    if (name == GL_SPECULAR) gl1Copy4(gl1Front.specular, params);
    if (name == GL_EMISSION) gl1Copy4(gl1Front.emission, params);
    if (name == GL_SHININESS) gl1Front.shininess = params[0];
    ++gl1LightSerial;
}

// Only GL_MODULATE is drawn, the one mode the demo uses.
void gl1TexEnvf(GLenum, GLenum, GLfloat) {}

// ---- the shader ----

// GL 1.x's lighting for lights at their default position, (0, 0, 1, 0) in
// eye coordinates, seen by an infinite viewer: the direction to every
// light and every half vector are (0, 0, 1), so both dot products are the
// normal's z. The normal is transformed and rescaled as GL does it, and
// not normalised: a normal that is not of unit length lights its surface
// less, as it does under GL. All terms of all lights are summed on the
// CPU; unlit, the base colour is the current colour, white.
// The vertex shader's source follows "#version 100" and the number of
// slots, "#define SLOTS n".
static const char gl1VertexShader[] = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec2 texCoord;
attribute float slot;
uniform mat4 modelViewProjection[SLOTS];
uniform mat3 normalMatrix[SLOTS];
uniform vec4 baseColor;  // emission and ambient terms, alpha the diffuse alpha
uniform vec3 diffuseSum;
uniform vec3 specularSum;
uniform float shininess;
varying vec4 color;
varying vec2 coord;
void main() {
    int i = int(slot);
    gl_Position = modelViewProjection[i] * vec4(position, 1.0);
    coord = texCoord;
    float facing = (normalMatrix[i] * normal).z;
    vec3 rgb = baseColor.rgb;
    if (facing > 0.0) {
        rgb += facing * diffuseSum;
        rgb += (shininess > 0.0 ? pow(facing, shininess) : 1.0) * specularSum;
    }
    color = clamp(vec4(rgb, baseColor.a), 0.0, 1.0);
}
)";

// Two fragment shaders, one that samples a texture and one that does not:
// a software renderer computes both sides of a choice made in the shader,
// and sampling is most of what a fragment costs it. The one that does not
// sample takes the colour of a texture of one colour as a uniform, and
// white when there is no texture. The source follows "#version 100" and,
// for the one that samples, "#define SAMPLING".
static const char gl1FragmentShader[] = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 color;
#ifdef SAMPLING
uniform sampler2D image;
varying vec2 coord;
#else
uniform vec4 tint;
#endif
void main() {
#ifdef SAMPLING
    gl_FragColor = color * texture2D(image, coord);
#else
    gl_FragColor = color * tint;
#endif
}
)";

// The lighting's uniforms, all terms of all lights summed, and the
// texturing.
struct Gl1Shading {
    GLfloat base[4], diffuse[3], specular[3];
    GLfloat shininess;
    bool sampling;    // the texture is sampled
    GLfloat tint[4];  // else the colour it would give, white without one
};

// A program, its uniforms' locations, and the lighting sent to it last.
struct Gl1Program {
    GLuint name;
    GLint mvp, normal, base, diffuse, specular, shininess, tint;
    bool sentAny;
    Gl1Shading sent;
};

static bool gl1Tried;             // the programs have been made, or failed to be
static bool gl1Made;              // they have been made
static Gl1Program gl1Programs[2]; // without sampling and with it
static const Gl1Program* gl1Using;  // the program in use
static int gl1Slots;              // matrices a batch holds
static GLuint gl1StreamBuffer;    // the batches' vertices, filled again for every draw

static GLuint gl1Compile(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "zimbokvarri: the graphics driver refuses gl1's shader, nothing is drawn: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static bool gl1Link(Gl1Program* program, GLuint vertex, bool sampling) {
    GLuint fragment = gl1Compile(GL_FRAGMENT_SHADER, std::string("#version 100\n") +
                                                         (sampling ? "#define SAMPLING\n" : "") + gl1FragmentShader);
    if (!fragment) return false;
    GLuint name = glCreateProgram();
    glAttachShader(name, vertex);
    glAttachShader(name, fragment);
    glBindAttribLocation(name, gl1PositionAttribute, "position");
    glBindAttribLocation(name, gl1NormalAttribute, "normal");
    glBindAttribLocation(name, gl1TexCoordAttribute, "texCoord");
    glBindAttribLocation(name, gl1SlotAttribute, "slot");
    glLinkProgram(name);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetProgramInfoLog(name, sizeof log, nullptr, log);
        std::fprintf(stderr, "zimbokvarri: the graphics driver cannot link gl1's shaders, nothing is drawn: %s\n", log);
        glDeleteProgram(name);
        return false;
    }
    *program = {};
    program->name = name;
    program->mvp = glGetUniformLocation(name, "modelViewProjection");
    program->normal = glGetUniformLocation(name, "normalMatrix");
    program->base = glGetUniformLocation(name, "baseColor");
    program->diffuse = glGetUniformLocation(name, "diffuseSum");
    program->specular = glGetUniformLocation(name, "specularSum");
    program->shininess = glGetUniformLocation(name, "shininess");
    program->tint = glGetUniformLocation(name, "tint");
    if (sampling) {
        glUseProgram(name);
        glUniform1i(glGetUniformLocation(name, "image"), 0);
        gl1Using = program;
    }
    return true;
}

// Made on the first draw, when a context is surely current. A driver that
// cannot compile GLSL ES 1.00 gets one message and no pictures.
static bool gl1Ready() {
    if (gl1Tried) return gl1Made;
    gl1Tried = true;
    GLint vectors = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
    gl1Slots = std::max(1, std::min(gl1MostSlots, (vectors - gl1OtherVectors) / gl1SlotVectors));
    GLuint vertex =
        gl1Compile(GL_VERTEX_SHADER, "#version 100\n#define SLOTS " + std::to_string(gl1Slots) + gl1VertexShader);
    if (!vertex) return false;
    bool linked = gl1Link(&gl1Programs[0], vertex, false) && gl1Link(&gl1Programs[1], vertex, true);
    glDeleteShader(vertex);
    if (!linked) return false;
    // Nothing else in the process draws with vertex arrays, nor binds an
    // array buffer: the stream buffer stays bound, with the attributes
    // pointing into it.
    glGenBuffers(1, &gl1StreamBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, gl1StreamBuffer);
    const GLsizei stride = sizeof(Gl1Vertex);
    glVertexAttribPointer(gl1PositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Gl1Vertex, position));
    glVertexAttribPointer(gl1NormalAttribute, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Gl1Vertex, normal));
    glVertexAttribPointer(gl1TexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Gl1Vertex, texCoord));
    glVertexAttribPointer(gl1SlotAttribute, 1, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(Gl1Vertex, slot));
    for (GLuint attribute : {gl1PositionAttribute, gl1NormalAttribute, gl1TexCoordAttribute, gl1SlotAttribute})
        glEnableVertexAttribArray(attribute);
    gl1Made = true;
    return true;
}

// The matrices a draw takes: the projection times the model-view, and the
// normal matrix, the inverse transpose of the model-view's upper 3x3 times
// GL_RESCALE_NORMAL's factor, 1 over the length of the inverse's third
// row. A flattened model-view has no inverse: the last normal matrix
// stays, as the uniform did when each draw had its own.
static void gl1Matrices(GLfloat* mvp, GLfloat* normal) {
    static GLfloat lastNormal[9];  // a uniform's value before it is first set
    const GLfloat* p = gl1ProjectionMatrix();
    const GLfloat* m = gl1ModelViewMatrix();
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            mvp[column * 4 + row] = p[row] * m[column * 4] + p[4 + row] * m[column * 4 + 1] +
                                    p[8 + row] * m[column * 4 + 2] + p[12 + row] * m[column * 4 + 3];

    // a[row][column] of the upper 3x3, and its inverse by cofactors.
    double a[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) a[row][column] = m[column * 4 + row];
    double cofactor[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            int r0 = (row + 1) % 3, r1 = (row + 2) % 3, c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cofactor[row][column] = a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        }
    double determinant = a[0][0] * cofactor[0][0] + a[0][1] * cofactor[0][1] + a[0][2] * cofactor[0][2];
    if (determinant != 0) {
        // inverse[row][column] = cofactor[column][row] / determinant.
        double inverse[3][3];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) inverse[row][column] = cofactor[column][row] / determinant;
        double scale = 1;
        if (gl1RescaleNormal) {
            double third = inverse[2][0] * inverse[2][0] + inverse[2][1] * inverse[2][1] + inverse[2][2] * inverse[2][2];
            scale = 1 / std::sqrt(third);
        }
        // n' = n times the inverse, a row vector: column c of the shader's
        // matrix is row c of the inverse.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row) lastNormal[column * 3 + row] = (GLfloat)(inverse[column][row] * scale);
    }
    std::copy(lastNormal, lastNormal + 9, normal);
}

// What draws with `texture`, 0 for none.
static Gl1Shading gl1ShadingNow(GLuint texture) {
    Gl1Shading s = {{1, 1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, texture != 0, {1, 1, 1, 1}};
    if (texture && gl1TextureOneColour(texture, s.tint)) s.sampling = false;
    if (gl1Lighting) {
        for (int c = 0; c < 3; ++c) {
            s.base[c] = gl1Front.emission[c] + gl1Front.ambient[c] * gl1ModelAmbient[c];
            for (const Gl1Light& light : gl1Lights) {
                if (!light.enabled) continue;
                s.base[c] += light.ambient[c] * gl1Front.ambient[c];
                s.diffuse[c] += light.diffuse[c] * gl1Front.diffuse[c];
                s.specular[c] += light.specular[c] * gl1Front.specular[c];
            }
        }
        s.base[3] = gl1Front.diffuse[3];
        s.shininess = gl1Front.shininess;
    }
    return s;
}

// The batch waiting to be drawn.
static std::vector<Gl1Vertex> gl1BatchVertices;
static std::vector<GLfloat> gl1BatchMvp;     // 16 a slot
static std::vector<GLfloat> gl1BatchNormal;  // 9 a slot
static Gl1Shading gl1BatchShading;           // the lighting and texturing it is drawn with
static unsigned gl1BatchLightSerial;         // gl1LightSerial when it began
static GLuint gl1BatchTexture;               // the texture it is drawn with, 0 for none
static unsigned gl1SlotMatrixSerial;         // what its last slot was made from
static bool gl1SlotRescale;

void gl1FlushDraws() {
    if (gl1BatchVertices.empty()) return;
    const Gl1Shading& s = gl1BatchShading;
    Gl1Program& program = gl1Programs[s.sampling];
    if (gl1Using != &program) glUseProgram(program.name);
    gl1Using = &program;
    GLsizei slots = (GLsizei)(gl1BatchMvp.size() / 16);
    glUniformMatrix4fv(program.mvp, slots, GL_FALSE, gl1BatchMvp.data());
    glUniformMatrix3fv(program.normal, slots, GL_FALSE, gl1BatchNormal.data());
    const Gl1Shading& sent = program.sent;
    if (!program.sentAny || !std::equal(s.base, s.base + 4, sent.base) ||
        !std::equal(s.diffuse, s.diffuse + 3, sent.diffuse) || !std::equal(s.specular, s.specular + 3, sent.specular) ||
        s.shininess != sent.shininess) {
        glUniform4fv(program.base, 1, s.base);
        glUniform3fv(program.diffuse, 1, s.diffuse);
        glUniform3fv(program.specular, 1, s.specular);
        glUniform1f(program.shininess, s.shininess);
    }
    if (!s.sampling && (!program.sentAny || !std::equal(s.tint, s.tint + 4, sent.tint)))
        glUniform4fv(program.tint, 1, s.tint);
    program.sent = s;
    program.sentAny = true;
    glBufferData(GL_ARRAY_BUFFER, gl1BatchVertices.size() * sizeof(Gl1Vertex), gl1BatchVertices.data(),
                 GL_STREAM_DRAW);
    gl1CountDraw();
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)gl1BatchVertices.size());
    gl1BatchVertices.clear();
    gl1BatchMvp.clear();
    gl1BatchNormal.clear();
}

// Adds triangles to the batch, drawn with the matrices, lighting and
// texturing in force now.
static void gl1Queue(const Gl1Vertex* vertices, size_t count) {
    if (count == 0 || gl1Unseen() || !gl1Ready()) return;
    // An enabled target with nothing bound has no texture to apply.
    GLuint texture = gl1Texture2D ? gl1BoundTexture : 0;
    if (!gl1BatchVertices.empty() && (gl1BatchLightSerial != gl1LightSerial || gl1BatchTexture != texture))
        gl1FlushDraws();
    bool newSlot = gl1BatchMvp.empty() || gl1SlotMatrixSerial != gl1MatrixSerial() || gl1SlotRescale != gl1RescaleNormal;
    if (newSlot && gl1BatchMvp.size() / 16 == (size_t)gl1Slots) gl1FlushDraws();
    if (gl1BatchVertices.empty()) {
        gl1BatchShading = gl1ShadingNow(texture);
        gl1BatchLightSerial = gl1LightSerial;
        gl1BatchTexture = texture;
        newSlot = true;
    }
    if (newSlot) {
        gl1BatchMvp.resize(gl1BatchMvp.size() + 16);
        gl1BatchNormal.resize(gl1BatchNormal.size() + 9);
        gl1Matrices(&gl1BatchMvp[gl1BatchMvp.size() - 16], &gl1BatchNormal[gl1BatchNormal.size() - 9]);
        gl1SlotMatrixSerial = gl1MatrixSerial();
        gl1SlotRescale = gl1RescaleNormal;
    }
    GLfloat slot = (GLfloat)(gl1BatchMvp.size() / 16 - 1);
    size_t at = gl1BatchVertices.size();
    gl1BatchVertices.insert(gl1BatchVertices.end(), vertices, vertices + count);
    for (size_t i = at; i < gl1BatchVertices.size(); ++i) gl1BatchVertices[i].slot = slot;
}

// ---- primitives ----

static GLfloat gl1CurrentNormal[3] = {0, 0, 1};  // GL's current normal
static GLfloat gl1CurrentTexCoord[2] = {0, 0};   // and texture coordinate

struct Gl1FixedState {
    Gl1Light lights[gl1LightCount];
    Gl1Material front;
    bool lighting, rescaleNormal, texture2D;
    GLuint boundTexture;
    GLfloat normal[3], texCoord[2];
};
static std::vector<Gl1FixedState> gl1FixedKept;

void gl1FixedPush() {
    Gl1FixedState state;
    std::copy(gl1Lights, gl1Lights + gl1LightCount, state.lights);
    state.front = gl1Front;
    state.lighting = gl1Lighting, state.rescaleNormal = gl1RescaleNormal, state.texture2D = gl1Texture2D;
    state.boundTexture = gl1BoundTexture;
    std::copy(gl1CurrentNormal, gl1CurrentNormal + 3, state.normal);
    std::copy(gl1CurrentTexCoord, gl1CurrentTexCoord + 2, state.texCoord);
    gl1FixedKept.push_back(state);
}

void gl1FixedPop() {
    if (gl1FixedKept.empty()) return;
    const Gl1FixedState& state = gl1FixedKept.back();
    std::copy(state.lights, state.lights + gl1LightCount, gl1Lights);
    gl1Front = state.front;
    gl1Lighting = state.lighting, gl1RescaleNormal = state.rescaleNormal, gl1Texture2D = state.texture2D;
    gl1BindTexture(GL_TEXTURE_2D, state.boundTexture);
    std::copy(state.normal, state.normal + 3, gl1CurrentNormal);
    std::copy(state.texCoord, state.texCoord + 2, gl1CurrentTexCoord);
    ++gl1LightSerial;
    gl1FixedKept.pop_back();
}
static bool gl1Inside;                       // between glBegin and glEnd
static GLenum gl1Mode;                       // the primitive begun
static std::vector<Gl1Vertex> gl1Vertices;   // its vertices so far
static std::vector<Gl1Vertex> gl1Triangles;  // what they became, for an immediate draw

// One display list: its triangles, and the normal and texture coordinate
// it leaves current when it is called. Its triangles join a batch like an
// immediate primitive's, so they stay here rather than in a buffer of
// their own.
struct Gl1List {
    std::vector<Gl1Vertex> triangles;
    bool setsNormal, setsTexCoord;
    GLfloat normal[3], texCoord[2];
};

static std::map<GLuint, Gl1List> gl1Lists;  // by name
static GLuint gl1ListsIssued;               // names handed out so far; never reused
static GLuint gl1Compiling;                 // the list being compiled, 0 for none
static Gl1List gl1NewListState;             // its triangles so far, and what it leaves current

// The normal and texture coordinate that vertices take now: while a list
// is compiled, those set inside it (which do not touch the current ones
// until the list is called).
static GLfloat* gl1NormalNow() { return gl1Compiling ? gl1NewListState.normal : gl1CurrentNormal; }
static GLfloat* gl1TexCoordNow() { return gl1Compiling ? gl1NewListState.texCoord : gl1CurrentTexCoord; }

void gl1Normal3f(GLfloat x, GLfloat y, GLfloat z) {
    GLfloat* n = gl1NormalNow();
    n[0] = x, n[1] = y, n[2] = z;
    if (gl1Compiling) gl1NewListState.setsNormal = true;
}

void gl1TexCoord2f(GLfloat s, GLfloat t) {
    GLfloat* c = gl1TexCoordNow();
    c[0] = s, c[1] = t;
    if (gl1Compiling) gl1NewListState.setsTexCoord = true;
}

void gl1Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!gl1Inside) return;
    const GLfloat* n = gl1NormalNow();
    const GLfloat* c = gl1TexCoordNow();
    gl1Vertices.push_back({{x, y, z}, {n[0], n[1], n[2]}, {c[0], c[1]}, 0});
}

void gl1Vertex3fv(const GLfloat* v) { gl1Vertex3f(v[0], v[1], v[2]); }

void gl1Begin(GLenum mode) {
    gl1Inside = true;
    gl1Mode = mode;
    gl1Vertices.clear();
}

// Appends the primitive's triangles, each wound as GL winds it: a strip's
// odd triangles swap their first two vertices.
static void gl1Triangulate(std::vector<Gl1Vertex>* out) {
    const std::vector<Gl1Vertex>& v = gl1Vertices;
    size_t n = v.size();
    auto triangle = [&](size_t a, size_t b, size_t c) {
        out->push_back(v[a]);
        out->push_back(v[b]);
        out->push_back(v[c]);
    };
    if (gl1Mode == GL_QUADS) {
        for (size_t i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
        }
    } else if (gl1Mode == GL_TRIANGLE_STRIP) {
        for (size_t i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0) triangle(i, i + 1, i + 2);
            else triangle(i + 1, i, i + 2);
        }
    } else if (gl1Mode == GL_TRIANGLE_FAN) {
        for (size_t i = 1; i + 1 < n; ++i) triangle(0, i, i + 1);
    }
}

void gl1End() {
    if (!gl1Inside) return;
    gl1Inside = false;
    if (gl1Compiling) {
        gl1Triangulate(&gl1NewListState.triangles);
        return;
    }
    gl1Triangles.clear();
    gl1Triangulate(&gl1Triangles);
    gl1Queue(gl1Triangles.data(), gl1Triangles.size());
}

GLuint gl1GenLists(GLsizei range) {
    if (range <= 0) return 0;
    GLuint first = gl1ListsIssued + 1;
    gl1ListsIssued += range;
    return first;
}

void gl1NewList(GLuint list, GLenum) {
    if (!list || gl1Compiling) return;
    gl1Compiling = list;
    gl1NewListState = {};
    // Until the list sets its own, its vertices take what is current now.
    for (int i = 0; i < 3; ++i) gl1NewListState.normal[i] = gl1CurrentNormal[i];
    for (int i = 0; i < 2; ++i) gl1NewListState.texCoord[i] = gl1CurrentTexCoord[i];
}

void gl1EndList() {
    if (!gl1Compiling) return;
    gl1Lists[gl1Compiling] = std::move(gl1NewListState);
    gl1NewListState = {};
    gl1Compiling = 0;
}

void gl1CallList(GLuint name) {
    auto found = gl1Lists.find(name);
    if (found == gl1Lists.end() || gl1Compiling) return;
    const Gl1List& list = found->second;
    gl1Queue(list.triangles.data(), list.triangles.size());
    if (list.setsNormal)
        for (int i = 0; i < 3; ++i) gl1CurrentNormal[i] = list.normal[i];
    if (list.setsTexCoord)
        for (int i = 0; i < 2; ++i) gl1CurrentTexCoord[i] = list.texCoord[i];
}

void gl1DeleteLists(GLuint first, GLsizei range) {
    for (GLsizei i = 0; i < range; ++i) gl1Lists.erase(first + i);
}
