// The built-in source, and the pump: the one place where samples become
// the bytes an output takes. Playback runs the pump in the player
// (soundplayer.cpp), recordings and the tools in this process
// (sounddecode.cpp), the browser for its Web Audio (soundweb.cpp).
#include "soundfeed.h"

#include <algorithm>

#include "synth.h"

static const int soundBufferSlack = 30;  // a block is written out before less than this is free
static const int soundBufferSize = 4096;  // nominal capacity of the staging buffer
// The stereo frames of one block: the first count that leaves less than
// the slack free.
static const int soundBlockFrames = (soundBufferSize - soundBufferSlack + soundFrameBytes - 1) / soundFrameBytes;
static char soundBuffer[soundBufferSize + 64];  // PCM staging buffer, with a margin past its capacity
static short soundSamples[2 * soundBlockFrames];  // one block as the source gives it

static int soundSynthRead(SoundFeed* feed, short* out, int count) {
    int n = (int)std::max(0LL, std::min<long long>(count, synthLength() - feed->position));
    synthRender(feed->position, out, n);
    feed->position += n;
    return n;
}

static void soundSynthClose(SoundFeed*) {}

SoundFeed soundFeedSynth(long long position) { return {soundSynthRead, soundSynthClose, nullptr, position}; }

int soundFeedRead(SoundFeed* feed, short* out, int count) { return feed->read(feed, out, count); }

void soundFeedClose(SoundFeed* feed) { feed->close(feed); }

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
