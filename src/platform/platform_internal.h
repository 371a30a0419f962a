// The contract inside the platform layer. From the bottom: what the command
// line chose; the picture; stills; how a run ends; the frame step; the
// encoder. Then the table of functions each backend supplies. platform.cpp,
// on top, chooses the backend and joins the pieces; no piece calls one
// above it.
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
    bool loop = false;             // --loop (implied in a lent window): the chain starts again after its end
    bool lent = false;             // drawing into a window someone else made: --window-id, --root, $XSCREENSAVER_WINDOW
    unsigned long lentWindow = 0;  // that window's id; 0 with --root alone, for the root window
    std::string lentName;          // how the user named it, for messages: "--window-id=ID" and the like
};

// Takes the options out of argv into the options every piece reads; null
// on success, else a one-line usage error.
const char* optionsParse(int argc, char** argv);
const PlatformOptions& platformOptions();
// --size against what the OpenGL in use draws (the picture's sides, and a
// window's or video's, up to GL_MAX_RENDERBUFFER_SIZE and
// GL_MAX_VIEWPORT_DIMS) and the memory its buffers take (against what the
// system has available and the address space limit leaves): false with a
// usage error that names the limit. Needs a current context.
bool optionsCheckSize(int pictureWidth, int pictureHeight, std::string* error);
// What the command line named cannot be had (a window id that names no
// window, --root without a display): the backend says so before it fails
// to open, and the failure is then a usage error.
void optionsRefuse();
bool optionsRefused();

// The pieces of `text` between separators (empty ones included).
std::vector<std::string> platformSplit(const std::string& text, char separator);

// The largest picture of the demo's 4:3 shape, in whole multiples of 4x3,
// that fits in width x height; false when not even 4x3 fits.
bool platformFit(int width, int height, int* fitWidth, int* fitHeight);

// ---- the picture (platform_picture.cpp) ----

// Makes the framebuffer that scenes draw into, of the given size, and binds
// it for drawing and reading. Needs a current context.
bool pictureOpen(int width, int height, std::string* error);
// For a host whose window someone else scales and shows (a page's canvas,
// which the browser scales into the page as it composites it): asked
// before pictureOpen, the picture is drawn straight into the window, when
// it has a depth buffer of 24 bits or more; the host then makes the window
// the picture's size before the first frame, and presenting into it copies
// nothing, which on a software renderer saves as much as the browser's own
// compositing costs.
void pictureIntoWindow();
// Whether the picture is the window itself.
bool pictureIsWindow();
int pictureWidth();
int pictureHeight();
// Draws the picture, smoothly scaled, into the largest centred 4:3 area of
// `target` (a framebuffer name, 0 for the window), which is width x height,
// with black around it; the picture is bound again for the next frame.
void picturePresent(GLuint target, int width, int height);
// Makes a framebuffer of the given size to present into (a video of another
// shape than the picture); 0 when it cannot.
GLuint pictureMakeTarget(int width, int height);
// The default picture size of a backend that has no preference: 640x480.
void platformDefaultPictureSize(int* width, int* height);
// The picture's pixels as RGB rows, bottom row first.
void pictureRead(unsigned char* rgb);
// The same of a target made by pictureMakeTarget.
void pictureReadTarget(GLuint target, int width, int height, unsigned char* rgb);
// Asks pictureOpen to keep the picture's colour as an X server keeps a
// 24-bit image, in 32-bit words 0xAARRGGBB, where the driver can: reading
// it so is then a copy, where any other order or a picture turned upside
// down is drawn anew by the driver.
void pictureKeepInXOrder();
// The picture's pixels as 32-bit words 0xAARRGGBB, bottom row first.
void pictureReadXOrder(uint32_t* pixels);

// ---- stills (platform_stills.cpp) ----

// Whether --at lists `frame`.
bool stillWanted(int frame);
// Checks --at against the frames the run shows, first to last (INT_MAX
// when unknown): false with a usage error when it shows none of those
// listed; else true, with *warning naming those it does not show, if any.
bool stillCheckFrames(int first, int last, std::string* error, std::string* warning);
// Whether `file` is one of the stills that the run saves, of the frames
// from first to last: *still names it.
struct OutputFileId;
bool stillWouldReplace(const OutputFileId& file, int first, int last, std::string* still);
// Makes the --shots directory (with its parents) and checks that the
// stills can be written there; false with *error set when not.
bool stillPrepare(std::string* error);
// Saves the picture as DIR/NNNNNN.png (DIR/NNNNNN-L.png in the L-th time
// round the chain, with --loop), under a hidden name until it is complete;
// false with a one-line *error when it cannot.
bool stillSave(int frame, int loop, std::string* error);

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
// The abandon of a backend that makes nothing to give up.
void platformAbandonNothing();
// The process is about to end at once: runs what pglutAbruptEndFunc was
// given, once.
void endAbruptly();
// The terminating signal that came, 0 for none, even where it is an
// ordinary end (pglutEndSignal).
int endSignalled();

