// The soundtrack: an MP3 file, or the built-in music of synth.h, played
// beside the pictures into the audio device and never synchronised after
// it starts; and the same soundtrack decoded in this process, for
// recordings.
//
// The device is chosen once, by soundInit (soundoutput.h). Output is
// 16-bit little-endian stereo at 44100 frames a second, written with
// blocking writes.
//
// The player is a process started by the soundStart functions
// (soundplayer.cpp). It decodes or makes the music a block at a time ahead
// of the device, ends with its data, and never outlives the process that
// started it. It is reaped as it ends.
//
// An MP3 file is read as a stream, a block at a time: memory stays the same
// whatever its size, and a file that grows, shrinks or is replaced while it
// plays only changes what is heard.
#ifndef ZIMBO_SOUND_H
#define ZIMBO_SOUND_H

// Chooses the device. 1 when there is one, or when ALSA will be tried by
// the player; 0 when there is none: a device named by $AUDIODEV that cannot
// be opened, which is reported on stderr. ALSA reports its own failure
// there, from the player.
int soundInit();
// Stops the player and closes the device; what the device still holds is
// dropped.
void soundShutdown();
// Writes a whole block to the device, going on after signals. A device
// that refuses it says so on stderr, in one line, and gets nothing more
// until the next soundInit: false then. Through ALSA, only whole 4-byte
// frames.
bool soundWrite(const char* data, int length);

// Null when the file at `path` looks like an MP3 that can be played;
// otherwise why not, as words to follow its name ("is empty", "is a
// directory", "is not an MP3 file (...)"). Opens without waiting and reads
// at most its first few KiB past any ID3 tag.
const char* soundCheckMP3(const char* path);

// 1 when playback started (or there is no device); 0 for a file that
// soundCheckMP3 refuses.
int soundStartMP3(const char* path);
// The same, from `skip` stereo frames into the soundtrack: a late start.
int soundStartMP3At(const char* path, long long skip);
// The built-in soundtrack, as laid out by synthInit, from `skip` stereo
// frames on. 1 when playback started or there is no device.
int soundStartSynth(long long skip);
// Ends a playing player at once and waits for it to be gone.
void soundStop();
// 1 while the player started last has not ended.
int soundPlaying();

// Decodes an MP3 stream held in memory into the device, in the calling
// process, and returns when the data is used up. The soundtrack itself never
// does this; it serves to measure and exercise the decoder in one process.
void soundDecodeMemory(const unsigned char* data, unsigned long length);

// Decodes the soundtrack at `path` in this process, as playback does, and
// writes `count` stereo frames of it to `fd` (16-bit little-endian, as the
// device gets them), starting `skip` frames in; past its end the rest is
// silence. 1 when all were written; 0 when the file cannot be played (as
// soundStartMP3 would refuse it) or a write failed, with errno saying why
// (ETIMEDOUT: a descriptor that does not block took nothing for
// outputStallSeconds, see output.h). A count of 0 only checks the file. For
// recordings, where sound and pictures must line up exactly.
int soundDecodeFile(const char* path, int fd, long long skip, long long count);
// The same for the built-in soundtrack.
int soundSynthFile(int fd, long long skip, long long count);

#endif
