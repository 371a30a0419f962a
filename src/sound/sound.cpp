// The soundtrack's output backends, the player process, and libmad's
// decoding of an MP3 stream, for playback and for recordings.
//
// Why a process and not a thread: the player writes with blocking writes
// and may be stopped at any moment, in the middle of libmad or of ALSA's
// plugins, which a kill does cleanly and a thread cannot; a decoder crash on
// a damaged stream stays in that process too.
//
// How the player ends: by itself at the end of its data; by soundStop
// (SIGKILL, then it is reaped); at exit() of the visual process through the
// atexit hook, which does the same; and on any other death of the visual
// process (a signal, a crash) through the parent-death signal the player
// asks for as soon as it runs. Its end is reaped by a SIGCHLD handler, so
// it is not left as a zombie while the demo goes on.
#include "sound.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "synth.h"

static const char soundDefaultDevice[] = "/dev/dsp";
static const int soundRate = 44100;
static const int soundFrameBytes = 4;       // one stereo frame of two 16-bit samples
static const int soundBufferSlack = 30;     // the buffer is written out before less than this is free
static const int soundBufferCapacity = 4096;  // nominal capacity of the staging buffer
static const int soundBufferBytes = 4160;     // what is allocated: a margin past that capacity
static const unsigned soundAlsaLatencyUs = 250000;  // ALSA's buffer: enough for a busy machine, short enough to stop soon
static const int soundInputBytes = 65536;   // what is read of an MP3 file at a time
static const int soundProbeBytes = 65536;   // how far soundCheckMP3 looks for frames
static const int soundProbeFrames = 3;      // frames in a row that make a file an MP3
static const int soundSynthBlock = 2048;    // stereo frames of built-in music made at a time
// Frames decoded (and dropped) before a late start, so that the bit
// reservoir and the filter banks hold what a decode from the beginning
// would: the reservoir reaches at most 511 bytes back, a few frames.
static const int soundWarmUpFrames = 10;

// ---- output backends ----

// An output: opened in the player before its first write, written with
// whole blocks, closed when the music ends (`drain` lets what is buffered
// play out first).
struct SoundBackend {
    const char* name;
    bool (*open)();
    void (*write)(const char* data, int length);
    void (*close)(bool drain);
};

static int soundDevice = -1;   // the OSS device (or $AUDIODEV's file), opened by soundInit; -1 when none
static snd_pcm_t* soundPcm;    // ALSA's PCM, open only in the process that writes to it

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

