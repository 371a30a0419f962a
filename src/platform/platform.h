// The graphics platform the demo draws on: a GLUT-like loop, the console's
// two extra calls, paletted textures on top of a GL without colour tables,
// and what tests, stills and videos need (frame numbers, capture, a late
// start).
//
// Backends behind this header: a paced window (freeglut), an offscreen
// context (EGL on Mesa's surfaceless platform), and a recorder that feeds
// the offscreen frames to ffmpeg. Whichever runs, scenes draw into a
// picture of the demo's 4:3 shape, which is then shown scaled into the
// window, screen or video, with black bars where their shape differs.
// Scene code never knows which backend runs; the driver only asks whether
// frames are shown and lends a recording its soundtrack.
#ifndef ZIMBO_PLATFORM_H
#define ZIMBO_PLATFORM_H

#include <GL/gl.h>
#include <cstddef>

// Parses and removes the platform's own options from argv (-ntsc, -pal,
// -vesa, --window, --offscreen, --size=WxH, --every-frame, --last-frame=N,
// --start=N, --record=FILE, --shots=DIR, --at=LIST). Anything left but
// argv[0] is an error. On success opens the display, offscreen context or
// recorder and returns null. Otherwise opens nothing and returns a one-line
// message: a usage error (*usage set) naming the offending argument, an
// output that is the same file as an input or another output, --at frames
// none of which the run shows, or a --size beyond what the OpenGL in use
// or the memory allow; or a display or recorder that cannot be opened.
// --at frames that the run does not show, beside some that it does, are
// named in a line on standard error.
//
// --size is the size of the window or the video; the picture is the
// largest 4:3 one inside it, and full screen draws that picture and scales
// it to the screen. Without it a window and a video are 640x480, and full
// screen draws 640x480 on a software rasteriser, the screen's 4:3 area on
// a graphics card.
const char* pglutInit(int* argc, char** argv, bool* usage = nullptr);

// The demo's own files, told before pglutInit: a file it reads (the
// soundtrack), called `name` in messages ("--music=song.mp3"), and one it
// writes (the trace), given with `option`. pglutInit refuses, as a usage
// error, a command line on which an output (these, --record, a still of
// --shots) is the same file as an input or another output: by device and
// inode, links followed, or by path where the file does not exist yet.
void pglutReadsFile(const char* path, const char* name);
void pglutWritesFile(const char* path, const char* option);

void pglutReshapeFunc(void (*reshape)(int width, int height));
void pglutDisplayFunc(void (*display)());
void pglutKeyboardFunc(void (*keyboard)(unsigned char key, int x, int y));

// Calls reshape once with the picture's size, then runs frames until the
// run ends, and returns: the demo asked for it (pglutLeaveMainLoop), the
// window was closed, the frame named by --last-frame has been presented, a
// terminating signal came, or an output failed (pglutFail).
//
// In a window, frames are due at absolute moments (60 or 50 a second). A
// frame whose moment has passed altogether is run unseen, as the frames
// before --start are, so that the picture keeps time with the soundtrack;
// --every-frame shows every frame instead, late.
void pglutMainLoop();
// The demo is over (its chain has ended, or Escape): the loop returns
// after the frame being run.
void pglutLeaveMainLoop();
void pglutPostRedisplay();
// Presents the frame; takes the still first when --shots asks for it.
void pglutSwapBuffers();

