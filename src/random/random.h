// The demo's one random generator. Every random choice of the scenes and
// textures comes from it, seeded once at start-up, so that each run (and
// each platform the demo is built for) draws the same pictures. It gives
// the sequence that glibc's srand and rand give for the same seed, which is
// what the demo's pictures were made with; a C library with another rand
// (musl, under emscripten) would change every one of them.
#ifndef ZIMBO_RANDOM_H
#define ZIMBO_RANDOM_H

// Starts the sequence anew from `seed`; 0 counts as 1.
void randomSeed(unsigned int seed);
// The next value, 0 to 2147483647. Before any randomSeed the sequence is
// that of seed 1.
int randomNext();

#endif