static bool soundOssOpen() { return soundDevice != -1; }
static void soundOssWrite(const char* data, int length) {
    if (soundDevice != -1) soundWriteAll(soundDevice, data, length);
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

static void soundAlsaWrite(const char* data, int length) {
    if (!soundPcm) return;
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

static void soundAlsaClose(bool drain) {
    if (!soundPcm) return;
    if (drain) snd_pcm_drain(soundPcm);
    snd_pcm_close(soundPcm);
    soundPcm = nullptr;
}

static bool soundNoneOpen() { return false; }
static void soundNoneWrite(const char*, int) {}
static void soundNoneClose(bool) {}

static const SoundBackend soundBackends[] = {
    {"OSS", soundOssOpen, soundOssWrite, soundOssClose},
    {"ALSA", soundAlsaOpen, soundAlsaWrite, soundAlsaClose},
    {"none", soundNoneOpen, soundNoneWrite, soundNoneClose},
};
static const SoundBackend* const soundOss = &soundBackends[0];
static const SoundBackend* const soundAlsa = &soundBackends[1];
static const SoundBackend* const soundNone = &soundBackends[2];

static const SoundBackend* soundOutput = soundNone;  // chosen by soundInit
static char* soundBuffer;      // PCM staging buffer of soundBufferBytes, null without an output
static int soundBufferSize;    // nominal capacity of the staging buffer, 0 until it is allocated

void soundWrite(const char* data, int length) {
    if (data) soundOutput->write(data, length);
}

// ---- decoding ----

// Everything one decode of an MP3 stream needs, for playback (in the
// player) and for a recording (in this process).
struct SoundDecoding {
    int file = -1;                // the MP3 being read; -1 when none
    bool ended = false;           // its end was read, and the guard handed over after it
    bool cutShort = false;        // it ended inside a frame
    long long skip = 0;           // stereo frames left out at the start (a late start)
    long long position = 0;       // with a late start: stereo frames of the stream up to the frame being decoded
    long long frameStart = 0;     // with a late start: where the frame being decoded begins in the stream
    long long limit = -1;         // stereo frames still to write; -1 for as many as the stream has
    long long written = 0;        // stereo frames written so far
    void (*write)(const char*, int) = soundWrite;  // where the PCM goes
    int outFile = -1;             // soundDecodeFile's target; -1 otherwise
    bool outFailed = false;       // a write to outFile failed
    char name[256] = "";          // the file as the user named it, for notices
    unsigned char input[soundInputBytes + MAD_BUFFER_GUARD];  // what is read of the file, and the guard after its end
};
static SoundDecoding soundDecoding;  // the decode being prepared or run

static void soundDecodingBegin(const char* path, int file, long long skip, long long limit,
                               void (*write)(const char*, int)) {
    soundDecoding.file = file;
    soundDecoding.ended = soundDecoding.cutShort = false;
    soundDecoding.skip = skip;
    soundDecoding.position = soundDecoding.frameStart = 0;
    soundDecoding.limit = limit;
    soundDecoding.written = 0;
    soundDecoding.write = write;
    std::snprintf(soundDecoding.name, sizeof soundDecoding.name, "%s", path);
}

static void soundDecodingEnd() {
    if (soundDecoding.file != -1) close(soundDecoding.file);
    soundDecoding.file = -1;
    soundDecoding.skip = 0;
    soundDecoding.limit = -1;
    soundDecoding.write = soundWrite;
    soundDecoding.outFile = -1;
}

// A stream that stopped inside a frame is said so, once, where it happened.
static void soundTellCutShort() {
    if (!soundDecoding.cutShort) return;
    long long seconds = soundDecoding.written / soundRate;
    std::fprintf(stderr,
                 "zimbokvarri: %s: the MP3 stream breaks off in the middle of a frame after %lld:%02lld "
                 "(cut short?); the rest is silent\n",
                 soundDecoding.name, seconds / 60, seconds % 60);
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

// The file, a block at a time: what the decoder has not used yet is kept
// in front of the next block. At the end comes libmad's guard, so that the
// last frame decodes; what is left after it did not make a frame.
enum mad_flow soundDecoderInput(void*, struct mad_stream* stream) {
    SoundDecoding& d = soundDecoding;
    size_t keep = stream->next_frame ? (size_t)(stream->bufend - stream->next_frame) : 0;
    if (d.ended) {
        const unsigned char* rest = stream->next_frame;
        if (rest && keep > MAD_BUFFER_GUARD && rest[0] == 0xff && (rest[1] & 0xe0) == 0xe0) d.cutShort = true;
        return MAD_FLOW_STOP;
    }
    if (keep >= (size_t)soundInputBytes) keep = 0;  // no frame is that long: it is not one
    if (keep) std::memmove(d.input, stream->next_frame, keep);
    ssize_t got;
    do got = d.file == -1 ? 0 : read(d.file, d.input + keep, soundInputBytes - keep);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The end, or a file that can no longer be read: the same to the music.
        d.ended = true;
        if (keep == 0) return MAD_FLOW_STOP;
        std::memset(d.input + keep, 0, MAD_BUFFER_GUARD);
        keep += MAD_BUFFER_GUARD;
    } else {
        keep += (size_t)got;
    }
    mad_stream_buffer(stream, d.input, keep);
    return MAD_FLOW_CONTINUE;
}

// A late start: frames well before it are passed over undecoded, which
// makes reaching any point of the soundtrack nearly instant. Positions are
// counted from the headers, so a frame that fails to decode moves nothing.
static enum mad_flow soundDecoderHeader(void*, struct mad_header const* header) {
    SoundDecoding& d = soundDecoding;
    long long length = 32 * MAD_NSBSAMPLES(header);
    d.frameStart = d.position;
    d.position += length;
    return d.position + soundWarmUpFrames * length <= d.skip ? MAD_FLOW_IGNORE : MAD_FLOW_CONTINUE;
}

// One decoded frame to 16-bit stereo, through the staging buffer, to the
// decode's writer: the part before a late start is dropped, and no more
// than the limit is written. Returns whether decoding should go on.
static bool soundConvert(const struct mad_pcm* pcm, char* buffer, int capacity) {
    SoundDecoding& d = soundDecoding;
    unsigned first = 0;
    if (d.skip > d.frameStart)
        first = d.skip - d.frameStart < pcm->length ? (unsigned)(d.skip - d.frameStart) : pcm->length;
    unsigned end = pcm->length;
    if (d.limit >= 0 && (long long)(end - first) > d.limit) end = first + (unsigned)d.limit;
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
            d.write(buffer, count);
            out = buffer;
            count = 0;
            space = capacity - soundBufferSlack;
        }
    }
    d.write(buffer, count);
    d.written += end - first;
    if (d.limit >= 0) d.limit -= end - first;
    return d.limit != 0;
}

