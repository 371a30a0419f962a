// The audio device: OSS (or a file or FIFO named by $AUDIODEV) and ALSA
// behind one small table, chosen by soundInit.
#include "soundoutput.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output.h"
#include "sound.h"
#include "soundfeed.h"

static const char soundDefaultDevice[] = "/dev/dsp";
static const unsigned soundAlsaLatencyUs = 250000;  // ALSA's buffer: enough for a busy machine, short enough to stop soon

// A device: opened in the writing process before its first write, written
// with whole blocks, closed when the music ends (`drain` lets what is
// buffered play out first). A write that fails says why, once.
struct SoundBackend {
    bool (*open)();
    bool (*write)(const char* data, int length);
    void (*close)(bool drain);
};

static int soundDevice = -1;     // the OSS device (or $AUDIODEV's file), opened by soundInit; -1 when none
static std::string soundDevicePath;  // its name, for messages
static snd_pcm_t* soundPcm;      // ALSA's PCM, open only in the process that writes to it
static bool soundRefused;        // the device has refused a write: it gets no more

static bool soundOssOpen() { return soundDevice != -1; }

static bool soundOssWrite(const char* data, int length) {
    if (outputWriteAll(soundDevice, data, (size_t)length)) return true;
    std::fprintf(stderr, "zimbokvarri: sound: cannot write to the audio device %s (%s); the demo runs on without sound\n",
                 soundDevicePath.c_str(), std::strerror(errno));
    return false;
}

// The device belongs to the visual process, which resets and closes it.
static void soundOssClose(bool) {}

// ALSA reports to stderr by default; failures are told in one line here.
static void soundAlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

static bool soundAlsaOpen() {
    snd_lib_error_set_handler(soundAlsaQuiet);
    int error = snd_pcm_open(&soundPcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    // Unlike the OSS calls, a PCM whose parameters were refused cannot be
    // written at all.
    if (error >= 0) {
        error = snd_pcm_set_params(soundPcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, soundRate, 1,
                                   soundAlsaLatencyUs);
        if (error < 0) snd_pcm_close(soundPcm);
    }
    if (error < 0) {
        soundPcm = nullptr;
        std::fprintf(stderr,
                     "zimbokvarri: sound: no audio device (no %s, and ALSA's default output: %s); "
                     "the demo runs without sound\n",
                     soundDefaultDevice, snd_strerror(error));
        return false;
    }
    return true;
}

static bool soundAlsaWrite(const char* data, int length) {
    if (!soundPcm) return false;
    snd_pcm_uframes_t frames = (snd_pcm_uframes_t)(length / soundFrameBytes);
    while (frames > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(soundPcm, data, frames);
        if (written < 0) {
            // An underrun or a suspend is recovered and a signal retried;
            // anything else ends the music.
            int error = snd_pcm_recover(soundPcm, (int)written, 1);
            if (error < 0) {
                std::fprintf(stderr, "zimbokvarri: sound: ALSA's default output failed (%s); the demo runs on without sound\n",
                             snd_strerror(error));
                return false;
            }
            continue;
        }
        data += written * soundFrameBytes;
        frames -= (snd_pcm_uframes_t)written;
    }
    return true;
}

static void soundAlsaClose(bool drain) {
    if (!soundPcm) return;
    if (drain) snd_pcm_drain(soundPcm);
    snd_pcm_close(soundPcm);
    soundPcm = nullptr;
}

static bool soundNoneOpen() { return false; }
static bool soundNoneWrite(const char*, int) { return false; }
static void soundNoneClose(bool) {}

static const SoundBackend soundOss = {soundOssOpen, soundOssWrite, soundOssClose};
static const SoundBackend soundAlsa = {soundAlsaOpen, soundAlsaWrite, soundAlsaClose};
static const SoundBackend soundNone = {soundNoneOpen, soundNoneWrite, soundNoneClose};

static const SoundBackend* soundOutput = &soundNone;  // chosen by soundInit

bool soundOutputChosen() { return soundOutput != &soundNone; }
bool soundOutputOpen() { return soundOutput->open(); }
void soundOutputClose(bool drain) { soundOutput->close(drain); }

bool soundWrite(const char* data, int length) {
    if (!data || soundRefused) return false;
    if (length <= 0 || soundOutput->write(data, length)) return true;
    soundRefused = true;
    return false;
}

bool soundToDevice(void*, const char* data, int length) { return soundWrite(data, length); }

void soundShutdown() {
    soundStop();
    if (soundDevice != -1) {
        ioctl(soundDevice, SNDCTL_DSP_RESET, 0);
        close(soundDevice);
        soundDevice = -1;
    }
    soundAlsaClose(false);
    soundOutput = &soundNone;
    soundRefused = false;
}

int soundInit() {
    soundShutdown();
    const char* path = std::getenv("AUDIODEV");
    if (path && !*path) path = nullptr;
    soundDevicePath = path ? path : soundDefaultDevice;
    // Without O_NONBLOCK a busy device, or a FIFO nobody reads, would hold
    // start-up; once open, writes block again so that the device paces the
    // player.
    soundDevice = open(soundDevicePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (soundDevice != -1) {
        int flags = fcntl(soundDevice, F_GETFL);
        if (flags != -1) fcntl(soundDevice, F_SETFL, flags & ~O_NONBLOCK);
        // Failures are ignored: the device plays with what it accepted.
        int format = AFMT_S16_LE, stereo = 1, channels = 2, speed = soundRate;
        ioctl(soundDevice, SNDCTL_DSP_SYNC, 0);
        ioctl(soundDevice, SNDCTL_DSP_SETFMT, &format);
        ioctl(soundDevice, SNDCTL_DSP_STEREO, &stereo);
        ioctl(soundDevice, SNDCTL_DSP_CHANNELS, &channels);
        ioctl(soundDevice, SNDCTL_DSP_SPEED, &speed);
        soundOutput = &soundOss;
    } else if (!path) {
        // Today's desktops have no OSS device; ALSA's default reaches their
        // sound server. Its plugins do not survive fork, so the player opens it.
        soundOutput = &soundAlsa;
    } else {
        std::fprintf(stderr, "zimbokvarri: sound: cannot open the audio device %s (%s); the demo runs without sound\n",
                     path, std::strerror(errno));
        return 0;
    }
    return 1;
}
