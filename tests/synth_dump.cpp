// Writes the built-in music to standard output as the device gets it
// (16-bit little-endian stereo), from a given stereo frame on: a reference
// made apart from the frame loop, for the window tests to hold a capture
// against. usage: synthdump FRAMES-A-SECOND FIRST COUNT
#include <cstdio>
#include <cstdlib>

#include "sound.h"
#include "synth.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: synthdump FRAMES-A-SECOND FIRST COUNT\n");
        return 2;
    }
    synthInit(std::atoi(argv[1]));
    return soundSynthFile(1, std::atoll(argv[2]), std::atoll(argv[3])) ? 0 : 1;
}
