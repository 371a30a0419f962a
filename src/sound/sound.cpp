// MP3 playback: the device, the file mapping and libmad's decoder process.
//
// Why a process and not a thread: the file is mapped, not read, and a file
// that shrinks under its mapping raises SIGBUS in whoever touches the lost
// pages. Only the decoder process touches them, so a soundtrack truncated
// while it plays ends the music, never the pictures. A decoder crash on a
// damaged stream stays in that process for the same reason.
//
// How the decoder ends: by itself at the end of its data; by soundStopMP3
// (SIGKILL, then libmad reaps it); at exit() of the visual process through
// the atexit hook, which does the same; and on any other death of the
// visual process (a signal, a crash) through the parent-death signal the
// decoder asks for as soon as it runs. Nothing is left to play on.
#include "sound.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// What the decoder has still to be given: the mapping, then nothing.
struct SoundSource {
    unsigned char const* start;  // first byte not yet handed over
    unsigned long length;        // bytes not yet handed over
};

static int soundDevice = -1;        // the OSS device (or $AUDIODEV's file); -1 when none
static bool soundUseAlsa;           // no OSS device: the decoder plays through ALSA's "default"
static snd_pcm_t* soundPcm;         // ALSA's PCM, open only in the process that writes to it
static char* soundBuffer;           // PCM staging buffer of soundBufferBytes, null without a device
static int soundBufferSize;         // nominal capacity of the staging buffer, 0 until it is allocated
static int soundFile = -1;          // the soundtrack file; -1 when none
static unsigned char* soundMap;     // read-only shared mapping of the whole soundtrack
static size_t soundMapLength;       // its length in bytes (the file size)
static int soundDecoderRunning;     // 1 from starting the decoder until it is finished
static struct mad_decoder soundDecoder;   // the decoder object
static SoundSource soundSourceData;       // the callback data handed to the decoder
static pid_t soundVisualPid;        // the process that started the decoder; the decoder knows itself by differing
static bool soundExitHookSet;       // soundAtExit is registered with atexit
static long long soundSkip;         // stereo frames of the stream left out at its start (a late start)
static long long soundStreamPosition;  // with a late start: stereo frames of the stream up to the frame being decoded
static long long soundFrameStart;   // with a late start: where the frame being decoded begins in the stream
static long long soundLimit = -1;   // stereo frames still to write; -1 for as many as the stream has
static int soundOutFile = -1;       // soundDecodeFile's target; -1 otherwise
static bool soundOutFailed;         // a write to soundOutFile failed

static const char soundDefaultDevice[] = "/dev/dsp";
static const int soundRate = 44100;
static const int soundFrameBytes = 4;       // one stereo frame of two 16-bit samples
static const int soundBufferSlack = 30;     // the buffer is written out before less than this is free
static const int soundBufferCapacity = 4096;  // nominal capacity of the staging buffer
static const int soundBufferBytes = 4160;     // what is allocated: a margin past that capacity
static const unsigned soundAlsaLatencyUs = 250000;  // ALSA's buffer: enough for a busy machine, short enough to stop soon
// Frames decoded (and dropped) before a late start, so that the bit
// reservoir and the filter banks hold what a decode from the beginning
// would: the reservoir reaches at most 511 bytes back, a few frames.
static const int soundWarmUpFrames = 10;

// ---- output ----

// ALSA reports to stderr by default; this module reports nothing.
static void soundAlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

