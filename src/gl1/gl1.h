// gl1: the part of fixed-function OpenGL 1.x that the demo draws with,
// made over OpenGL ES 2 (WebGL in a browser), where none of it exists:
// immediate mode, display lists, the two matrix stacks, four directional
// lights with GL_RESCALE_NORMAL, front materials, one texture unit that
// modulates. Everything else the demo calls (blending, depth, culling,
// scissor, clearing, textures, the picture's framebuffers, reading pixels)
// passes on to ES, adapted where ES differs.
//
// Each function stands for the GL call of the same name without the
// prefix and means the same; builds that draw through this layer include
// gl1redirect.h first in every file, so the demo's code keeps calling
// glBegin and the rest. Only what the demo calls is here, with only the
// arguments it passes:
// - primitives: GL_QUADS, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, with a
//   normal and a texture coordinate per vertex; the colour is always white;
// - display lists (GL_COMPILE) hold geometry only;
// - lights keep their default direction, towards the viewer along z (no
//   GL_POSITION); the light model is GL's default (global ambient 0.2, an
//   infinite viewer, one-sided);
// - the texture environment is GL_MODULATE.
//
// A frame drawn into an empty scissor box can show nothing, and the frame
// loop uses one for the frames it runs unseen: while the scissor test is
// on with an empty box, this layer issues no draw call at all (nor a
// clear), only state.
//
// The layer needs a current context from its first call to its last, and
// serves one context.
#ifndef ZIMBO_GL1_H
#define ZIMBO_GL1_H

#include <GLES2/gl2.h>  // GL's scalar types

// ---- immediate mode and display lists ----
void gl1Begin(GLenum mode);
void gl1End();
void gl1Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void gl1Vertex3fv(const GLfloat* v);
void gl1Normal3f(GLfloat x, GLfloat y, GLfloat z);
void gl1TexCoord2f(GLfloat s, GLfloat t);
GLuint gl1GenLists(GLsizei range);
void gl1NewList(GLuint list, GLenum mode);
void gl1EndList();
void gl1CallList(GLuint list);
void gl1DeleteLists(GLuint list, GLsizei range);

// ---- matrices ----
void gl1MatrixMode(GLenum mode);
void gl1LoadIdentity();
void gl1PushMatrix();
void gl1PopMatrix();
void gl1MultMatrixf(const GLfloat* m);
void gl1LoadMatrixf(const GLfloat* m);
void gl1Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void gl1Translatef(GLfloat x, GLfloat y, GLfloat z);
void gl1Scalef(GLfloat x, GLfloat y, GLfloat z);
void gl1Frustum(double left, double right, double bottom, double top, double zNear, double zFar);
void gl1Ortho(double left, double right, double bottom, double top, double zNear, double zFar);

// ---- lighting and texturing ----
void gl1Lightfv(GLenum light, GLenum name, const GLfloat* params);
void gl1Materialfv(GLenum face, GLenum name, const GLfloat* params);
void gl1TexEnvf(GLenum target, GLenum name, GLfloat param);
void gl1GenTextures(GLsizei n, GLuint* textures);
void gl1DeleteTextures(GLsizei n, const GLuint* textures);
void gl1BindTexture(GLenum target, GLuint texture);
void gl1TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const void* pixels);
void gl1TexParameteri(GLenum target, GLenum name, GLint param);
void gl1TexParameterf(GLenum target, GLenum name, GLfloat param);

// ---- state ----
void gl1Enable(GLenum cap);
void gl1Disable(GLenum cap);
GLboolean gl1IsEnabled(GLenum cap);
void gl1GetIntegerv(GLenum name, GLint* params);
void gl1GetFloatv(GLenum name, GLfloat* params);
const GLubyte* gl1GetString(GLenum name);
void gl1ClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void gl1Clear(GLbitfield mask);
void gl1Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void gl1Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
// The whole state a run of the chain changes, kept and put back (only
// GL_ALL_ATTRIB_BITS is known): lights, material, capabilities, the bound
// texture, the current normal and texture coordinate, blending, depth,
// scissor, viewport and clear colour. Display lists and textures stay.
void gl1PushAttrib(GLbitfield mask);
void gl1PopAttrib();
// No raster operations here: a raster position only makes GL check its
// state, which gl1 needs no call for.
void gl1RasterPos2f(GLfloat x, GLfloat y);
void gl1DepthFunc(GLenum func);
void gl1BlendFunc(GLenum source, GLenum destination);
void gl1Flush();
void gl1Finish();

// ---- framebuffers and reading back ----
void gl1GenFramebuffers(GLsizei n, GLuint* framebuffers);
void gl1DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
void gl1BindFramebuffer(GLenum target, GLuint framebuffer);
GLenum gl1CheckFramebufferStatus(GLenum target);
void gl1GenRenderbuffers(GLsizei n, GLuint* renderbuffers);
void gl1DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
void gl1BindRenderbuffer(GLenum target, GLuint renderbuffer);
void gl1RenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
void gl1FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);
void gl1FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level);
// Of ES 3 (WebGL 2) only, for the sizes of the channels.
void gl1GetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum name, GLint* value);
void gl1DrawBuffer(GLenum buffer);
void gl1ReadBuffer(GLenum buffer);
// Needs ES 3 (WebGL 2); on ES 2 it does nothing.
void gl1BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                        GLint dstY1, GLbitfield mask, GLenum filter);
void gl1PixelStorei(GLenum name, GLint param);
// GL_RGBA or GL_RGB, of GL_UNSIGNED_BYTE.
void gl1ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);

// For tests and measurements: the draw calls (clears and blits included)
// issued to ES so far.
long gl1DrawCalls();

#endif