// ---- the frame step (platform_loop.cpp) ----

// Runs what is due now: the frames before --start, unseen, then, for a
// paced host, the frames whose moment has passed, unseen (a few dozen at
// most, so that the host still answers its window), then the frame that is
// due, if it is. Never waits and never ends the process; false once the
// run must end.
bool platformStep(bool paced);
// Hands the loop the backend's way of showing a frame, before the first.
void platformLoopBegin(void (*present)());
// While hidden (a lent window unmapped or fully covered), the frames that
// come due run unseen and are not presented: the timeline keeps its time at
// the cost of the scenes' own arithmetic, and shown again the picture is
// where the clock says.
void platformHide(bool hidden);
// Frames run unseen while hidden, so far.
int platformHiddenFrames();
// A host that must answer between steps (a browser's page) limits the time
// one step spends on the frames before --start; they then take several
// steps. 0, the default, runs them all in the first.
// A host with a budget also catches up with late frames for as long as it
// allows, instead of a few dozen of them at most.
void platformLimitUnseen(long long ns);
// A host that follows another clock (a page's audio) moves the moments the
// frames are due: `ns` earlier, or later when negative.
void platformShiftClock(long long ns);
// The monotonic moment in ns at which a paced host's next frame is due; a
// host with a clock waits for it before the next step.
long long platformNextDue();
void platformCallKeyboard(unsigned char key, int x, int y);
void platformCallReshape(int width, int height);
// Monotonic time in nanoseconds, for pacing and progress.
long long platformNowNs();
// Frames the run will show, as far as is known beforehand (0 when unknown).
int platformExpectedFrames();
// The last frame the run shows, as far as is known beforehand (--last-frame
// or the run's length, whichever comes first); INT_MAX when neither is.
int platformLastFrame();
// Frames of a whole run of the chain, 0 when unknown.
int platformRunLength();

// ---- the encoder (platform_encoder.cpp) ----

// ffmpeg, run by the record backend in a process of its own, one run at a
// time: the check at start-up that this ffmpeg can make the file asked
// for; the pictures, as they are drawn; the finished file, the soundtrack
// laid under the pictures.
enum EncoderRun { encoderCheck, encoderPictures, encoderOutput };

// What the runs' arguments are made of.
struct EncoderJob {
    std::string asked;     // the file asked for, as ffmpeg's messages name it
    std::string target;    // the file the video replaces: its extension picks the container
    std::string pictures;  // hidden file of the pictures alone (NUT)
    std::string output;    // hidden file of the finished video
    int width = 0, height = 0;  // the video's size
    int rate = 0;          // frames a second
    int sampleRate = 0;    // the soundtrack's stereo frames a second
};

// Whether ffmpeg is on the PATH.
bool encoderFound();
// Starts ffmpeg for `run`, reading `input` (-1 for nothing) as its
// standard input: raw RGB frames for the pictures, 16-bit stereo PCM for
// the finished file `withSound`. False with *error set when it could not
// be started.
bool encoderStart(const EncoderJob& job, EncoderRun run, bool withSound, int input, std::string* error);
// Waits for the running ffmpeg to end; empty when it succeeded, else why
// not, in its own first words where it said any.
std::string encoderWait(const EncoderJob& job);
// Ends the running ffmpeg, and whatever it started, at once; nothing when
// none runs. Async-signal-safe.
void encoderStop();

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
extern const PlatformBackend platformLentBackend;
extern const PlatformBackend platformWebBackend;


// ---- shared by the X hosts, the window and the lent window (platform_x11.cpp) ----

// $DISPLAY as the user knows it, for messages; empty when unset.
std::string x11DisplayName();
// A lost X connection ends the process at once with one line and status 1,
// leaving no hidden file: nothing can be shown or shut down in order.
void x11CatchConnectionLoss();
// Whether the current context draws in software (llvmpipe and the like),
// where drawing the demo's own 640x480 and scaling it costs far less than
// drawing a whole screen.
bool platformSoftwareRenderer();

// ---- the offscreen context, shared by the offscreen and record backends ----

bool offscreenOpenContext(std::string* error);
void offscreenCloseContext();

#endif
