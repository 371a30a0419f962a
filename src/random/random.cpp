// An additive lagged Fibonacci generator, r[i] = r[i-3] + r[i-31] modulo
// 2^32, each value handed out shifted right by one bit. Its 31 starting
// words come from the seed by the Park-Miller minimal standard generator
// (16807 x modulo 2^31 - 1), and the first 310 sums are thrown away so
// that nearby seeds part company. This is the generator behind glibc's
// rand() in its default state size.
#include "random.h"

#include <cstdint>

static const int randomLag = 31;    // the long lag: words of state
static const int randomShort = 3;   // the short lag
static const int randomWarmUp = 310;  // sums discarded after seeding

static uint32_t randomState[randomLag];  // the last 31 words, a ring
static int randomFront;                  // where the word 3 back sits; the sum goes there
static int randomRear;                   // where the word 31 back sits
static bool randomSeeded;                // randomSeed has run (else seed 1)

// 16807 x modulo 2^31 - 1 without overflow (Schrage's method), in signed
// 32-bit arithmetic with division toward zero: seeds of 2^31 and above
// start from a negative word, and the sequence depends on that arithmetic.
static int32_t randomParkMiller(int32_t word) {
    int32_t hi = word / 127773;
    int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    return word;
}

static uint32_t randomStep() {
    uint32_t sum = randomState[randomFront] + randomState[randomRear];
    randomState[randomFront] = sum;
    randomFront = (randomFront + 1) % randomLag;
    randomRear = (randomRear + 1) % randomLag;
    return sum;
}

void randomSeed(unsigned int seed) {
    if (seed == 0) seed = 1;
    int32_t word = (int32_t)seed;
    randomState[0] = (uint32_t)word;
    for (int i = 1; i < randomLag; ++i) {
        word = randomParkMiller(word);
        randomState[i] = (uint32_t)word;
    }
    randomFront = randomShort;
    randomRear = 0;
    for (int i = 0; i < randomWarmUp; ++i) randomStep();
    randomSeeded = true;
}

int randomNext() {
    if (!randomSeeded) randomSeed(1);
    return (int)(randomStep() >> 1);
}
