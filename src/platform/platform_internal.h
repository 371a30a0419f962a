// The contract inside the platform layer. From the bottom: what the command
// line chose; the picture; stills; how a run ends; the frame step. Then the
// table of functions each backend supplies. platform.cpp, on top, chooses
// the backend and joins the pieces; no piece calls one above it.
#ifndef ZIMBO_PLATFORM_INTERNAL_H
#define ZIMBO_PLATFORM_INTERNAL_H

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---- what the command line chose (platform_options.cpp) ----

struct PlatformOptions {
    int rate = 60;                 // frames a second: 50 with -pal
    bool fullscreen = true;        // full screen unless --window
    bool offscreen = false;        // --offscreen, or implied by --record
    bool sizeGiven = false;        // --size was given
    int width = 640, height = 480; // --size: the window, screen area or video to fill
    bool everyFrame = false;       // --every-frame: never skip a late frame
    int lastFrame = 0;             // --last-frame, 0 for none
    int startFrame = 1;            // --start: the first frame shown
    std::string recordPath;        // --record, empty for none
    std::string shotDir;           // --shots, empty for none
    std::vector<std::pair<int, int>> shotRanges;  // --at, inclusive ranges
};

// Takes the options out of argv into the options every piece reads; null
// on success, else a one-line usage error.
const char* optionsParse(int argc, char** argv);
const PlatformOptions& platformOptions();

// The pieces of `text` between separators (empty ones included).
std::vector<std::string> platformSplit(const std::string& text, char separator);

// The largest picture of the demo's 4:3 shape, in whole multiples of 4x3,
// that fits in width x height; false when not even 4x3 fits.
bool platformFit(int width, int height, int* fitWidth, int* fitHeight);

// ---- the picture (platform_picture.cpp) ----

// Makes the framebuffer that scenes draw into, of the given size, and binds
// it for drawing and reading. Needs a current context.
bool pictureOpen(int width, int height, std::string* error);
int pictureWidth();
int pictureHeight();
// Draws the picture, smoothly scaled, into the largest centred 4:3 area of
// `target` (a framebuffer name, 0 for the window), which is width x height,
// with black around it; the picture is bound again for the next frame.
void picturePresent(GLuint target, int width, int height);
// Makes a framebuffer of the given size to present into (a video of another
// shape than the picture); 0 when it cannot.
GLuint pictureMakeTarget(int width, int height);
// The picture's pixels as RGB rows, bottom row first.
void pictureRead(unsigned char* rgb);
// The same of a target made by pictureMakeTarget.
void pictureReadTarget(GLuint target, int width, int height, unsigned char* rgb);
// Whether the driver can read the picture top row first (Mesa can).
bool pictureReadsTopDown();
// The picture's pixels as 32-bit words 0xAARRGGBB, top row first: the
// layout of an X server's 24-bit image. Only where pictureReadsTopDown.
void pictureReadTopDown(uint32_t* pixels);

// ---- stills (platform_stills.cpp) ----

// Whether --at lists `frame`.
bool stillWanted(int frame);
// Makes the --shots directory (with its parents) and checks that the
// stills can be written there; false with *error set when not.
bool stillPrepare(std::string* error);
// Saves the picture as DIR/NNNNNN.png, under a hidden name until it is
// complete; false with a one-line *error when it cannot.
bool stillSave(int frame, std::string* error);

// ---- how a run ends (platform_end.cpp) ----

// Catches the terminating signals: the first calls `abandon`
// (async-signal-safe: it gives up what cannot be completed any more, such
// as a video) and asks the run to end in order at the next frame; a second
// ends the process at once in the handler, after `abandon` again.
void endCatchSignals(void (*abandon)());
// The run must end after the frame being run: asked for, failed, or
// signalled.
bool endRequested();
// Asks the run to end in order after this frame.
void endRequest();
// The message pglutFail kept, empty when nothing failed.
const std::string& endFailure();

// ---- the frame step (platform_loop.cpp) ----

// Runs what is due now: the frames before --start, unseen, then, for a
// paced host, the frames whose moment has passed, unseen (a few dozen at
// most, so that the host still answers its window), then the frame that is
// due, if it is. Never waits and never ends the process; false once the
// run must end.
bool platformStep(bool paced);
// Hands the loop the backend's way of showing a frame, before the first.
void platformLoopBegin(void (*present)());
// The monotonic moment in ns at which a paced host's next frame is due; a
// host with a clock waits for it before the next step.
long long platformNextDue();
void platformCallKeyboard(unsigned char key, int x, int y);
void platformCallReshape(int width, int height);
// Monotonic time in nanoseconds, for pacing and progress.
long long platformNowNs();
// Frames the run will show, as far as is known beforehand (0 when unknown).
int platformExpectedFrames();

// ---- supplied by each backend ----

struct PlatformBackend {
    // Opens the display or context and makes it current; on failure fills
    // *error and returns false. May take the toolkit's own options from argv.
    bool (*open)(int* argc, char** argv, std::string* error);
    // The size of picture to draw when --size does not say, known once open.
    void (*defaultPictureSize)(int* width, int* height);
    // Runs frames through platformStep, waiting between them as the
    // backend's clock asks, until it returns false.
    void (*run)();
    // Shows (or captures) the picture just drawn; a failure goes to pglutFail.
    void (*present)();
    // Completes what the backend made (a video), unless the run failed or
    // was signalled, and closes the context; a failure goes to pglutFail.
    void (*finish)();
    // Gives up what the backend was making: no child left, nothing written
    // left behind. Async-signal-safe: a second signal calls it from the
    // handler.
    void (*abandon)();
};

extern const PlatformBackend platformWindowBackend;
extern const PlatformBackend platformOffscreenBackend;
extern const PlatformBackend platformRecordBackend;

// The default picture size of a backend that has no preference: 640x480.
void platformDefaultPictureSize(int* width, int* height);
// Nothing to give up.
void platformAbandonNothing();

// ---- the offscreen context, shared by the offscreen and record backends ----

bool offscreenOpenContext(std::string* error);
void offscreenCloseContext();

#endif
