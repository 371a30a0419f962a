// Placeholder until playback is built: always silent.
#include "sound.h"

int soundInit() { return 0; }
int soundStartMP3(const char*) { return 1; }
void soundStopMP3() {}
void soundShutdown() {}
void soundWrite(const char*, int) {}
