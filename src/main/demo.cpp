#include "demo.h"

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "boxfield.h"
#include "cube.h"
#include "chain.h"
#include "effect.h"
#include "platform.h"
#include "sound.h"
#include "textures.h"
#include "textview.h"
#include "trace.h"

static Effect* currentEffect;  // the scene being shown; owns it
static int displayCalls;       // frames run so far; the first display is frame 1
static bool soundtrackWaiting; // --start: the soundtrack starts with the first frame drawn

const int demoFrames = 9010;

static const char soundtrackPath[] = "music";
static const int soundtrackRate = 44100;  // stereo frames a second

static const unsigned char escapeKey = 27;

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

static bool recordSoundtrack(int fd, long long first, long long count) {
    return soundDecodeFile(soundtrackPath, fd, first, count);
}

void initDemo() {
    traceSetFrame(0);
    // Every scene relies on depth testing with equal depth passing; the
    // platform's default is off, so it is switched on once, for good.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    std::srand(94873683);
    initTextures();
    initMisc();
    boxfieldInit();
    textviewInit();
    // Without a device or a soundtrack the demo simply runs silently. The
    // soundtrack belongs to the paced window: offscreen runs draw as fast as
    // they can, for stills and tests, and stay silent; a recording decodes
    // it afterwards, to lay exactly under the frames drawn.
    if (pglutRecording()) {
        if (soundDecodeFile(soundtrackPath, -1, 0, 0)) pglutRecordSoundFunc(recordSoundtrack);
    } else if (!pglutOffscreen()) {
        soundInit();
        // A later start waits for its first frame, so that the frames run
        // unseen before it do not put the music ahead.
        if (pglutStartFrame() > 1) soundtrackWaiting = true;
        else soundStartMP3(soundtrackPath);
    }
    glEnable(GL_RESCALE_NORMAL);
    // Known beforehand only so that long work can show how far it has got.
    pglutRunLength(demoFrames);
    demoStart(chainFirst());
}

void demoFinish() {
    pglFinish();
    // The soundtrack stops with the pictures, on every way out.
    soundShutdown();
    int sig = pglutEndSignal();
    traceExit(sig ? 128 + sig : 0);
    pglutExit(0);
}

void display() {
    traceSetFrame(++displayCalls);
    if (!currentEffect) demoFinish();
    textviewUpdate();
    Effect* next = currentEffect->update();
    if (next != currentEffect) {
        if (next) traceNewScene(next);
        delete currentEffect;
    }
    currentEffect = next;
    if (!next) demoFinish();
    if (pglutSkipping()) traceSkip();
    if (soundtrackWaiting && pglutShowing()) {
        soundtrackWaiting = false;
        soundStartMP3At(soundtrackPath, (long long)(pglutFrame() - 1) * soundtrackRate / pglutFrameRate());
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
    if (key == escapeKey) demoFinish();
}
