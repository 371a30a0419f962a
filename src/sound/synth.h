// The built-in soundtrack: music made at run time by a small synthesizer of
// this program's own (drums, bass, pads, arpeggio, a lead), for when no MP3
// is given.
//
// Its sections begin on the frames where the scenes hand over, so the track
// is laid out for the frame rate in use, and it ends with the last frame.
// Output is 16-bit stereo at 44100 frames a second, like a decoded MP3.
//
// Every sample depends on its position alone, never on earlier calls: the
// same on every run and machine (no floating-point library functions, no
// fused operations), and any stretch can be made without making the music
// before it, so a late start or a recording gets exactly what a whole run
// plays from that point.
#ifndef ZIMBO_SYNTH_H
#define ZIMBO_SYNTH_H

// Lays the track out for `frameRate` frames a second (60, or 50 with -pal).
// Until it is called the track is laid out for 60.
void synthInit(int frameRate);
// Stereo frames in the track; silence after them.
long long synthLength();
// Where section `index` begins, in stereo frames: 0 for the intro, then
// one at each scene's hand-over frame (nine of them).
long long synthSectionStart(int index);
// Makes `count` stereo frames of the track from `position` on into `out`,
// interleaved left and right. Cheapest when each call continues the last;
// a jump costs at most a few seconds of the voices still sounding there.
void synthRender(long long position, short* out, int count);

#endif
