// The browser backend: a WebGL 2 context on the page's canvas. The canvas's
// drawing buffer is the picture itself, at the picture's size, and the page
// scales the canvas into the window with black bars where their shapes
// differ (web/page.html): the browser composites the canvas into the page
// anyway, and scaling it there costs nothing more, where a copy of our own
// would cost a software renderer as much again. The page owns what a
// browser asks of it: the gesture that lets sound start, full screen, the
// notices, the way to play again.
//
// The browser calls us, never the other way round: the loop waits for each
// animation frame, and the wait hands the page back to the browser
// (emscripten's Asyncify unwinds the stack and rewinds it when the frame
// comes), so main keeps its plain shape and returns through the demo's
// orderly end like every other host.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <string>

#include "platform.h"
#include "platform_internal.h"

static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webContext;  // the canvas's WebGL 2 context, 0 when none
static int webCanvasWidth, webCanvasHeight;        // the canvas's drawing buffer, in device pixels

// The frames before --start are run a slice at a time, so that the page
// keeps answering (and shows how far it has got) while it catches up: no
// animation frame is held up for much longer than this.
static const long long webUnseenSliceNs = 50000000LL;

static const char webCanvas[] = "#canvas";

// Resolves when the page's visitor has clicked or pressed a key (at once
// for a still, which plays no sound): browsers start sound on a gesture
// only, and pictures and sound start together.
EM_ASYNC_JS(void, webAwaitStart, (), { await Module.webStarted; });

// The browser's next animation frame: once per display refresh, and not
// at all while the page is hidden.
EM_ASYNC_JS(void, webAwaitAnimationFrame, (), {
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
});

static bool webOpen(int*, char**, std::string* error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    // The picture is drawn into the drawing buffer, with its depth buffer,
    // and without multisampling, as on the desktop.
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    webContext = emscripten_webgl_create_context(webCanvas, &attributes);
    if (webContext <= 0 || emscripten_webgl_make_context_current(webContext) != EMSCRIPTEN_RESULT_SUCCESS) {
        webContext = 0;
        *error = "this page needs WebGL 2, which this browser does not offer (or has switched off)";
        return false;
    }
    platformLimitUnseen(webUnseenSliceNs);
    pictureIntoWindow();
    return true;
}

// The page shows how far a late start has got, and nothing once frames
// are shown.
static void webShowProgress() {
    int start = platformOptions().startFrame;
    if (start <= 1) return;
    int done = pglutShowing() ? -1 : pglutFrame();
    EM_ASM({ if (Module.webProgress) Module.webProgress($0, $1); }, done, start);
}

// The soundtrack is the clock: the frame due now is the one its sound
// plays, however the browser's animation frames come (a display at 75 or
// 144 Hz, a hidden tab that gets none). The loop's own clock is moved to
// it when they part by more than this, in frames: the audio's clock moves
// in steps of a few milliseconds, which are not worth following.
static const double webClockSlack = 1.5;

static void webFollowSound() {
    int rate = pglutFrameRate();
    // Stereo frames of the soundtrack played by now, as frames of the
    // demo; below 0 when no sound plays.
    double played = EM_ASM_DOUBLE({ return Module.webSoundFrame ? Module.webSoundFrame($0) : -1; }, rate);
    // --every-frame shows them all, in slow motion, whatever the sound does.
    if (played < 0 || platformOptions().everyFrame || !pglutShowing() || !platformNextDue()) return;
    long long period = 1000000000LL / rate;
    // Frame k is due when the sound of its moment, (k - 1) / rate into the
    // track, plays.
    double soundDue = played + 1;
    double loopDue = pglutFrame() + 1 + (double)(platformNowNs() - platformNextDue()) / period;
    double behind = soundDue - loopDue;
    if (behind > webClockSlack || behind < -webClockSlack) platformShiftClock((long long)(behind * period));
}

// The canvas's drawing buffer is the picture's size when it is the
// picture. Otherwise (a browser that gives the canvas too little depth) it
// follows the canvas's size on the page in device pixels, and the picture
// is scaled into it: once either way, and sharp.
static void webFitCanvas() {
    int width = pictureWidth(), height = pictureHeight();
    if (!pictureIsWindow()) {
        double cssWidth = 0, cssHeight = 0;
        emscripten_get_element_css_size(webCanvas, &cssWidth, &cssHeight);
        double ratio = emscripten_get_device_pixel_ratio();
        width = (int)(cssWidth * ratio + 0.5), height = (int)(cssHeight * ratio + 0.5);
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (width != webCanvasWidth || height != webCanvasHeight) {
        emscripten_set_canvas_element_size(webCanvas, width, height);
        webCanvasWidth = width;
        webCanvasHeight = height;
    }
}

static void webRun() {
    // Before the first frame, which may be drawn into the canvas: sizing
    // it clears it.
    webFitCanvas();
    webAwaitStart();
    webShowProgress();
    bool going = true;
    while (going) {
        webFollowSound();
        going = platformStep(true);
        webShowProgress();
        if (going) webAwaitAnimationFrame();
    }
}

static void webPresent() {
    webFitCanvas();
    picturePresent(0, webCanvasWidth, webCanvasHeight);
    EM_ASM({ if (Module.webShown) Module.webShown($0); }, pglutFrame());
}

static void webFinish() {
    if (webContext) emscripten_webgl_make_context_current(0);
    // The context stays with the canvas: its last picture stays on the page.
    webContext = 0;
    bool failed = pglutFailed();
    EM_ASM({ if (Module.webEnded) Module.webEnded($0); }, failed);
}

const PlatformBackend platformWebBackend = {
    webOpen, platformDefaultPictureSize, webRun, webPresent, webFinish, platformAbandonNothing,
};

// ---- stills ----
// The page saves no files: its tests read the canvas itself. --shots is
// never given to it, so no frame is wanted and nothing is checked.

bool stillWanted(int) { return false; }

bool stillCheckFrames(int, int, std::string*, std::string*) { return true; }

bool stillWouldReplace(const OutputFileId&, int, int, std::string*) { return false; }

bool stillPrepare(std::string* error) {
    *error = "the browser saves no stills";
    return false;
}

bool stillSave(int, int, std::string* error) {
    *error = "the browser saves no stills";
    return false;
}
