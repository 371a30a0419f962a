// Arbitrary bytes through the soundtrack's decoder path (libmad, the input
// and output callbacks, the sample conversion and the writes) into a device
// that discards them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int opened = (setenv("AUDIODEV", "/dev/null", 1), soundInit());
    if (!opened) std::abort();
    soundDecodeMemory(data, size);
    return 0;
}