// Shuts the graphics layer down; only the first call does anything. With
// --record it completes the video, or, after a failure or a terminating
// signal, removes it. A video that cannot be completed, or a run that drew
// nothing because --start lies past its end, is a failure. Says how many
// frames were shown when some were skipped.
void pglFinish();
// The terminating signal that ended the loop, 0 for none. In a lent window
// SIGTERM and SIGINT are how its owner ends the run, an ordinary end: 0.
int pglutEndSignal();
// An output failed: the run ends after the frame being run, with status 1.
// The first `message` (one line) is kept for pglutExitStatus to say.
void pglutFail(const char* message);
// 1 once an output has failed.
int pglutFailed();
// After pglFinish and everything else has been shut down: says why the
// run failed, if it did, on standard error after every hidden file has
// been removed, and returns the exit status (1 after a failure, else 0).
int pglutExitStatus();
// When the run cannot end in order and the process ends at once (the X
// display is lost), `keep` runs first, to keep what the demo has written.
// It runs on the drawing thread, between two events it writes, never
// inside one.
void pglutAbruptEndFunc(void (*keep)());
// 16-byte-aligned memory that the graphics layer may read at any time
// after an upload, so it is never freed.
void* pglutAllocDmaMem(size_t bytes);

// Texture calls with GL's signatures, for textures that may be indexed.
// Indexed (GL_COLOR_INDEX) texels are expanded through the palette loaded
// last; each expansion is cached per texture and palette, so switching
// back costs a bind. Alpha of texels and palettes is doubled (clamped to
// 255) at upload: the source bytes are on a scale where 128 is opaque.
void pglBindTexture(GLenum target, GLuint texture);
void pglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* pixels);
void pglColorTable(GLenum target, GLenum internalFormat, GLsizei entries, GLenum format, GLenum type,
                   const void* palette);

// Display calls of the loop so far (1 during the first frame).
int pglutFrame();
// Frames per second the timeline assumes: 60, or 50 with -pal.
int pglutFrameRate();
// 1 when drawing offscreen (recording included).
int pglutOffscreen();

// --start: frames before it run without waiting and are drawn into
// nothing (every fragment discarded, nothing presented), so that the
// timeline and the GL state reach it exactly as in a full run. The display
// callback runs once for each of them as usual; frame numbers count those
// calls too. 1 once the frames are shown.
int pglutShowing();
// 1 while the frame being run is one skipped to keep time: drawn into
// nothing and not presented.
int pglutSkipping();

// What showing the frames has cost so far, for benchmarks: frames shown
// and skipped, the total and worst time spent presenting (scaling the
// picture, swapping, encoding), and the longest time between two frames
// presented.
struct PglutPresentStats {
    int shown, skipped;
    double presentMs, worstPresentMs, worstIntervalMs;
};
PglutPresentStats pglutPresentStats();

// --loop, and in a lent window: the chain starts again after its end.
int pglutLooping();
// Keeps the GL state that each time round the chain starts from; called
// once with --loop, at the end of start-up, before the first scene.
void pglutKeepStartState();
// The chain has ended and starts again: the display call being run becomes
// frame 1 of the next time round, with the GL state pglutKeepStartState
// kept and the projection made again, as at start-up; --start and the
// catching up before it concern the first time round only. False, with
// nothing changed, when the chain ended before the frame --start names:
// nothing was shown, which is the error it is without --loop.
bool pglutRestart();
// Which time round the chain is: 1, then 2 after the first pglutRestart.
int pglutLoop();
// 1 when drawing into a window someone else made (--window-id, --root, or
// the one a screensaver lends): the demo keeps quiet there unless asked.
int pglutLentWindow();

// 1 when --record captures the frames to a video.
int pglutRecording();
// The soundtrack for --record: `sound` writes `count` stereo frames of
// 16-bit little-endian 44.1 kHz PCM to `fd`, starting `first` frames into
// the soundtrack, with silence past its end; false when it could not, with
// errno from the write that failed. `fd` does not block: written with
// outputWriteAll (output.h), it fails with ETIMEDOUT once the encoder has
// taken nothing for a while. Audio frame 0 is the start of the first frame
// drawn. Without it the video has no sound.
void pglutRecordSoundFunc(bool (*sound)(int fd, long long first, long long count));
// How many frames a whole run lasts, so that progress can be shown as a
// share; 0 (the default) for unknown. Given before pglutInit, it lets
// pglutInit refuse --at frames that the run never shows.
void pglutRunLength(int frames);

#endif
