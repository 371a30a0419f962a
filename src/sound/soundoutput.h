// The audio device as an output, chosen once by soundInit (sound.h) from a
// table: the OSS device /dev/dsp or the path in $AUDIODEV; else, when
// $AUDIODEV is unset, ALSA's "default" PCM; else none. It is opened in the
// process that writes to it (the player), written with whole blocks
// (soundWrite), and closed when the music ends.
#ifndef ZIMBO_SOUNDOUTPUT_H
#define ZIMBO_SOUNDOUTPUT_H

// 1 when soundInit chose a device.
bool soundOutputChosen();
// Opens the device for writing from this process; false, said on stderr,
// when it cannot be.
bool soundOutputOpen();
// Closes what soundOutputOpen opened; `drain` lets what the device holds
// play out first.
void soundOutputClose(bool drain);
// soundWrite as a SoundOutput (soundfeed.h): the device.
bool soundToDevice(void* unused, const char* data, int length);

#endif
