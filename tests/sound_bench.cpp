// Decode speed of the soundtrack path (libmad, conversion, writes) into a
// device that discards the PCM, and the built-in music's making: seconds of
// music per second of CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "sound.h"
#include "synth.h"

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
    // A scratch directory left behind costs nothing but the space.
    if (std::system(("rm -rf " + base).c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", base.c_str());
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

// The built-in music's cost: seconds of music made per second of CPU, in the
// player's blocks, over the whole track (every section, every voice).
void BM_SynthRender(benchmark::State& state) {
    static std::vector<short> block(2 * 2048);
    synthInit(60);
    long long length = synthLength(), made = 0;
    for (auto _ : state) {
        for (long long at = 0; at < length; at += 2048) synthRender(at, block.data(), (int)std::min<long long>(2048, length - at));
        made += length;
    }
    state.counters["music_s_per_cpu_s"] = benchmark::Counter((double)made / 44100, benchmark::Counter::kIsRate);
    // The share of one core that playing in real time takes (0.02 would be 2 %).
    state.counters["core_share"] =
        benchmark::Counter((double)state.iterations() * length / 44100, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynthRender)->Unit(benchmark::kMillisecond);

}  // namespace
