// Included first in every file of a build that draws through gl1 (the
// compiler's -include): GL's own header comes in for its types and tokens,
// and then every GL call the demo makes is taken to gl1, so that the
// demo's code keeps calling glBegin and the rest, unchanged. The desktop
// build never sees this file and calls GL itself.
#ifndef ZIMBO_GL1REDIRECT_H
#define ZIMBO_GL1REDIRECT_H

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl1.h"

#define glBegin gl1Begin
#define glEnd gl1End
#define glVertex3f gl1Vertex3f
#define glVertex3fv gl1Vertex3fv
#define glNormal3f gl1Normal3f
#define glTexCoord2f gl1TexCoord2f
#define glGenLists gl1GenLists
#define glNewList gl1NewList
#define glEndList gl1EndList
#define glCallList gl1CallList
#define glDeleteLists gl1DeleteLists
#define glMatrixMode gl1MatrixMode
#define glLoadIdentity gl1LoadIdentity
#define glPushMatrix gl1PushMatrix
#define glPopMatrix gl1PopMatrix
#define glMultMatrixf gl1MultMatrixf
#define glLoadMatrixf gl1LoadMatrixf
#define glRotatef gl1Rotatef
#define glTranslatef gl1Translatef
#define glScalef gl1Scalef
#define glFrustum gl1Frustum
#define glOrtho gl1Ortho
#define glLightfv gl1Lightfv
#define glMaterialfv gl1Materialfv
#define glTexEnvf gl1TexEnvf
#define glGenTextures gl1GenTextures
#define glDeleteTextures gl1DeleteTextures
#define glBindTexture gl1BindTexture
#define glTexImage2D gl1TexImage2D
#define glTexParameteri gl1TexParameteri
#define glTexParameterf gl1TexParameterf
#define glEnable gl1Enable
#define glDisable gl1Disable
#define glIsEnabled gl1IsEnabled
#define glGetIntegerv gl1GetIntegerv
#define glGetFloatv gl1GetFloatv
#define glGetString gl1GetString
#define glClearColor gl1ClearColor
#define glClear gl1Clear
#define glViewport gl1Viewport
#define glScissor gl1Scissor
#define glPushAttrib gl1PushAttrib
#define glPopAttrib gl1PopAttrib
#define glRasterPos2f gl1RasterPos2f
#define glDepthFunc gl1DepthFunc
#define glBlendFunc gl1BlendFunc
#define glFlush gl1Flush
#define glFinish gl1Finish
#define glGenFramebuffers gl1GenFramebuffers
#define glDeleteFramebuffers gl1DeleteFramebuffers
#define glBindFramebuffer gl1BindFramebuffer
#define glCheckFramebufferStatus gl1CheckFramebufferStatus
#define glGenRenderbuffers gl1GenRenderbuffers
#define glDeleteRenderbuffers gl1DeleteRenderbuffers
#define glBindRenderbuffer gl1BindRenderbuffer
#define glRenderbufferStorage gl1RenderbufferStorage
#define glFramebufferRenderbuffer gl1FramebufferRenderbuffer
#define glFramebufferTexture2D gl1FramebufferTexture2D
#define glGetFramebufferAttachmentParameteriv gl1GetFramebufferAttachmentParameteriv
#define glDrawBuffer gl1DrawBuffer
#define glReadBuffer gl1ReadBuffer
#define glBlitFramebuffer gl1BlitFramebuffer
#define glPixelStorei gl1PixelStorei
#define glReadPixels gl1ReadPixels

#endif
