// The MP3 source: libmad's frame-by-frame decoding, driven by the reader.
// The loop in soundMp3Decode takes the steps libmad's own synchronous
// decoder takes, with its default error handling, so that a file sounds
// the same however its samples are fetched.
#include "soundmp3.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sound.h"
#include "soundfeed.h"

static const int soundInputBytes = 65536;  // what is read of an MP3 file at a time
static const int soundFrameSamples = 1152;  // the most samples per channel a decoded frame has
// Frames decoded (and dropped) before a late start, so that the bit
// reservoir and the filter banks hold what a decode from the beginning
// would: the reservoir reaches at most 511 bytes back, a few frames.
static const int soundWarmUpFrames = 10;

// What the decoder has still to be given of data held in memory: the
// data, then nothing.
struct SoundSource {
    unsigned char const* start;
    unsigned long length;
};

struct SoundMp3 {
    int file = -1;                // the MP3 being read; -1 for data held in memory
    SoundSource memory = {};      // the data held in memory, until it is handed over
    bool ended = false;           // the file's end was read, and the guard handed over after it
    bool cutShort = false;        // it ended inside a frame
    bool over = false;            // decoding has ended: no more frames come
    bool needInput = true;        // the stream has used up what it was given
    int badLastFrame = 0;         // libmad's default error handling: the last frame failed its check
    long long skip = 0;           // stereo frames left out at the start (a late start)
    long long position = 0;       // stereo frames of the stream up to the end of the frame being decoded
    long long frameStart = 0;     // where the frame being decoded begins in the stream
    long long given = 0;          // stereo frames given out so far
    int pcmAt = 0, pcmEnd = 0;    // the stereo frames of `pcm` not given out yet
    short pcm[2 * soundFrameSamples];  // the frame decoded last, interleaved
    char name[256] = "";          // the file as the user named it, for notices
    struct mad_stream stream;
    struct mad_frame frame;
    struct mad_synth synth;
    unsigned char input[soundInputBytes + MAD_BUFFER_GUARD];  // what is read of the file, and the guard after its end
};

static SoundMp3* soundMp3Begin() {
    SoundMp3* mp3 = new SoundMp3;
    mad_stream_init(&mp3->stream);
    mad_frame_init(&mp3->frame);
    mad_synth_init(&mp3->synth);
    return mp3;
}

SoundMp3* soundMp3Open(const char* path, long long skip) {
    if (soundCheckMP3(path)) return nullptr;
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file == -1) return nullptr;
    SoundMp3* mp3 = soundMp3Begin();
    mp3->file = file;
    mp3->skip = skip;
    std::snprintf(mp3->name, sizeof mp3->name, "%s", path);
    return mp3;
}

SoundMp3* soundMp3OpenMemory(const unsigned char* data, unsigned long length) {
    SoundMp3* mp3 = soundMp3Begin();
    mp3->memory = {data, length};
    return mp3;
}

void soundMp3Close(SoundMp3* mp3) {
    if (!mp3) return;
    mad_synth_finish(&mp3->synth);
    mad_frame_finish(&mp3->frame);
    mad_stream_finish(&mp3->stream);
    if (mp3->file != -1) close(mp3->file);
    delete mp3;
}

