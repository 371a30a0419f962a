// Sources and outputs of the soundtrack, and the one place where the one
// becomes bytes for the other.
//
// A source gives 16-bit stereo PCM at soundRate frames a second, on
// demand, from the position it was opened at: the built-in synth
// (synth.h), or an MP3 decode (soundmp3.h). An output takes that PCM as
// 16-bit little-endian bytes, a block at a time: the audio device
// (soundoutput.h), a file, the recording's pipe. Neither knows the other's
// kind.
#ifndef ZIMBO_SOUNDFEED_H
#define ZIMBO_SOUNDFEED_H

struct SoundMp3;

const int soundRate = 44100;     // stereo frames a second, of every source and output
const int soundFrameBytes = 4;   // one stereo frame of two 16-bit samples

// A source being read: its kind's own reading and closing, and where it is.
struct SoundFeed {
    int (*read)(SoundFeed* feed, short* out, int count);  // as soundFeedRead
    void (*close)(SoundFeed* feed);                       // lets go of what it holds
    SoundMp3* mp3;        // the MP3 decode it reads, owned (soundmp3.h); null otherwise
    long long position;   // the built-in synth's next stereo frame
};

SoundFeed soundFeedSynth(long long position);
// Takes over the decode; a null one is a source that has ended. Made by
// the decoder's own file (soundmp3.cpp).
SoundFeed soundFeedMp3(SoundMp3* mp3);
// The next `count` stereo frames at most into `out`, interleaved left and
// right; fewer only at the source's end, 0 after it.
int soundFeedRead(SoundFeed* feed, short* out, int count);
void soundFeedClose(SoundFeed* feed);

// An output: `write` takes each block, in order, with `to`, and says false
// once it takes no more.
struct SoundOutput {
    bool (*write)(void* to, const char* data, int length);
    void* to;
};

// Writes `count` stereo frames of the feed to the output, or, with a count
// below 0, all up to the feed's end; past its end, silence makes up the
// count. The samples go out through the staging buffer, a block of 1017
// stereo frames at a time. False as soon as the output takes no more.
bool soundPump(SoundFeed* feed, long long count, SoundOutput output);

#endif
