// The soundtrack: an MP3 file decoded beside the pictures into the audio
// device, never synchronised after it starts.
//
// The device is /dev/dsp, or the path in $AUDIODEV. When /dev/dsp cannot be
// opened and $AUDIODEV is unset, ALSA's "default" PCM plays instead; it is
// opened by the decoder process, the one that writes to it. Output is 16-bit
// little-endian stereo at 44100 frames a second, written with blocking writes.
//
// The decoder is a process forked by soundStartMP3 (libmad's asynchronous
// mode). It ends with its data, and it never outlives the process that
// started it: exit() stops it, and so does any death of that process.
#ifndef ZIMBO_SOUND_H
#define ZIMBO_SOUND_H

#include <mad.h>

// Opens the device. 1 when one is open, or when ALSA will be tried by the
// decoder; 0 when there is none.
int soundInit();
// 1 when playback started (or there is no device); 0 for a file that cannot
// be played: missing, unreadable, empty, not a regular file, not mappable.
int soundStartMP3(const char* path);
// The same, from `skip` stereo frames into the soundtrack: a late start.
int soundStartMP3At(const char* path, long long skip);
// Ends a playing decoder at once and waits for it to be gone; unmaps the file.
void soundStopMP3();
void soundShutdown();
// Writes whole blocks, retrying after signals; a failed write drops the rest
// of the block. Through ALSA, only whole 4-byte frames are written.
void soundWrite(const char* data, int length);

// 1 while the decoder process started by soundStartMP3 has not ended.
int soundPlaying();

// libmad's callbacks: the whole stream is handed over in one piece, and each
// decoded frame goes to the device as 16-bit stereo (mono on both sides).
enum mad_flow soundDecoderInput(void* data, struct mad_stream* stream);
enum mad_flow soundDecoderOutput(void* data, struct mad_header const* header, struct mad_pcm* pcm);

// Decodes an MP3 stream held in memory into the open device, in the calling
// process, and returns when the data is used up. The soundtrack itself never
// does this; it serves to measure and exercise the decoder in one process.
void soundDecodeMemory(const unsigned char* data, unsigned long length);

// Decodes the soundtrack at `path` in this process, with the same
// conversion as playback, and writes `count` stereo frames of it to `fd`
// (16-bit little-endian, as the device gets them), starting `skip` frames
// in; past its end the rest is silence. 1 when all were written; 0 when
// the file cannot be played (as soundStartMP3 would refuse it) or a write
// failed. A count of 0 only checks the file. For recordings, where sound
// and pictures must line up exactly.
int soundDecodeFile(const char* path, int fd, long long skip, long long count);

#endif
