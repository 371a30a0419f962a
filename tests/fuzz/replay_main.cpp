// Runs the fuzzer's entry point once on each file named on the command
// line, without libFuzzer: the committed corpus is replayed by the test
// suite this way, in every build (under the sanitizers in theirs).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "soundfuzz: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("soundfuzz: replayed %d inputs\n", argc - 1);
    return 0;
}
