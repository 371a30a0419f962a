// The built-in soundtrack: the same samples however and from wherever it is
// made, its level as a loudness meter (ffmpeg's EBU R128 filter) reads it,
// and a change in the sound where each scene hands over, at either frame rate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "synth.h"

namespace {

const int rate = 44100;
// The hand-over frames: where each section after the intro must begin.
const int handOvers[] = {2020, 2494, 3894, 4035, 4754, 4895, 6495, 6636, 8272};

// The whole track, made in blocks of `block` frames.
std::vector<short> wholeTrack(int frameRate, int block) {
    synthInit(frameRate);
    long long length = synthLength();
    std::vector<short> samples((size_t)length * 2);
    for (long long at = 0; at < length; at += block)
        synthRender(at, &samples[(size_t)at * 2], (int)std::min<long long>(block, length - at));
    return samples;
}

// 64-bit FNV-1a of the samples' bytes, little end first.
unsigned long long fingerprint(const std::vector<short>& samples) {
    unsigned long long hash = 14695981039346656037ull;
    for (short s : samples)
        for (int shift : {0, 8}) hash = (hash ^ ((unsigned short)s >> shift & 0xff)) * 1099511628211ull;
    return hash;
}

// The music itself is pinned: every sample, at both frame rates, is what it
// was when the track was composed. A changed note, echo or envelope shows
// here even where loudness and the hand-overs stay within their bounds. The
// track is made without floating-point library calls or fused operations,
// so the figures hold on any machine.
TEST(Synth, TheTrackIsTheOneComposed) {
    EXPECT_EQ(fingerprint(wholeTrack(60, 4096)), 12537967419103784300ull);
    EXPECT_EQ(fingerprint(wholeTrack(50, 4096)), 2160021456346968161ull);
}

TEST(Synth, SameSamplesHoweverAndFromWhereverTheyAreMade) {
    std::vector<short> whole = wholeTrack(60, 4096);
    ASSERT_EQ(whole.size(), 9010u * 735 * 2) << "the track lasts to the end of the last frame";
    // Blocks of other sizes, uneven ones included.
    synthInit(60);
    std::vector<short> again(whole.size());
    long long at = 0;
    for (int i = 0; at < (long long)whole.size() / 2; ++i) {
        int block = std::min<long long>(1 + (i * 7919) % 5000, (long long)whole.size() / 2 - at);
        synthRender(at, &again[(size_t)at * 2], block);
        at += block;
    }
    EXPECT_TRUE(again == whole) << "block boundaries change nothing";

    // A late start, a jump back and a jump ahead each give what a whole run
    // has there: at a hand-over, inside fades, in the middle of notes, at the end.
    const long long starts[] = {(2020 - 1) * 735, (3894 - 1) * 735 + 3000, 1234567, 3000000, 200, 9009 * 735 - 100};
    synthInit(60);
    for (long long start : starts) {
        SCOPED_TRACE(start);
        const int count = 3 * rate;
        std::vector<short> part(count * 2);
        synthRender(start, part.data(), count);
        for (int i = 0; i < count; ++i) {
            short left = start + i < (long long)whole.size() / 2 ? whole[(size_t)(start + i) * 2] : 0;
            if (part[2 * i] != left) {
                ADD_FAILURE() << "differs " << i << " frames in: " << part[2 * i] << " against " << left;
                break;
            }
        }
    }
    // Silence before the first attack settles and after the track.
    EXPECT_EQ(whole[0], 0);
    std::vector<short> after(2000, 1);
    synthRender(synthLength(), after.data(), 1000);
    EXPECT_EQ(after, std::vector<short>(2000, 0));
}

// ffmpeg's EBU R128 meter over a file of 16-bit stereo: integrated loudness
// (LUFS) and true peak (dBTP) from its summary.
void measureLoudness(const std::vector<short>& samples, double& integrated, double& truePeak) {
    char path[] = "/tmp/zimbosynth.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(write(fd, samples.data(), samples.size() * 2), (ssize_t)(samples.size() * 2));
    close(fd);
    std::string command = std::string("ffmpeg -hide_banner -nostats -f s16le -ar 44100 -ac 2 -i ") + path +
                          " -af ebur128=peak=true -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    bool summary = false;
    integrated = truePeak = 1000;
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        if (text.find("Summary:") != std::string::npos) summary = true;
        if (!summary) continue;
        if (text.find(" I:") != std::string::npos) integrated = std::atof(text.substr(text.find(':') + 1).c_str());
        if (text.find("Peak:") != std::string::npos) truePeak = std::atof(text.substr(text.find(':') + 1).c_str());
    }
    EXPECT_EQ(pclose(pipe), 0);
    unlink(path);
}

