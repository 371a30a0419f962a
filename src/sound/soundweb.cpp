// The browser's sound output: the page's Web Audio pulls the soundtrack
// from here, a block at a time ahead of what it plays (web/page.html). The
// source is the built-in synth; an MP3 the visitor gives the page is
// decoded by the browser itself and never reaches this file. Nothing here
// blocks: the page asks, and gets what the source has.
#include <emscripten.h>

#include <cstring>

#include "sound.h"
#include "soundfeed.h"
#include "synth.h"

static bool soundWebPlaying;      // the built-in music has been started
static SoundFeed soundWebFeed;    // the built-in music from its next stereo frame for the page

int soundInit() { return 1; }

void soundShutdown() { soundStop(); }

// The page has no device to write to: it pulls instead.
bool soundWrite(const char*, int) { return false; }

const char* soundCheckMP3(const char*) { return "is not read by the browser build (give the page an MP3 instead)"; }

int soundStartMP3(const char* path) { return soundStartMP3At(path, 0); }
int soundStartMP3At(const char*, long long) { return 0; }

int soundStartSynth(long long skip) {
    soundWebPlaying = true;
    soundWebFeed = soundFeedSynth(skip);
    // The page plays from here, and counts the pictures' time from it.
    EM_ASM({ if (Module.webSoundStart) Module.webSoundStart($0); }, (double)skip);
    return 1;
}

void soundStop() {
    if (soundWebPlaying) EM_ASM({ if (Module.webSoundStop) Module.webSoundStop(); });
    soundWebPlaying = false;
}

int soundPlaying() { return soundWebPlaying && soundWebFeed.position < synthLength(); }

void soundDecodeMemory(const unsigned char*, unsigned long) {}
int soundDecodeFile(const char*, int, long long, long long) { return 0; }
int soundSynthFile(int, long long, long long) { return 0; }

// The pump's bytes, little-endian as the page's samples are, one block
// after the other into the page's buffer.
static bool soundWebCopy(void* to, const char* data, int length) {
    char** at = static_cast<char**>(to);
    std::memcpy(*at, data, (size_t)length);
    *at += length;
    return true;
}

// Called by the page: the next `count` stereo frames into `out`,
// interleaved; silence once the track has ended, none before it starts.
extern "C" EMSCRIPTEN_KEEPALIVE int soundWebRender(short* out, int count) {
    if (!soundWebPlaying || count <= 0) return 0;
    char* at = reinterpret_cast<char*>(out);
    soundPump(&soundWebFeed, count, {soundWebCopy, &at});
    return count;
}