static bool soundOpenAlsa() {
    snd_lib_error_set_handler(soundAlsaQuiet);
    if (snd_pcm_open(&soundPcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        soundPcm = nullptr;
        return false;
    }
    // Unlike the OSS calls, a PCM whose parameters were refused cannot be
    // written at all.
    if (snd_pcm_set_params(soundPcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, soundRate, 1,
                           soundAlsaLatencyUs) < 0) {
        snd_pcm_close(soundPcm);
        soundPcm = nullptr;
        return false;
    }
    return true;
}

// `drain` lets what is buffered play out first: the end of the music.
static void soundCloseAlsa(bool drain) {
    if (!soundPcm) return;
    if (drain) snd_pcm_drain(soundPcm);
    snd_pcm_close(soundPcm);
    soundPcm = nullptr;
}

static void soundWriteAlsa(const char* data, int length) {
    snd_pcm_uframes_t frames = (snd_pcm_uframes_t)(length / soundFrameBytes);
    while (frames > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(soundPcm, data, frames);
        if (written < 0) {
            // An underrun or a suspend is recovered and a signal retried;
            // anything else drops the rest of the block.
            if (snd_pcm_recover(soundPcm, (int)written, 1) < 0) return;
            continue;
        }
        data += written * soundFrameBytes;
        frames -= (snd_pcm_uframes_t)written;
    }
}

// Writes a whole block to `fd`; false when a write fails, which drops the
// rest of the block.
static bool soundWriteAll(int fd, const char* data, int length) {
    while (length > 0) {
        ssize_t written = write(fd, data, (size_t)length);
        if (written < 0) {
            // A signal that interrupts a blocking write is no reason to lose
            // music. Some OSS drivers keep the non-blocking mode the device
            // was opened with; for them, waiting here is the blocking write.
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd ready = {fd, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            return false;
        }
        data += written;
        length -= (int)written;
    }
    return true;
}

void soundWrite(const char* data, int length) {
    if (!data) return;
    if (soundPcm) {
        soundWriteAlsa(data, length);
        return;
    }
    if (soundDevice == -1) return;
    soundWriteAll(soundDevice, data, length);
}

// 28 fractional bits to 16-bit: round by half an output step, clip to
// -1.0 up to just below 1.0, shift. The clip is tested before the add so
// that no value, however wild, can overflow.
static int soundSample(mad_fixed_t sample) {
    const mad_fixed_t half = 1 << (MAD_F_FRACBITS - 16);  // 4096
    if (sample >= MAD_F_ONE - half) return 32767;
    if (sample < -MAD_F_ONE - half) return -32768;
    return (sample + half) >> (MAD_F_FRACBITS + 1 - 16);
}

// ---- decoder ----

// First thing in a forked decoder: it must not outlive the visual process,
// whatever way that one ends.
static bool soundBeginDecoderProcess() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the request above was in place.
    return getppid() == soundVisualPid;
}

// The whole stream goes to the decoder in one piece; false once it has.
static bool soundHandOver(SoundSource* source, struct mad_stream* stream) {
    if (source->length == 0) return false;
    mad_stream_buffer(stream, source->start, source->length);
    source->length = 0;
    return true;
}

enum mad_flow soundDecoderInput(void* data, struct mad_stream* stream) {
    SoundSource* source = (SoundSource*)data;
    if (source->length == 0) {
        soundCloseAlsa(true);
        return MAD_FLOW_STOP;
    }
    if (soundVisualPid && getpid() != soundVisualPid && !soundBeginDecoderProcess()) return MAD_FLOW_STOP;
    if (soundUseAlsa && !soundPcm && !soundOpenAlsa()) return MAD_FLOW_STOP;
    soundHandOver(source, stream);
    return MAD_FLOW_CONTINUE;
}

// A late start: frames well before it are passed over undecoded, which
// makes reaching any point of the soundtrack nearly instant. Positions are
// counted from the headers, so a frame that fails to decode moves nothing.
static enum mad_flow soundDecoderHeader(void*, struct mad_header const* header) {
    long long length = 32 * MAD_NSBSAMPLES(header);
    soundFrameStart = soundStreamPosition;
    soundStreamPosition += length;
    return soundStreamPosition + soundWarmUpFrames * length <= soundSkip ? MAD_FLOW_IGNORE : MAD_FLOW_CONTINUE;
}

// One decoded frame to 16-bit stereo, through the staging buffer, to
// `write`: the part before a late start is dropped, and no more than
// soundLimit frames are written. Returns whether decoding should go on.
static bool soundConvert(const struct mad_pcm* pcm, char* buffer, int capacity, void (*write)(const char*, int)) {
    unsigned first = 0;
    if (soundSkip > soundFrameStart)
        first = soundSkip - soundFrameStart < pcm->length ? (unsigned)(soundSkip - soundFrameStart) : pcm->length;
    unsigned end = pcm->length;
    if (soundLimit >= 0 && (long long)(end - first) > soundLimit) end = first + (unsigned)soundLimit;
    char* out = buffer;
    int count = 0;
    int space = capacity - soundBufferSlack;
    for (unsigned i = first; i < end; ++i) {
        int left = soundSample(pcm->samples[0][i]);
        int right = pcm->channels == 2 ? soundSample(pcm->samples[1][i]) : left;
        *out++ = (char)(left & 0xff);
        *out++ = (char)((left >> 8) & 0xff);
        *out++ = (char)(right & 0xff);
        *out++ = (char)((right >> 8) & 0xff);
        count += soundFrameBytes;
        space -= soundFrameBytes;
        if (space <= 0) {
            write(buffer, count);
            out = buffer;
            count = 0;
            space = capacity - soundBufferSlack;
        }
    }
    write(buffer, count);
    if (soundLimit >= 0) soundLimit -= end - first;
    return soundLimit != 0;
}

enum mad_flow soundDecoderOutput(void*, struct mad_header const*, struct mad_pcm* pcm) {
    if ((soundDevice == -1 && !soundPcm) || !soundBuffer) return MAD_FLOW_STOP;
    return soundConvert(pcm, soundBuffer, soundBufferSize, soundWrite) ? MAD_FLOW_CONTINUE : MAD_FLOW_STOP;
}

// ---- decoding to a file ----

static void soundFileWrite(const char* data, int length) {
    if (!soundOutFailed && !soundWriteAll(soundOutFile, data, length)) soundOutFailed = true;
}

// The whole file in one piece, as for playback, without the decoder
// process's concerns (its parent, ALSA).
static enum mad_flow soundFileInput(void* data, struct mad_stream* stream) {
    return soundHandOver((SoundSource*)data, stream) ? MAD_FLOW_CONTINUE : MAD_FLOW_STOP;
}

static enum mad_flow soundFileOutput(void*, struct mad_header const*, struct mad_pcm* pcm) {
    char buffer[soundBufferBytes];  // the staging buffer's sizes, as for playback
    bool more = soundConvert(pcm, buffer, soundBufferCapacity, soundFileWrite);
    return more && !soundOutFailed ? MAD_FLOW_CONTINUE : MAD_FLOW_STOP;
}

int soundDecodeFile(const char* path, int fd, long long skip, long long count) {
    // Read, not mapped: a file cut short meanwhile must not take this
    // process down with SIGBUS, as it would a decoder process.
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file == -1) return 0;
    struct stat info;
    std::vector<unsigned char> data;
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.resize((size_t)info.st_size);
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = read(file, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += (size_t)n;
        }
        data.resize(got);
    }
    close(file);
    if (data.empty()) return 0;
    soundOutFile = fd;
    soundOutFailed = false;
    soundSkip = skip;
    soundStreamPosition = soundFrameStart = 0;
    soundLimit = count;
    if (count > 0) {
        SoundSource source = {data.data(), (unsigned long)data.size()};
        struct mad_decoder decoder;
        mad_decoder_init(&decoder, &source, soundFileInput, skip > 0 ? soundDecoderHeader : 0, 0, soundFileOutput, 0,
                         0);
        mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
        mad_decoder_finish(&decoder);
    }
    // A soundtrack shorter than asked for ends in silence.
    static const char silence[4096] = {};
    while (soundLimit > 0 && !soundOutFailed) {
        long long frames = std::min(soundLimit, (long long)sizeof silence / soundFrameBytes);
        soundFileWrite(silence, (int)(frames * soundFrameBytes));
        soundLimit -= frames;
    }
    bool ok = !soundOutFailed;
    soundOutFile = -1;
    soundSkip = soundStreamPosition = soundFrameStart = 0;
    soundLimit = -1;
    return ok ? 1 : 0;
}

