// Decode speed of the soundtrack path (libmad, conversion, writes) into a
// device that discards the PCM: seconds of music per second of CPU.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "sound.h"

namespace {

const int musicSeconds = 30;

// Stereo 44.1 kHz at 128 kbit/s, like a soundtrack; made by sox and lame.
std::vector<unsigned char> makeMusic() {
    char dir[] = "/tmp/zimbosoundbench.XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string base = dir;
    std::string command = "sox -n -r 44100 -c 2 -b 16 " + base + "/m.wav synth " + std::to_string(musicSeconds) +
                          " sine 100-8000 pinknoise vol 0.5 && lame --quiet -b 128 " + base + "/m.wav " + base +
                          "/m.mp3";
    std::vector<unsigned char> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(base + "/m.mp3", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::system(("rm -rf " + base).c_str());
    return bytes;
}

void BM_SoundDecode(benchmark::State& state) {
    static const std::vector<unsigned char> music = makeMusic();
    if (music.empty()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    setenv("AUDIODEV", "/dev/null", 1);
    soundInit();
    for (auto _ : state) soundDecodeMemory(music.data(), music.size());
    soundShutdown();
    // A rate over CPU time: seconds of music decoded per CPU second.
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter((double)musicSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundDecode)->Unit(benchmark::kMillisecond);

}  // namespace
