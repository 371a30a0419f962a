// Arbitrary bytes through the soundtrack's decoder path (libmad, the input
// and output callbacks, the sample conversion and the writes) into a device
// that discards them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sound.h"

// Inputs end flush against an inaccessible page, so that nothing past the
// data handed over goes unnoticed: libmad comes from the system, without
// the sanitizer, and would otherwise read past the end silently.
static const size_t fuzzLargest = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int opened = (setenv("AUDIODEV", "/dev/null", 1), soundInit());
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    static unsigned char* region = [] {
        void* memory = mmap(nullptr, fuzzLargest + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED || mprotect((unsigned char*)memory + fuzzLargest, page, PROT_NONE) != 0) std::abort();
        return (unsigned char*)memory;
    }();
    if (!opened) std::abort();
    if (size > fuzzLargest) return 0;
    unsigned char* start = region + fuzzLargest - size;
    if (size) std::memcpy(start, data, size);
    soundDecodeMemory(start, size);
    return 0;
}
