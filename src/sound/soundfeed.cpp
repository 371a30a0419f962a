// Reading a source, and the pump: the one place where samples become the
// bytes an output takes. Recordings and the tools decode here, in this
// process; playback runs the same pump in the player (soundplayer.cpp).
#include "soundfeed.h"

#include <algorithm>
#include <cerrno>

#include "output.h"
#include "sound.h"
#include "soundmp3.h"
#include "soundoutput.h"
#include "synth.h"

static const int soundBufferSlack = 30;  // a block is written out before less than this is free
static const int soundBufferSize = 4096;  // nominal capacity of the staging buffer
// The stereo frames of one block: the first count that leaves less than
// the slack free.
static const int soundBlockFrames = (soundBufferSize - soundBufferSlack + soundFrameBytes - 1) / soundFrameBytes;
static char soundBuffer[soundBufferSize + 64];  // PCM staging buffer, with a margin past its capacity
static short soundSamples[2 * soundBlockFrames];  // one block as the source gives it

SoundFeed soundFeedSynth(long long position) { return {nullptr, position}; }

SoundFeed soundFeedMp3(SoundMp3* mp3) { return {mp3, -1}; }

int soundFeedRead(SoundFeed* feed, short* out, int count) {
    if (feed->mp3) return soundMp3Read(feed->mp3, out, count);
    if (feed->position < 0) return 0;  // an MP3 that could not be opened
    int n = (int)std::max(0LL, std::min<long long>(count, synthLength() - feed->position));
    synthRender(feed->position, out, n);
    feed->position += n;
    return n;
}

void soundFeedClose(SoundFeed* feed) {
    soundMp3Close(feed->mp3);
    feed->mp3 = nullptr;
}

bool soundPump(SoundFeed* feed, long long count, SoundOutput output) {
    bool open = true;  // the source has more
    for (long long done = 0; count < 0 || done < count;) {
        int want = count < 0 ? soundBlockFrames : (int)std::min<long long>(soundBlockFrames, count - done);
        int got = open ? soundFeedRead(feed, soundSamples, want) : 0;
        if (got < want) {
            open = false;
            if (count < 0 && got == 0) break;
            if (count >= 0) {
                std::fill(soundSamples + 2 * got, soundSamples + 2 * want, 0);
                got = want;
            }
        }
        for (int i = 0; i < 2 * got; ++i) {
            soundBuffer[2 * i] = (char)(soundSamples[i] & 0xff);
            soundBuffer[2 * i + 1] = (char)((soundSamples[i] >> 8) & 0xff);
        }
        if (!output.write(output.to, soundBuffer, got * soundFrameBytes)) return false;
        done += got;
    }
    return true;
}

// ---- in this process ----

static bool soundToFile(void* to, const char* data, int length) {
    return outputWriteAll(*static_cast<int*>(to), data, (size_t)length);
}

void soundDecodeMemory(const unsigned char* data, unsigned long length) {
    if (!soundOutputChosen()) return;
    SoundFeed feed = soundFeedMp3(soundMp3OpenMemory(data, length));
    soundPump(&feed, -1, {soundToDevice, nullptr});
    soundFeedClose(&feed);
}

int soundDecodeFile(const char* path, int fd, long long skip, long long count) {
    if (soundCheckMP3(path)) return 0;
    if (count <= 0) return 1;
    SoundMp3* mp3 = soundMp3Open(path, skip);
    if (!mp3) return 0;
    SoundFeed feed = soundFeedMp3(mp3);
    bool ok = soundPump(&feed, count, {soundToFile, &fd});
    // The write's reason outlives the clean-up.
    int error = errno;
    soundFeedClose(&feed);
    errno = error;
    return ok ? 1 : 0;
}

int soundSynthFile(int fd, long long skip, long long count) {
    SoundFeed feed = soundFeedSynth(skip);
    return soundPump(&feed, count, {soundToFile, &fd}) ? 1 : 0;
}
