// The soundtrack decoded in this process rather than the player's: for
// recordings, which need sound and pictures to line up exactly, and for
// the tools that measure the decoder.
#include <cerrno>

#include "output.h"
#include "sound.h"
#include "soundfeed.h"
#include "soundmp3.h"
#include "soundoutput.h"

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
