// The model-view and projection stacks, kept here as GL 1.x keeps them:
// column-major, in single precision, each operation multiplying the top
// of the current stack on the right. The arithmetic follows the usual
// formulas in the usual order, so that the pictures come out as with a
// desktop GL to within the last bits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gl1_internal.h"

struct Gl1Matrix {
    GLfloat m[16];
};

static const Gl1Matrix gl1Identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// GL promises at least 32 model-view and 2 projection matrices a stack;
// a push beyond that is refused, as GL refuses it.
static const size_t gl1ModelViewDepth = 32;
static const size_t gl1ProjectionDepth = 2;

static const double gl1Pi = 3.14159265358979323846;

static std::vector<Gl1Matrix> gl1ModelViewStack(1, gl1Identity);   // bottom first
static std::vector<Gl1Matrix> gl1ProjectionStack(1, gl1Identity);  // bottom first
static std::vector<Gl1Matrix>* gl1CurrentStack = &gl1ModelViewStack;  // the one glMatrixMode chose
static unsigned gl1Serial;  // bumped by every change of either top

const GLfloat* gl1ModelViewMatrix() { return gl1ModelViewStack.back().m; }
const GLfloat* gl1ProjectionMatrix() { return gl1ProjectionStack.back().m; }
unsigned gl1MatrixSerial() { return gl1Serial; }

static GLfloat* gl1Top() {
    ++gl1Serial;
    return gl1CurrentStack->back().m;
}

// top = top x b, each element summed over k in order.
static void gl1MultiplyTop(const GLfloat* b) {
    GLfloat* a = gl1Top();
    GLfloat product[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            product[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                        a[8 + row] * b[column * 4 + 2] + a[12 + row] * b[column * 4 + 3];
    for (int i = 0; i < 16; ++i) a[i] = product[i];
}

void gl1MatrixMode(GLenum mode) {
    if (mode == GL_MODELVIEW) gl1CurrentStack = &gl1ModelViewStack;
    else if (mode == GL_PROJECTION) gl1CurrentStack = &gl1ProjectionStack;
}

void gl1LoadIdentity() {
    ++gl1Serial;
    gl1CurrentStack->back() = gl1Identity;
}

void gl1PushMatrix() {
    size_t depth = gl1CurrentStack == &gl1ModelViewStack ? gl1ModelViewDepth : gl1ProjectionDepth;
    if (gl1CurrentStack->size() < depth) gl1CurrentStack->push_back(gl1CurrentStack->back());
}

void gl1PopMatrix() {
    if (gl1CurrentStack->size() > 1) gl1CurrentStack->pop_back();
    ++gl1Serial;
}

void gl1MultMatrixf(const GLfloat* m) { gl1MultiplyTop(m); }

void gl1LoadMatrixf(const GLfloat* m) {
    ++gl1Serial;
    std::copy(m, m + 16, gl1CurrentStack->back().m);
}

void gl1Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    double radians = angle * gl1Pi / 180.0;
    GLfloat s = (GLfloat)std::sin(radians), c = (GLfloat)std::cos(radians);
    Gl1Matrix r = gl1Identity;
    GLfloat* m = r.m;
    // About an axis of the frame the matrix holds only the sine and the
    // cosine, exactly; every rotation the demo makes is one of these.
    if (x == 0 && y == 0 && z != 0) {
        if (z < 0) s = -s;
        m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
    } else if (y == 0 && z == 0 && x != 0) {
        if (x < 0) s = -s;
        m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
    } else if (x == 0 && z == 0 && y != 0) {
        if (y < 0) s = -s;
        m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    } else {
        GLfloat length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1.0e-4f) return;  // no axis, no rotation
        x /= length, y /= length, z /= length;
        GLfloat oneMinusC = 1 - c;
        m[0] = oneMinusC * x * x + c, m[4] = oneMinusC * x * y - z * s, m[8] = oneMinusC * z * x + y * s;
        m[1] = oneMinusC * x * y + z * s, m[5] = oneMinusC * y * y + c, m[9] = oneMinusC * y * z - x * s;
        m[2] = oneMinusC * z * x - y * s, m[6] = oneMinusC * y * z + x * s, m[10] = oneMinusC * z * z + c;
    }
    gl1MultiplyTop(m);
}

void gl1Translatef(GLfloat x, GLfloat y, GLfloat z) {
    GLfloat* m = gl1Top();
    for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

void gl1Scalef(GLfloat x, GLfloat y, GLfloat z) {
    GLfloat* m = gl1Top();
    for (int row = 0; row < 4; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

// GL takes the planes in double precision and works in single.
void gl1Frustum(double left, double right, double bottom, double top, double zNear, double zFar) {
    GLfloat l = (GLfloat)left, r = (GLfloat)right, b = (GLfloat)bottom, t = (GLfloat)top;
    GLfloat n = (GLfloat)zNear, f = (GLfloat)zFar;
    Gl1Matrix p = {};
    p.m[0] = (2 * n) / (r - l);
    p.m[5] = (2 * n) / (t - b);
    p.m[8] = (r + l) / (r - l);
    p.m[9] = (t + b) / (t - b);
    p.m[10] = -(f + n) / (f - n);
    p.m[11] = -1;
    p.m[14] = -(2 * f * n) / (f - n);
    gl1MultiplyTop(p.m);
}

void gl1Ortho(double left, double right, double bottom, double top, double zNear, double zFar) {
    GLfloat l = (GLfloat)left, r = (GLfloat)right, b = (GLfloat)bottom, t = (GLfloat)top;
    GLfloat n = (GLfloat)zNear, f = (GLfloat)zFar;
    Gl1Matrix p = gl1Identity;
    p.m[0] = 2 / (r - l);
    p.m[5] = 2 / (t - b);
    p.m[10] = -2 / (f - n);
    p.m[12] = -(r + l) / (r - l);
    p.m[13] = -(t + b) / (t - b);
    p.m[14] = -(f + n) / (f - n);
    gl1MultiplyTop(p.m);
}