enum mad_flow soundDecoderOutput(void*, struct mad_header const*, struct mad_pcm* pcm) {
    if (soundOutput == soundNone || !soundBuffer) return MAD_FLOW_STOP;
    return soundConvert(pcm, soundBuffer, soundBufferSize) ? MAD_FLOW_CONTINUE : MAD_FLOW_STOP;
}

// Runs libmad over soundDecoding's file in this process.
static void soundRunDecoder(enum mad_flow (*output)(void*, struct mad_header const*, struct mad_pcm*)) {
    struct mad_decoder decoder;
    mad_decoder_init(&decoder, &soundDecoding, soundDecoderInput, soundDecoding.skip > 0 ? soundDecoderHeader : 0, 0,
                     output, 0, 0);
    mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
}

// ---- checking a file ----

// What a file that is not MP3 is, by its first bytes, for a clearer notice.
static const char* soundKnownFormat(const unsigned char* data, size_t length) {
    if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return "a WAV file";
    if (length >= 4 && std::memcmp(data, "fLaC", 4) == 0) return "a FLAC file";
    if (length >= 4 && std::memcmp(data, "OggS", 4) == 0) return "an Ogg file";
    return nullptr;
}

const char* soundCheckMP3(const char* path) {
    static char why[160];
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (file == -1 || fstat(file, &info) != 0) {
        int error = errno;
        if (file != -1) close(file);
        struct stat link;
        if (error == ENOENT && lstat(path, &link) == 0) return "is a link to a file that does not exist";
        std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(error));
        return why;
    }
    // A FIFO or a device named like the soundtrack would feed the decoder
    // for ever, or block it: files only.
    const char* kind = S_ISDIR(info.st_mode)                            ? "is a directory, not an MP3 file"
                       : S_ISFIFO(info.st_mode)                         ? "is a FIFO, not an MP3 file"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "is a device, not an MP3 file"
                       : !S_ISREG(info.st_mode)                         ? "is not a regular file"
                       : info.st_size == 0                              ? "is empty"
                                                                        : nullptr;
    if (kind) {
        close(file);
        return kind;
    }
    // Its first frames, past an ID3v2 tag (a header of 10 bytes whose size
    // is given in 7-bit bytes; a footer of 10 more when flagged).
    static unsigned char probe[soundProbeBytes + MAD_BUFFER_GUARD];
    ssize_t got = pread(file, probe, soundProbeBytes, 0);
    off_t start = 0;
    if (got >= 10 && std::memcmp(probe, "ID3", 3) == 0) {
        start = 10 + ((off_t)(probe[6] & 0x7f) << 21 | (probe[7] & 0x7f) << 14 | (probe[8] & 0x7f) << 7 | (probe[9] & 0x7f));
        if (probe[5] & 0x10) start += 10;
        got = pread(file, probe, soundProbeBytes, start);
    }
    int error = errno;
    close(file);
    if (got < 0) {
        std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(error));
        return why;
    }
    // A file that says what else it is is no MP3, whatever its samples
    // happen to look like: noise or dither can pass for a few frames.
    if (const char* format = soundKnownFormat(probe, (size_t)got)) {
        std::snprintf(why, sizeof why, "is %s, not an MP3 file", format);
        return why;
    }
    bool whole = start + got >= info.st_size;
    std::memset(probe + got, 0, MAD_BUFFER_GUARD);
    struct mad_stream stream;
    struct mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, probe, (unsigned long)got + (whole ? MAD_BUFFER_GUARD : 0));
    int run = 0;  // frames in a row, each where the one before it ends
    const unsigned char* expected = nullptr;
    while (run < soundProbeFrames) {
        if (mad_header_decode(&header, &stream) == -1) {
            if (!MAD_RECOVERABLE(stream.error)) break;
            run = 0;
            continue;
        }
        if (stream.this_frame != expected) run = 0;
        ++run;
        expected = stream.next_frame;
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    // A file shorter than the look ahead may hold fewer frames than asked.
    if (run >= soundProbeFrames || (whole && run > 0)) return nullptr;
    std::snprintf(why, sizeof why, "is not an MP3 file (no MPEG audio frames in its first %d KiB)",
                  (int)std::min<long long>(got, soundProbeBytes) / 1024 + (got % 1024 ? 1 : 0));
    return why;
}