void soundDecodeMemory(const unsigned char* data, unsigned long length) {
    SoundSource source = {data, length};
    struct mad_decoder decoder;
    mad_decoder_init(&decoder, &source, soundDecoderInput, 0, 0, soundDecoderOutput, 0, 0);
    mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
}

int soundPlaying() {
    if (!soundDecoderRunning || soundDecoder.async.pid <= 0) return 0;
    siginfo_t info = {};
    // WNOWAIT: only look; mad_decoder_finish reaps it.
    if (waitid(P_PID, (id_t)soundDecoder.async.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return 0;
    return info.si_pid == 0;
}

// ---- start and stop ----

// exit() from anywhere (end of the chain, Escape, the window closed) takes
// the decoder with it and silences what the device still holds.
static void soundAtExit() { soundShutdown(); }

void soundStopMP3() {
    if (soundDecoderRunning) {
        // libmad's finish only waits: the decoder would play to the end of
        // the stream first. Only the process that started it may end it;
        // a copy of this state in any other process names someone else's child.
        if (soundDecoder.async.pid > 0 && getpid() == soundVisualPid) kill((pid_t)soundDecoder.async.pid, SIGKILL);
        mad_decoder_finish(&soundDecoder);
        soundDecoderRunning = 0;
    }
    if (soundMap) {
        munmap(soundMap, soundMapLength);
        soundMap = nullptr;
        soundMapLength = 0;
    }
    if (soundFile != -1) {
        close(soundFile);
        soundFile = -1;
    }
}

void soundShutdown() {
    soundStopMP3();
    if (soundDevice != -1) {
        ioctl(soundDevice, SNDCTL_DSP_RESET, 0);
        close(soundDevice);
        soundDevice = -1;
    }
    soundCloseAlsa(false);
    soundUseAlsa = false;
    if (soundBuffer) {
        delete[] soundBuffer;
        soundBuffer = nullptr;
        soundBufferSize = 0;
    }
}

int soundInit() {
    soundShutdown();
    const char* path = std::getenv("AUDIODEV");
    if (path && !*path) path = nullptr;
    // Without O_NONBLOCK a busy device, or a FIFO nobody reads, would hold
    // start-up; once open, writes block again so that the device paces the
    // decoder.
    soundDevice = open(path ? path : soundDefaultDevice, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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
    } else if (!path) {
        // Today's desktops have no OSS device; ALSA's default reaches their
        // sound server. Its plugins do not survive fork, so the decoder opens it.
        soundUseAlsa = true;
    } else {
        return 0;
    }
    soundBufferSize = soundBufferCapacity;
    soundBuffer = new char[soundBufferBytes];
    return 1;
}

int soundStartMP3(const char* path) { return soundStartMP3At(path, 0); }

int soundStartMP3At(const char* path, long long skip) {
    soundStopMP3();
    if (soundDevice == -1 && !soundUseAlsa) return 1;
    // A FIFO or a device named like the soundtrack would block a plain open
    // (or feed the decoder for ever): open without waiting, play files only.
    soundFile = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (soundFile == -1) return 0;
    struct stat info;
    if (fstat(soundFile, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        soundStopMP3();
        return 0;
    }
    void* map = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_SHARED, soundFile, 0);
    if (map == MAP_FAILED) {
        soundStopMP3();
        return 0;
    }
    soundMap = (unsigned char*)map;
    soundMapLength = (size_t)info.st_size;
    soundSourceData = {soundMap, soundMapLength};
    soundSkip = skip;
    soundStreamPosition = soundFrameStart = 0;
    mad_decoder_init(&soundDecoder, &soundSourceData, soundDecoderInput, skip > 0 ? soundDecoderHeader : 0, 0,
                     soundDecoderOutput, 0, 0);
    soundDecoderRunning = 1;
    soundVisualPid = getpid();
    if (!soundExitHookSet) soundExitHookSet = std::atexit(soundAtExit) == 0;
    mad_decoder_run(&soundDecoder, MAD_DECODER_MODE_ASYNC);
    // The decoder process has its own copy; this one decodes from the start.
    soundSkip = 0;
    return 1;
}
