// Inside gl1: what its parts (matrices, lighting and drawing, the calls
// passed on to ES) share.
#ifndef ZIMBO_GL1_INTERNAL_H
#define ZIMBO_GL1_INTERNAL_H

// gl1 calls ES by GL's own names: the redirection to gl1 must not reach it.
#ifdef ZIMBO_GL1REDIRECT_H
#error "gl1 is compiled without gl1redirect.h"
#endif

#include <GL/gl.h>      // GL 1.x's tokens (GL_LIGHTING, GL_QUADS, ...)
#include <GLES3/gl3.h>  // the ES calls; ES 3's only where the context has them

#include "gl1.h"

// ---- matrices (gl1_matrix.cpp) ----

// The tops of the two stacks, column-major as GL keeps them.
const GLfloat* gl1ModelViewMatrix();
const GLfloat* gl1ProjectionMatrix();
// Changes whenever either matrix does, so that drawing recomputes what
// follows from them only then.
unsigned gl1MatrixSerial();

// ---- the fixed-function state (gl1_draw.cpp) ----

// Switches GL_LIGHTING, GL_LIGHTi, GL_RESCALE_NORMAL and GL_TEXTURE_2D,
// which ES does not know; false for any other capability.
bool gl1SetFixedCap(GLenum cap, bool on);
// The same capabilities' state; false for any other, in *known.
bool gl1FixedCapEnabled(GLenum cap, bool* known);
// The texture name bound last, which texturing needs to be other than 0.
void gl1NoteBoundTexture(GLuint texture);
// Keeps the fixed-function state (lights, material, its capabilities, the
// bound texture, the current normal and texture coordinate) on a stack of
// its own, and puts the last kept back.
void gl1FixedPush();
void gl1FixedPop();
// Draws the triangles waiting in the batch. Called before anything that
// would change what they draw (ES's state, a texture, the framebuffer) or
// look at it (clearing, copying, reading, flushing); the lighting, the
// texturing and the matrices they take are kept with them.
void gl1FlushDraws();

// ---- passing on (gl1_pass.cpp) ----

// Whether the texture's texels are all of one colour, and which, from 0 to
// 1. Sampled anywhere, however filtered, such a texture gives that colour.
bool gl1TextureOneColour(GLuint texture, GLfloat* rgba);

// While the scissor test is on with an empty box nothing can be drawn:
// no draw call is issued then.
bool gl1Unseen();
// Counts a draw call about to be issued.
void gl1CountDraw();

#endif