TEST(Synth, LoudnessAndTruePeakAsAMeterReadsThem) {
    for (int frameRate : {60, 50}) {
        SCOPED_TRACE(frameRate);
        double integrated, truePeak;
        measureLoudness(wholeTrack(frameRate, 4096), integrated, truePeak);
        std::printf("built-in soundtrack at %d fps: %.1f LUFS integrated, true peak %.1f dBTP\n", frameRate,
                    integrated, truePeak);
        EXPECT_NEAR(integrated, -16.0, 1.0);
        EXPECT_LE(truePeak, -1.0);
    }
}

// Power in a few bands an octave or two wide, of 2048 frames from `at`
// (left and right mixed), through a Hann window.
const int fftSize = 2048;
const double bandEdges[] = {40, 120, 300, 700, 1500, 3000, 6000, 12000, 20000};
const int bands = sizeof bandEdges / sizeof bandEdges[0] - 1;

std::vector<double> bandPower(const std::vector<short>& samples, long long at) {
    std::vector<std::complex<double>> x(fftSize);
    for (int i = 0; i < fftSize; ++i) {
        double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / fftSize);
        size_t frame = (size_t)(at + i);
        double value = frame * 2 + 1 < samples.size() ? samples[frame * 2] + samples[frame * 2 + 1] : 0;
        x[i] = value * window;
    }
    // In-place radix-2 FFT.
    for (int i = 1, j = 0; i < fftSize; ++i) {
        int bit = fftSize >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int length = 2; length <= fftSize; length <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * M_PI / length);
        for (int i = 0; i < fftSize; i += length) {
            std::complex<double> w = 1;
            for (int k = 0; k < length / 2; ++k, w *= step) {
                std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
            }
        }
    }
    std::vector<double> power(bands, 1e-3);
    for (int bin = 1; bin < fftSize / 2; ++bin) {
        double hertz = (double)bin * rate / fftSize;
        for (int b = 0; b < bands; ++b)
            if (hertz >= bandEdges[b] && hertz < bandEdges[b + 1]) power[b] += std::norm(x[bin]);
    }
    return power;
}

// How different the second before `at` sounds from the second after it:
// the mean over bands of the difference of their levels, in dB. A second
// holds whole beats, so that a section's own rhythm hardly counts as change,
// and fits in the shortest section, a fade.
struct Novelty {
    const std::vector<short>& samples;
    long long from;                         // frame of the first analysis hop
    std::vector<std::vector<double>> hops;  // band power of the FFT frame at each hop
    static const int hop = 441;             // 10 ms

    static const int span = rate;           // frames compared either side

    Novelty(const std::vector<short>& s, long long around) : samples(s), from(around - span - rate) {
        for (long long at = from; at < around + span + rate; at += hop) hops.push_back(bandPower(samples, at));
    }
    double at(long long frame) const {
        std::vector<double> before(bands, 0), after(bands, 0);
        int fit = (span - fftSize) / hop;  // FFT frames that fit in a span
        long long index = (frame - from) / hop;
        for (int i = 0; i < fit; ++i)
            for (int b = 0; b < bands; ++b) {
                before[b] += hops[(size_t)(index - span / hop + i)][b];
                after[b] += hops[(size_t)(index + i)][b];
            }
        double sum = 0;
        for (int b = 0; b < bands; ++b) sum += std::fabs(10 * std::log10(after[b] / before[b]));
        return sum / bands;
    }
};

TEST(Synth, TheSoundChangesAtEveryHandOverAtTheFrameRateInUse) {
    for (int frameRate : {60, 50}) {
        std::vector<short> track = wholeTrack(frameRate, 4096);
        for (size_t i = 0; i < sizeof handOvers / sizeof handOvers[0]; ++i) {
            long long boundary = (long long)(handOvers[i] - 1) * rate / frameRate;
            SCOPED_TRACE(std::to_string(frameRate) + " fps, frame " + std::to_string(handOvers[i]));
            EXPECT_EQ(synthSectionStart((int)i + 1), boundary);
            Novelty novelty(track, boundary);
            // The change at the boundary against the greatest within half a
            // second either side: a drum hit just before or after may move
            // the peak a little, but the change is the hand-over's.
            long long best = boundary;
            double bestValue = -1;
            for (long long t = boundary - rate / 2; t <= boundary + rate / 2; t += Novelty::hop) {
                double value = novelty.at(t);
                if (value > bestValue) bestValue = value, best = t;
            }
            double atBoundary = novelty.at(boundary);
            std::printf("%d fps, hand-over at frame %d: %.1f dB of change there, greatest %.1f dB at %+.2f s\n",
                        frameRate, handOvers[i], atBoundary, bestValue, (double)(best - boundary) / rate);
            EXPECT_GT(atBoundary, 4.0) << "a clear change";
            EXPECT_GE(atBoundary, 0.85 * bestValue) << "the change is where the scenes hand over";
        }
    }
}

}  // namespace