// ---- the player process ----

static volatile sig_atomic_t soundPlayer;  // the player's process id; 0 when none is to be reaped
static pid_t soundVisualPid;        // the process that started the player; the player knows itself by differing
static bool soundHooksSet;          // soundAtExit and soundChildEnded are installed
static struct sigaction soundPreviousChild;  // the SIGCHLD action before ours, called on from ours
static long long soundSynthFrom;    // where the player starts the built-in soundtrack

// Reaps the player the moment it ends: no zombie stays while the demo runs.
static void soundChildEnded(int signal, siginfo_t* info, void* context) {
    int saved = errno;
    pid_t pid = (pid_t)soundPlayer;
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) soundPlayer = 0;
    errno = saved;
    if (soundPreviousChild.sa_flags & SA_SIGINFO) {
        if (soundPreviousChild.sa_sigaction) soundPreviousChild.sa_sigaction(signal, info, context);
    } else if (soundPreviousChild.sa_handler != SIG_DFL && soundPreviousChild.sa_handler != SIG_IGN) {
        soundPreviousChild.sa_handler(signal);
    }
}

// exit() from anywhere (end of the chain, Escape, the window closed) takes
// the player with it and silences what the device still holds.
static void soundAtExit() { soundShutdown(); }

static void soundPlayMP3() {
    soundRunDecoder(soundDecoderOutput);
    soundTellCutShort();
}

static void soundPlaySynth() {
    static short samples[2 * soundSynthBlock];
    static char bytes[soundFrameBytes * soundSynthBlock];
    long long end = synthLength();
    for (long long at = soundSynthFrom; at < end; at += soundSynthBlock) {
        int count = (int)std::min<long long>(soundSynthBlock, end - at);
        synthRender(at, samples, count);
        for (int i = 0; i < 2 * count; ++i) {
            bytes[2 * i] = (char)(samples[i] & 0xff);
            bytes[2 * i + 1] = (char)((samples[i] >> 8) & 0xff);
        }
        soundOutput->write(bytes, count * soundFrameBytes);
    }
}

// Forks the player, which opens the output and runs `play`.
static bool soundStartPlayer(void (*play)()) {
    if (!soundHooksSet) {
        struct sigaction action = {};
        action.sa_sigaction = soundChildEnded;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        sigaction(SIGCHLD, &action, &soundPreviousChild);
        std::atexit(soundAtExit);
        soundHooksSet = true;
    }
    soundVisualPid = getpid();
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &previous);
    pid_t pid = fork();
    if (pid == 0) {
        // It must not outlive the visual process, whatever way that one
        // ends; and the parent may have died before the request was in place.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != soundVisualPid) _exit(0);
        // The visual process's handlers are not the player's business.
        for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (!soundOutput->open()) _exit(1);
        play();
        soundOutput->close(true);
        _exit(0);
    }
    if (pid > 0) soundPlayer = pid;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return pid > 0;
}

int soundPlaying() {
    pid_t pid = (pid_t)soundPlayer;
    if (pid <= 0) return 0;
    siginfo_t info = {};
    // WNOWAIT: only look; the handler reaps it.
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return 0;
    return info.si_pid == 0;
}

void soundStop() {
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &previous);
    pid_t pid = (pid_t)soundPlayer;
    // Only the process that started the player may end it; a copy of this
    // state in any other process names someone else's child.
    if (pid > 0 && getpid() == soundVisualPid) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    soundPlayer = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    soundDecodingEnd();
}

void soundShutdown() {
    soundStop();
    if (soundDevice != -1) {
        ioctl(soundDevice, SNDCTL_DSP_RESET, 0);
        close(soundDevice);
        soundDevice = -1;
    }
    soundAlsaClose(false);
    soundOutput = soundNone;
    delete[] soundBuffer;
    soundBuffer = nullptr;
    soundBufferSize = 0;
}

