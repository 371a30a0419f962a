#include "demo.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <cxxabi.h>
#include <typeinfo>

#include "boxfield.h"
#include "cube.h"
#include "chain.h"
#include "effect.h"
#include "platform.h"
#include "random.h"
#include "sound.h"
#include "synth.h"
#include "textures.h"
#include "textview.h"
#include "trace.h"

static Effect* currentEffect;  // the scene being shown; owns it
static int displayCalls;       // frames run so far; the first display is frame 1
static bool soundtrackWaiting; // the soundtrack starts with the first frame shown
static const char soundtrackDefault[] = "music";
static std::string soundtrackPath = soundtrackDefault;  // the MP3 to play; empty for the built-in music
static bool soundtrackNone;    // --music=none: no soundtrack at all
static bool soundtrackNamed;   // the file was named by --music, not found by its usual name
static bool soundtrackAsked;  // --music in any form: sound even where the demo is quiet
static bool soundtrackLive;    // it plays beside the pictures, so each time round the chain starts it again

const int demoFrames = 9010;

static const int soundtrackRate = 44100;  // stereo frames a second

static const unsigned char escapeKey = 27;

static const unsigned int demoSeed = 94873683;  // every random choice of a run follows from it

// Scene names in the trace are the class names, found from the object so
// that no scene has to announce itself.
static void traceNewScene(Effect* scene) {
    int status = 0;
    const char* mangled = typeid(*scene).name();
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    traceScene(status == 0 && name ? name : mangled);
    std::free(name);
}

void demoStart(Effect* first) {
    currentEffect = first;
    if (first) traceNewScene(first);
}

