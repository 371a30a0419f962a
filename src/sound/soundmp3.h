// The MP3 source: a file (or bytes in memory) decoded by libmad a frame
// at a time as its samples are asked for, from any position on. Whoever
// opens a decode owns it; nothing of it is shared with another.
#ifndef ZIMBO_SOUNDMP3_H
#define ZIMBO_SOUNDMP3_H

#include <mad.h>

struct SoundMp3;

// The file at `path`, from `skip` stereo frames on; null when
// soundCheckMP3 refuses it or it cannot be opened. The file is read a block
// at a time, so a file that grows, shrinks or is replaced while it plays
// only changes what is heard.
SoundMp3* soundMp3Open(const char* path, long long skip);
// `length` bytes held in memory, handed to libmad whole and as they are.
SoundMp3* soundMp3OpenMemory(const unsigned char* data, unsigned long length);
// The next `count` stereo frames at most, 16-bit and interleaved, into
// `out`; fewer only at the end of the stream, 0 after it. A stream that
// breaks off inside a frame is said so on stderr, once, when its end is
// reached.
int soundMp3Read(SoundMp3* mp3, short* out, int count);
void soundMp3Close(SoundMp3* mp3);

// The decode's libmad steps, with libmad's callback signatures; `data` is
// the SoundMp3. The input hands the stream its next block (a file's end
// comes with libmad's guard, so that the last frame decodes); the output
// takes a decoded frame as 16-bit stereo (mono on both sides) for
// soundMp3Read to give out, less what lies before a late start.
enum mad_flow soundDecoderInput(void* data, struct mad_stream* stream);
enum mad_flow soundDecoderOutput(void* data, struct mad_header const* header, struct mad_pcm* pcm);

#endif