int soundInit() {
    soundShutdown();
    const char* path = std::getenv("AUDIODEV");
    if (path && !*path) path = nullptr;
    // Without O_NONBLOCK a busy device, or a FIFO nobody reads, would hold
    // start-up; once open, writes block again so that the device paces the
    // player.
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
        soundOutput = soundOss;
    } else if (!path) {
        // Today's desktops have no OSS device; ALSA's default reaches their
        // sound server. Its plugins do not survive fork, so the player opens it.
        soundOutput = soundAlsa;
    } else {
        std::fprintf(stderr, "zimbokvarri: sound: cannot open the audio device %s (%s); the demo runs without sound\n",
                     path, std::strerror(errno));
        return 0;
    }
    soundBufferSize = soundBufferCapacity;
    soundBuffer = new char[soundBufferBytes];
    return 1;
}

int soundStartMP3(const char* path) { return soundStartMP3At(path, 0); }

int soundStartMP3At(const char* path, long long skip) {
    soundStop();
    if (soundOutput == soundNone) return 1;
    if (soundCheckMP3(path)) return 0;
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file == -1) return 0;
    soundDecodingBegin(path, file, skip, -1, soundWrite);
    soundStartPlayer(soundPlayMP3);
    // The player reads its own copy of the descriptor.
    soundDecodingEnd();
    return 1;
}

int soundStartSynth(long long skip) {
    soundStop();
    if (soundOutput == soundNone) return 1;
    soundSynthFrom = skip;
    soundStartPlayer(soundPlaySynth);
    return 1;
}

// ---- decoding to a file ----

static void soundFileWrite(const char* data, int length) {
    if (!soundDecoding.outFailed && !soundWriteAll(soundDecoding.outFile, data, length))
        soundDecoding.outFailed = true;
}

static enum mad_flow soundFileOutput(void*, struct mad_header const*, struct mad_pcm* pcm) {
    char buffer[soundBufferBytes];  // the staging buffer's sizes, as for playback
    bool more = soundConvert(pcm, buffer, soundBufferCapacity);
    return more && !soundDecoding.outFailed ? MAD_FLOW_CONTINUE : MAD_FLOW_STOP;
}

// `count` frames of silence to `fd`; false when a write failed.
static bool soundWriteSilence(int fd, long long count) {
    static const char silence[4096] = {};
    while (count > 0) {
        long long frames = std::min(count, (long long)sizeof silence / soundFrameBytes);
        if (!soundWriteAll(fd, silence, (int)(frames * soundFrameBytes))) return false;
        count -= frames;
    }
    return true;
}

int soundDecodeFile(const char* path, int fd, long long skip, long long count) {
    if (soundCheckMP3(path)) return 0;
    if (count <= 0) return 1;
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file == -1) return 0;
    soundDecodingBegin(path, file, skip, count, soundFileWrite);
    soundDecoding.outFile = fd;
    soundDecoding.outFailed = false;
    soundRunDecoder(soundFileOutput);
    soundTellCutShort();
    // A soundtrack shorter than asked for ends in silence.
    bool ok = !soundDecoding.outFailed && soundWriteSilence(fd, soundDecoding.limit);
    soundDecodingEnd();
    return ok ? 1 : 0;
}

int soundSynthFile(int fd, long long skip, long long count) {
    static short samples[2 * soundSynthBlock];
    static char bytes[soundFrameBytes * soundSynthBlock];
    for (long long done = 0; done < count;) {
        int n = (int)std::min<long long>(soundSynthBlock, count - done);
        synthRender(skip + done, samples, n);
        for (int i = 0; i < 2 * n; ++i) {
            bytes[2 * i] = (char)(samples[i] & 0xff);
            bytes[2 * i + 1] = (char)((samples[i] >> 8) & 0xff);
        }
        if (!soundWriteAll(fd, bytes, n * soundFrameBytes)) return 0;
        done += n;
    }
    return 1;
}

// ---- decoding from memory ----

// What the decoder has still to be given: the data, then nothing.
struct SoundSource {
    unsigned char const* start;
    unsigned long length;
};

static enum mad_flow soundMemoryInput(void* data, struct mad_stream* stream) {
    SoundSource* source = (SoundSource*)data;
    if (source->length == 0) return MAD_FLOW_STOP;
    mad_stream_buffer(stream, source->start, source->length);
    source->length = 0;
    return MAD_FLOW_CONTINUE;
}

void soundDecodeMemory(const unsigned char* data, unsigned long length) {
    SoundSource source = {data, length};
    struct mad_decoder decoder;
    mad_decoder_init(&decoder, &source, soundMemoryInput, 0, 0, soundDecoderOutput, 0, 0);
    mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
}