// A file, a block at a time: what the decoder has not used yet is kept in
// front of the next block. At the end comes libmad's guard, so that the
// last frame decodes; what is left after it did not make a frame. Data in
// memory is handed over whole.
enum mad_flow soundDecoderInput(void* data, struct mad_stream* stream) {
    SoundMp3& d = *static_cast<SoundMp3*>(data);
    if (d.file == -1) {
        if (d.memory.length == 0) return MAD_FLOW_STOP;
        mad_stream_buffer(stream, d.memory.start, d.memory.length);
        d.memory.length = 0;
        return MAD_FLOW_CONTINUE;
    }
    size_t keep = stream->next_frame ? (size_t)(stream->bufend - stream->next_frame) : 0;
    if (d.ended) {
        const unsigned char* rest = stream->next_frame;
        if (rest && keep > MAD_BUFFER_GUARD && rest[0] == 0xff && (rest[1] & 0xe0) == 0xe0) d.cutShort = true;
        return MAD_FLOW_STOP;
    }
    if (keep >= (size_t)soundInputBytes) keep = 0;  // no frame is that long: it is not one
    if (keep) std::memmove(d.input, stream->next_frame, keep);
    ssize_t got;
    do got = read(d.file, d.input + keep, soundInputBytes - keep);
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
static enum mad_flow soundDecoderHeader(SoundMp3& d, struct mad_header const* header) {
    long long length = 32 * MAD_NSBSAMPLES(header);
    d.frameStart = d.position;
    d.position += length;
    return d.position + soundWarmUpFrames * length <= d.skip ? MAD_FLOW_IGNORE : MAD_FLOW_CONTINUE;
}

// 28 fractional bits to 16-bit: round by half an output step, clip to
// -1.0 up to just below 1.0, shift. The clip is tested before the add so
// that no value, however wild, can overflow.
static short soundSample(mad_fixed_t sample) {
    const mad_fixed_t half = 1 << (MAD_F_FRACBITS - 16);  // 4096
    if (sample >= MAD_F_ONE - half) return 32767;
    if (sample < -MAD_F_ONE - half) return -32768;
    return (short)((sample + half) >> (MAD_F_FRACBITS + 1 - 16));
}

enum mad_flow soundDecoderOutput(void* data, struct mad_header const*, struct mad_pcm* pcm) {
    SoundMp3& d = *static_cast<SoundMp3*>(data);
    unsigned length = std::min<unsigned>(pcm->length, soundFrameSamples);
    unsigned first = 0;
    if (d.skip > d.frameStart) first = (unsigned)std::min<long long>(d.skip - d.frameStart, length);
    short* out = d.pcm;
    for (unsigned i = first; i < length; ++i) {
        short left = soundSample(pcm->samples[0][i]);
        *out++ = left;
        *out++ = pcm->channels == 2 ? soundSample(pcm->samples[1][i]) : left;
    }
    d.pcmAt = 0;
    d.pcmEnd = (int)(length - first);
    return MAD_FLOW_CONTINUE;
}

// libmad's default handling of a frame that failed to decode: one that
// failed its check is played as it came out, or muted when the one before
// failed too (MAD_FLOW_IGNORE); any other is passed over.
static enum mad_flow soundDecoderError(SoundMp3& d) {
    if (d.stream.error != MAD_ERROR_BADCRC) return MAD_FLOW_CONTINUE;
    if (d.badLastFrame) mad_frame_mute(&d.frame);
    else d.badLastFrame = 1;
    return MAD_FLOW_IGNORE;
}

// The stream is over: a stream that stopped inside a frame is said so,
// once, where it happened.
static void soundMp3End(SoundMp3& d) {
    d.over = true;
    if (!d.cutShort) return;
    long long seconds = d.given / soundRate;
    std::fprintf(stderr,
                 "zimbokvarri: %s: the MP3 stream breaks off in the middle of a frame after %lld:%02lld "
                 "(cut short?); the rest is silent\n",
                 d.name, seconds / 60, seconds % 60);
}

// An error the stream cannot go on from: it wants its next block, or it
// is over.
static void soundMp3Stuck(SoundMp3& d) {
    if (d.stream.error == MAD_ERROR_BUFLEN) d.needInput = true;
    else soundMp3End(d);
}

// Decodes frames until one gives samples to `pcm`; false once the stream
// is over.
static bool soundMp3Decode(SoundMp3& d) {
    while (!d.over) {
        if (d.needInput) {
            enum mad_flow flow = soundDecoderInput(&d, &d.stream);
            if (flow == MAD_FLOW_IGNORE) continue;
            if (flow != MAD_FLOW_CONTINUE) {
                soundMp3End(d);
                break;
            }
            d.needInput = false;
        }
        if (mad_header_decode(&d.frame.header, &d.stream) == -1) {
            if (!MAD_RECOVERABLE(d.stream.error)) soundMp3Stuck(d);
            else soundDecoderError(d);
            continue;
        }
        if (soundDecoderHeader(d, &d.frame.header) == MAD_FLOW_IGNORE) continue;
        if (mad_frame_decode(&d.frame, &d.stream) == -1) {
            if (!MAD_RECOVERABLE(d.stream.error)) {
                soundMp3Stuck(d);
                continue;
            }
            if (soundDecoderError(d) != MAD_FLOW_IGNORE) continue;
        } else {
            d.badLastFrame = 0;
        }
        mad_synth_frame(&d.synth, &d.frame);
        soundDecoderOutput(&d, &d.frame.header, &d.synth.pcm);
        if (d.pcmEnd > 0) return true;
    }
    return false;
}

int soundMp3Read(SoundMp3* mp3, short* out, int count) {
    SoundMp3& d = *mp3;
    int done = 0;
    while (done < count) {
        if (d.pcmAt == d.pcmEnd && !soundMp3Decode(d)) break;
        int n = std::min(count - done, d.pcmEnd - d.pcmAt);
        std::memcpy(out + 2 * done, d.pcm + 2 * d.pcmAt, (size_t)n * 2 * sizeof(short));
        d.pcmAt += n;
        d.given += n;
        done += n;
    }
    return done;
}

// ---- as a source ----

static int soundMp3FeedRead(SoundFeed* feed, short* out, int count) {
    return feed->mp3 ? soundMp3Read(feed->mp3, out, count) : 0;  // null: a file that could not be opened
}

static void soundMp3FeedClose(SoundFeed* feed) {
    soundMp3Close(feed->mp3);
    feed->mp3 = nullptr;
}

SoundFeed soundFeedMp3(SoundMp3* mp3) { return {soundMp3FeedRead, soundMp3FeedClose, mp3, -1}; }
