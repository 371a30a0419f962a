// The contract inside the platform layer: what the command line chose, the
// table of functions each backend supplies, and what the shared parts
// (options, loop, picture, stills, shutdown) offer the backends.
#ifndef ZIMBO_PLATFORM_INTERNAL_H
#define ZIMBO_PLATFORM_INTERNAL_H

#include <GL/gl.h>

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

const PlatformOptions& platformOptions();

// The pieces of `text` between separators (empty ones included).
std::vector<std::string> platformSplit(const std::string& text, char separator);

// The largest picture of the demo's 4:3 shape, in whole multiples of 4x3,
// that fits in width x height; false when not even 4x3 fits.
bool platformFit(int width, int height, int* fitWidth, int* fitHeight);

// ---- supplied by each backend ----

struct PlatformBackend {
    // Opens the display or context and makes it current; on failure fills
    // *error and returns false. May take the toolkit's own options from argv.
    bool (*open)(int* argc, char** argv, std::string* error);
    // The size of picture to draw when --size does not say, known once
    // open; null for the default 640x480.
    void (*defaultPictureSize)(int* width, int* height);
    // Runs frames through platformRunFrame until it returns false.
    void (*mainLoop)();
    // Shows (or captures) the picture just drawn.
    void (*present)();
    // Completes what the backend made (a video) and closes the context.
    void (*finish)();
    // A terminating signal arrived: undo at once, async-signal-safely, what
    // must not outlive the process (an encoder, hidden files), or null when
    // the loop may end in order at the next frame.
    void (*onSignal)();
    // Gives up what the backend was making: reports `why`, removes what was
    // written and ends the process with status 1; null when nothing is made.
    void (*abandon)(const std::string& why);
    // Whether frames are paced against the clock.
    bool paced;
};

extern const PlatformBackend platformWindowBackend;
extern const PlatformBackend platformOffscreenBackend;
extern const PlatformBackend platformRecordBackend;

// The backend chosen by pglutInit.
const PlatformBackend& platformBackend();
// The same, or null before pglutInit has chosen one.
const PlatformBackend* platformChosenBackend();

// ---- the offscreen context, shared by the offscreen and record backends ----

bool offscreenOpenContext(std::string* error);
void offscreenCloseContext();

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

// ---- the loop (platform_loop.cpp) ----

// Runs one frame (one display call), after any frames before --start and,
// when paced, after running unseen the frames whose moment has passed.
// Returns false once the loop must end.
bool platformRunFrame();
// The main loop of a backend without a clock: every frame, as fast as it goes.
void platformRunUnpaced();
void platformCallKeyboard(unsigned char key, int x, int y);
// Frame period in nanoseconds (1/60 s, 1/50 s with -pal).
long long platformFramePeriodNs();
// Monotonic time in nanoseconds, for pacing and progress.
long long platformNowNs();
// Frames the run will show, as far as is known beforehand (0 when unknown).
int platformExpectedFrames();

// ---- stills (platform_stills.cpp) ----

bool stillWanted(int frame);
// Makes the --shots directory (with its parents) and checks that the
// stills can be written there; false with *error set when not.
bool stillPrepare(std::string* error);
// Saves the picture as DIR/NNNNNN.png, under a hidden name until it is
// complete; a failure ends the run (pglutFail).
void stillSave(int frame);

// ---- shutdown (platform_shutdown.cpp) ----

// Catches the terminating signals; the loop ends at the next frame, or the
// backend's onSignal cleans up at once. pglutEndSignal tells which came.
void platformCatchSignals();

#endif