const char* demoSetMusic(const char* choice, bool asked) {
    soundtrackAsked = asked;
    soundtrackNone = choice && std::strcmp(choice, "none") == 0;
    soundtrackNamed = choice && !soundtrackNone;
    soundtrackPath = soundtrackNamed ? choice : soundtrackDefault;
    struct stat info;
    if (soundtrackNamed && stat(choice, &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        static std::string error;
        error = "--music: there is no file " + soundtrackPath + " (--music=none plays no soundtrack)";
        return error.c_str();
    }
    // No output of the run may replace the soundtrack it plays.
    if (soundtrackNamed)
        pglutReadsFile(choice, ("--music=" + soundtrackPath).c_str());
    else if (!soundtrackNone && lstat(soundtrackDefault, &info) == 0)
        pglutReadsFile(soundtrackDefault, "the soundtrack music in the working directory");
    return nullptr;
}

// Which soundtrack plays: the MP3 if it can be played, else the built-in
// music, with one line saying why when the user would expect the file. A
// missing "music" is the usual case and goes without a word.
static void chooseSoundtrack() {
    if (soundtrackNone || soundtrackPath.empty()) return;
    struct stat info;
    if (!soundtrackNamed && lstat(soundtrackPath.c_str(), &info) != 0) {
        soundtrackPath.clear();
        return;
    }
    if (const char* why = soundCheckMP3(soundtrackPath.c_str())) {
        std::fprintf(stderr, "zimbokvarri: %s: %s; playing the built-in soundtrack\n", soundtrackPath.c_str(), why);
        soundtrackPath.clear();
    }
}

static void startSoundtrack(long long skip) {
    if (soundtrackNone) return;
    if (soundtrackPath.empty()) soundStartSynth(skip);
    else soundStartMP3At(soundtrackPath.c_str(), skip);
}

static bool recordSoundtrack(int fd, long long first, long long count) {
    if (soundtrackPath.empty()) return soundSynthFile(fd, first, count);
    return soundDecodeFile(soundtrackPath.c_str(), fd, first, count);
}

// The process ends at once (the display is gone): the log keeps what it
// has, complete, and says how the run ended.
static void demoEndAbruptly() { traceExit(1); }

// The random sequence every time round the chain draws from: the seed,
// then, once the textures are made, past the numbers they drew, so that
// the scenes draw the same ones each time round.
static void seedRandom(bool texturesMade) {
    randomSeed(demoSeed);
    if (texturesMade)
        for (int draws = texturesRandomDraws(); draws > 0; --draws) randomNext();
}

void initDemo() {
    traceSetFrame(0);
    // Every scene relies on depth testing with equal depth passing; the
    // platform's default is off, so it is switched on once, for good.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    seedRandom(false);
    initTextures();
    initMisc();
    boxfieldInit();
    textviewInit();
    // Without a device the demo runs silently, and says so. The soundtrack
    // belongs to the paced window: offscreen runs draw as fast as they can,
    // for stills and tests, and stay silent; a recording makes it
    // afterwards, to lay exactly under the frames drawn. The built-in
    // music's sections follow the scenes at the frame rate in use.
    synthInit(pglutFrameRate());
    // A window lent by someone else is a screensaver's, or a wall's: no
    // sound there unless asked for.
    if (!soundtrackAsked && pglutLentWindow()) soundtrackNone = true;
    if (pglutRecording()) {
        chooseSoundtrack();
        if (!soundtrackNone) pglutRecordSoundFunc(recordSoundtrack);
    } else if (!pglutOffscreen() && !soundtrackNone) {
        if (soundInit()) chooseSoundtrack();
        // The music starts with the first frame shown, where the window's
        // clock starts too: not before the window is up and the first
        // picture drawn, nor, with --start, before the frames run unseen
        // up to it.
        soundtrackWaiting = soundtrackLive = true;
    }
    glEnable(GL_RESCALE_NORMAL);
    pglutAbruptEndFunc(demoEndAbruptly);

    // Known beforehand only so that long work can show how far it has got.
    pglutRunLength(demoFrames);
    pglutKeepStartState();
    demoStart(chainFirst());
}

// --loop: after the closing scene everything a run changes is made again
// as at start-up, in the same order, so that the next time round is a
// fresh start: the same random choices, boxes, captions and soundtrack.
// What is only built once (textures, the cube) is kept; the platform has
// already put the GL state back.
static void restartDemo() {
    traceSetFrame(0);
    traceLoop(pglutLoop());
    seedRandom(true);
    boxfieldInit();
    textviewInit();
    soundtrackWaiting = soundtrackLive;
    displayCalls = 0;
    demoStart(chainFirst());
}

int demoFinish() {
    pglFinish();
    // The soundtrack stops with the pictures, on every way out.
    soundShutdown();
    // A failed run leaves no log of its own behind; a complete one ends
    // with how it ended.
    int sig = pglutEndSignal();
    if (pglutFailed()) traceAbandon();
    else traceExit(sig ? 128 + sig : 0);
    return pglutExitStatus();
}

// The demo is over: no more frames, and nothing drawn in this one.
static void demoOver() { pglutLeaveMainLoop(); }

void display() {
    traceSetFrame(++displayCalls);
    if (!currentEffect) return demoOver();
    textviewUpdate();
    Effect* next = currentEffect->update();
    if (next != currentEffect) {
        if (next) traceNewScene(next);
        delete currentEffect;
    }
    currentEffect = next;
    if (!next) {
        // Started again, the chain's first frame is this display call's.
        if (!pglutLooping() || !pglutRestart()) return demoOver();
        restartDemo();
        return display();
    }
    if (pglutSkipping()) traceSkip();
    if (soundtrackWaiting && pglutShowing()) {
        soundtrackWaiting = false;
        startSoundtrack((long long)(pglutFrame() - 1) * soundtrackRate / pglutFrameRate());
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    currentEffect->render();
    textviewRender();
    glFlush();
    pglutPostRedisplay();
    pglutSwapBuffers();
}

void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    setPerspective(40, (float)width / (float)height, 1, 4000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setPerspective(float fovy, float aspect, float zNear, float zFar) {
    float h = 2.0f * zNear * std::tan(fovy * 0.017453294f * 0.5f);
    float w = h * aspect;
    glFrustum(-w * 0.5f, w * 0.5f, -h * 0.5f, h * 0.5f, zNear, zFar);
}

void keyboard(unsigned char key, int, int) {
    if (key == escapeKey) demoOver();
}
