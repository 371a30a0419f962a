// The soundtrack: an MP3 file decoded beside the pictures into the audio
// device, never synchronised after it starts.
#ifndef ZIMBO_SOUND_H
#define ZIMBO_SOUND_H

// 1 when an audio device is open.
int soundInit();
// 1 when playback started (or there is no device); 0 for a file that cannot
// be played.
int soundStartMP3(const char* path);
void soundStopMP3();
void soundShutdown();
void soundWrite(const char* data, int length);

#endif
