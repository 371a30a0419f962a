// The soundtrack against real libmad, real ALSA and real FIFOs and files:
// the PCM that reaches the device, the sample conversion and write sizes,
// and the decoder process ending however playback ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound.h"
#include "soundfeed.h"
#include "soundmp3.h"
#include "soundoutput.h"
#include "synth.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string fixtureDir;  // made once for the suite, holds the generated MP3s

std::string shellQuote(const std::string& text) { return "'" + text + "'"; }

// Sox makes the signal (a sweep and pink noise, so that alignment is
// unambiguous), lame encodes it at its own rate and channel count.
std::string makeMp3(const std::string& name, int rate, int channels, int seconds) {
    std::string wav = fixtureDir + "/" + name + ".wav";
    std::string mp3 = fixtureDir + "/" + name + ".mp3";
    std::string signal = channels == 2 ? "sine 100-8000 pinknoise" : "pinknoise";
    std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                          shellQuote(wav) + " synth " + std::to_string(seconds) + " " + signal +
                          " vol 0.5 && lame --quiet -b 128 " + shellQuote(wav) + " " + shellQuote(mp3);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return mp3;
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Interleaved 16-bit little-endian samples.
std::vector<int> samplesOf(const std::vector<unsigned char>& bytes) {
    std::vector<int> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (short)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// ffmpeg's own decoder, at the stream's own rate.
std::vector<int> ffmpegDecode(const std::string& mp3, int channels) {
    std::string command = "ffmpeg -v error -i " + shellQuote(mp3) + " -f s16le -ac " + std::to_string(channels) + " -";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    EXPECT_TRUE(pipe && pclose(pipe) == 0) << command;
    return samplesOf(bytes);
}

// One channel of interleaved samples.
std::vector<double> channelOf(const std::vector<int>& samples, int channels, int channel) {
    std::vector<double> out;
    for (size_t i = channel; i < samples.size(); i += channels) out.push_back(samples[i]);
    return out;
}

double correlation(const std::vector<double>& a, size_t aStart, const std::vector<double>& b, size_t bStart,
                   size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i) {
        double x = a[aStart + i], y = b[bStart + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// How many samples `ours` runs ahead of `theirs` (libmad plays the
// encoder's delay and the info frame, ffmpeg trims them): the best match of
// a window from the middle of theirs.
size_t bestLag(const std::vector<double>& ours, const std::vector<double>& theirs, size_t maxLag) {
    const size_t window = 8192;
    size_t start = theirs.size() / 3;
    size_t best = 0;
    double bestValue = -2;
    for (size_t lag = 0; lag <= maxLag && start + lag + window <= ours.size(); ++lag) {
        double value = correlation(ours, start + lag, theirs, start, window);
        if (value > bestValue) bestValue = value, best = lag;
    }
    return best;
}

void waitForDecoderEnd(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (soundPlaying() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A FIFO standing in for the audio device. Its read end is open before
// soundInit, which opens without waiting and so needs a reader present.
class FifoDevice {
  public:
    explicit FifoDevice(const std::string& path) : path_(path) {
        unlink(path.c_str());
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_NE(fd_, -1);
        setenv("AUDIODEV", path.c_str(), 1);
    }
    ~FifoDevice() {
        if (reader_.joinable()) reader_.join();
        close(fd_);
        unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    // Reads to the end (every writer gone) in a thread; `pace` slows it down.
    void startReading(std::chrono::microseconds pace = std::chrono::microseconds(0), size_t chunk = 65536) {
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        reader_ = std::thread([this, pace, chunk] {
            // Signals meant for the writer must not land here.
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            std::vector<unsigned char> buffer(chunk);
            ssize_t n;
            while ((n = read(fd_, buffer.data(), buffer.size())) != 0) {
                if (n < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                data_.insert(data_.end(), buffer.data(), buffer.data() + n);
                if (pace.count()) std::this_thread::sleep_for(pace);
            }
        });
    }
    std::vector<unsigned char> finish() {
        reader_.join();
        return data_;
    }

  private:
    std::string path_;
    int fd_ = -1;
    std::thread reader_;
    std::vector<unsigned char> data_;
};

// The whole soundtrack as the device receives it, through the decoder process.
std::vector<unsigned char> playThroughFifo(const std::string& mp3) {
    FifoDevice device(fixtureDir + "/device");
    EXPECT_EQ(soundInit(), 1);
    device.startReading();
    EXPECT_EQ(soundStartMP3(mp3.c_str()), 1);
    waitForDecoderEnd(30);
    EXPECT_EQ(soundPlaying(), 0) << "the decoder ends by itself after its data";
    soundShutdown();  // the last writer: the reader sees the end
    return device.finish();
}

class Sound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/zimbosound.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fixtureDir = pattern;
    }
    static void TearDownTestSuite() {
        std::string command = "rm -rf " + shellQuote(fixtureDir);
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    void TearDown() override {
        soundShutdown();
        unsetenv("AUDIODEV");
    }
};

struct Fixture {
    const char* name;
    int rate;
    int channels;
};

TEST_F(Sound, DeviceGetsWhatAnIndependentDecoderHears) {
    const Fixture fixtures[] = {
        {"stereo44", 44100, 2}, {"mono44", 44100, 1}, {"stereo22", 22050, 2}, {"stereo48", 48000, 2}};
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        std::string mp3 = makeMp3(fixture.name, fixture.rate, fixture.channels, 3);
        std::vector<unsigned char> bytes = playThroughFifo(mp3);
        ASSERT_EQ(bytes.size() % 4, 0u) << "whole stereo frames only";
        std::vector<int> ours = samplesOf(bytes);
        std::vector<int> theirs = ffmpegDecode(mp3, fixture.channels);
        size_t theirFrames = theirs.size() / fixture.channels;
        size_t ourFrames = ours.size() / 2;
        if (fixture.channels == 1) {
            size_t unequal = 0;
            for (size_t i = 0; i < ourFrames; ++i) unequal += ours[2 * i] != ours[2 * i + 1];
            EXPECT_EQ(unequal, 0u) << "mono plays as equal left and right";
        }
        // No resampling: a stream at another rate keeps its own number of
        // samples, so it plays at the wrong speed on the 44100 Hz device.
        size_t frameSamples = fixture.rate >= 32000 ? 1152 : 576;
        for (int channel = 0; channel < fixture.channels; ++channel) {
            SCOPED_TRACE(channel);
            std::vector<double> mine = channelOf(ours, 2, channel);
            std::vector<double> reference = channelOf(theirs, fixture.channels, channel);
            size_t lag = bestLag(mine, reference, 4 * frameSamples);
            EXPECT_LT(lag, 3 * frameSamples) << "the encoder's delay and the info frame, no more";
            EXPECT_LE(std::abs((long)ourFrames - (long)(theirFrames + lag)), (long)(2 * frameSamples))
                << ourFrames << " frames against ffmpeg's " << theirFrames << " + " << lag;
            size_t overlap = std::min(mine.size() - lag, reference.size());
            EXPECT_GT(correlation(mine, lag, reference, 0, overlap), 0.99);
        }
    }
}

// A FIFO in packet mode keeps every write apart, so the reader sees the
// sizes of the writes.
std::vector<std::vector<unsigned char>> writesOf(FifoDevice& device) {
    std::vector<std::vector<unsigned char>> writes;
    unsigned char buffer[65536];
    ssize_t n;
    while ((n = read(device.fd(), buffer, sizeof buffer)) > 0) writes.emplace_back(buffer, buffer + n);
    return writes;
}

// The descriptor the module opened on `path`, found from outside.
int openedDescriptor(const std::string& path) {
    DIR* fds = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        int fd = std::atoi(entry->d_name);
        if (path == target && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) found = fd;
    }
    closedir(fds);
    return found;
}

// A decoded frame reaches the device as the player plays it: each sample
// rounded and clipped to 16 bits, mono on both sides, in blocks of 1017
// stereo frames and what is left.
TEST_F(Sound, OutputConvertsRoundsClipsAndWritesInBlocks) {
    FifoDevice device(fixtureDir + "/packets");
    ASSERT_EQ(soundInit(), 1);
    int writer = openedDescriptor(fixtureDir + "/packets");
    ASSERT_NE(writer, -1);
    ASSERT_EQ(fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_DIRECT), 0) << "pipes have had packet mode since Linux 3.4";

    static mad_pcm pcm;
    // The frame as the decoder hands it over, pumped to the device; what
    // the device got, write by write.
    auto play = [&] {
        SoundFeed feed = soundFeedMp3(soundMp3OpenMemory(nullptr, 0));
        EXPECT_EQ(soundDecoderOutput(feed.mp3, nullptr, &pcm), MAD_FLOW_CONTINUE);
        EXPECT_TRUE(soundPump(&feed, -1, {soundToDevice, nullptr}));
        soundFeedClose(&feed);
        return writesOf(device);
    };

    struct Case {
        mad_fixed_t decoded;
        int expected;
    };
    const Case cases[] = {
        {0, 0},
        {4095, 0},
        {4096, 1},
        {-4096, 0},
        {-4097, -1},
        {MAD_F_ONE / 2, 16384},
        {0x0FFFFFFF, 32767},
        {MAD_F_ONE, 32767},
        {MAD_F_MAX, 32767},
        {-MAD_F_ONE, -32768},
        {-MAD_F_ONE - 1, -32768},
        {MAD_F_MIN, -32768},
    };
    const int n = sizeof cases / sizeof cases[0];
    pcm.channels = 2;
    pcm.length = n;
    for (int i = 0; i < n; ++i) {
        pcm.samples[0][i] = cases[i].decoded;
        pcm.samples[1][i] = cases[n - 1 - i].decoded;  // right differs from left
    }
    auto writes = play();
    ASSERT_EQ(writes.size(), 1u);
    std::vector<int> got = samplesOf(writes[0]);
    ASSERT_EQ(got.size(), 2u * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[2 * i], cases[i].expected) << "left " << cases[i].decoded;
        EXPECT_EQ(got[2 * i + 1], cases[n - 1 - i].expected) << "right " << cases[n - 1 - i].decoded;
    }

    // Mono: the left sample goes to both sides, whatever the right holds.
    pcm.channels = 1;
    writes = play();
    ASSERT_EQ(writes.size(), 1u);
    got = samplesOf(writes[0]);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[2 * i], cases[i].expected);
        EXPECT_EQ(got[2 * i + 1], cases[i].expected);
    }

    // The staging buffer goes out every 1017 frames and at the end.
    struct Sizes {
        int samples;
        std::vector<size_t> writes;
    };
    const Sizes sizes[] = {
        {1152, {4068, 540}}, {576, {2304}}, {1017, {4068}}, {1018, {4068, 4}}, {1, {4}}, {0, {}}};
    pcm.channels = 2;
    for (const Sizes& size : sizes) {
        pcm.length = (unsigned short)size.samples;
        std::vector<size_t> seen;
        for (auto& write : play()) seen.push_back(write.size());
        EXPECT_EQ(seen, size.writes) << size.samples << " samples";
    }

    soundShutdown();
    char frame[4] = {};
    EXPECT_FALSE(soundWrite(frame, sizeof frame)) << "no device takes nothing";
}

void ignoreSignal(int) {}

TEST_F(Sound, WritesInterruptedBySignalsLoseNothing) {
    FifoDevice device(fixtureDir + "/interrupted");
    ASSERT_EQ(soundInit(), 1);
    // A slow reader keeps the writer blocked, and a timer keeps interrupting it.
    device.startReading(std::chrono::microseconds(100), 1024);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = (char)(i * 7 + i / 251);
    struct sigaction alarm = {}, previous;
    alarm.sa_handler = ignoreSignal;  // no SA_RESTART: blocked writes fail with EINTR
    sigaction(SIGALRM, &alarm, &previous);
    itimerval every = {{0, 500}, {0, 500}}, off = {};
    setitimer(ITIMER_REAL, &every, nullptr);
    soundWrite(block.data(), (int)block.size());
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    soundShutdown();
    std::vector<unsigned char> got = device.finish();
    ASSERT_EQ(got.size(), block.size());
    EXPECT_TRUE(std::memcmp(got.data(), block.data(), block.size()) == 0);
}

TEST_F(Sound, AlsaDefaultGetsTheSamePcmWhenThereIsNoOssDevice) {
    if (access("/dev/dsp", W_OK) == 0) GTEST_SKIP() << "this machine has an OSS device, which would be used";
    std::string mp3 = makeMp3("alsa", 44100, 2, 3);
    std::vector<unsigned char> viaFifo = playThroughFifo(mp3);
    unsetenv("AUDIODEV");

    // ALSA's "default", for this test only, is a file behind a null device.
    std::string output = fixtureDir + "/alsa.raw";
    std::string config = fixtureDir + "/asound.conf";
    std::ofstream(config) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << output
                          << "\"\n  format \"raw\"\n}\n";
    const char* previous = std::getenv("ALSA_CONFIG_PATH");
    std::string saved = previous ? previous : "";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    EXPECT_EQ(soundInit(), 1);
    EXPECT_EQ(soundStartMP3(mp3.c_str()), 1);
    waitForDecoderEnd(30);
    EXPECT_EQ(soundPlaying(), 0);
    soundShutdown();
    if (previous) setenv("ALSA_CONFIG_PATH", saved.c_str(), 1);
    else unsetenv("ALSA_CONFIG_PATH");

    std::vector<unsigned char> viaAlsa = readFile(output);
    EXPECT_EQ(viaAlsa.size(), viaFifo.size()) << "drained to the last frame";
    EXPECT_TRUE(viaAlsa == viaFifo) << "S16_LE, stereo, 44100, no conversion on the way";
}

// Decoding into a file gives any stretch of what playback sends the
// device, byte for byte, with silence past the end; a late start plays
// from the same point, byte for byte too.
TEST_F(Sound, DecodeFileAndLateStartGiveAnyStretchOfThePlayedPcm) {
    std::string mp3 = makeMp3("stretch", 44100, 2, 3);
    std::vector<unsigned char> played = playThroughFifo(mp3);
    const long long total = (long long)played.size() / 4;
    ASSERT_GT(total, 3 * 44100);
    auto stretch = [&](long long skip, long long count) {
        std::vector<unsigned char> out((size_t)count * 4, 0);
        for (long long i = skip; i < std::min(total, skip + count); ++i)
            std::memcpy(&out[(size_t)(i - skip) * 4], &played[(size_t)i * 4], 4);
        return out;
    };
    struct Case {
        long long skip, count;
    };
    // The whole, a start, the middle (past the frames passed over undecoded),
    // across the end, past the end, nothing.
    const Case cases[] = {{0, total}, {0, 1000}, {2 * 44100 + 17, 30000}, {total - 500, 2000}, {total + 10, 100}, {5, 0}};
    std::string out = fixtureDir + "/stretch.raw";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skip) + " + " + std::to_string(c.count));
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(soundDecodeFile(mp3.c_str(), fd, c.skip, c.count), 1);
        close(fd);
        EXPECT_TRUE(readFile(out) == stretch(c.skip, c.count));
    }

    const long long late = 2 * 44100 + 5;
    FifoDevice device(fixtureDir + "/late");
    ASSERT_EQ(soundInit(), 1);
    device.startReading();
    ASSERT_EQ(soundStartMP3At(mp3.c_str(), late), 1);
    waitForDecoderEnd(30);
    soundShutdown();
    EXPECT_TRUE(device.finish() == stretch(late, total - late));

    // What cannot be played, or written, is a failure.
    int fd = open(out.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(soundDecodeFile((fixtureDir + "/missing").c_str(), fd, 0, 100), 0);
    EXPECT_EQ(soundDecodeFile(fixtureDir.c_str(), fd, 0, 0), 0) << "a directory";
    EXPECT_EQ(soundDecodeFile(mp3.c_str(), fd, 0, 0), 1) << "a count of 0 only checks";
    close(fd);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(soundDecodeFile(mp3.c_str(), ends[1], 0, total), 0) << "nobody reads";
    signal(SIGPIPE, SIG_DFL);
    close(ends[1]);
}

TEST_F(Sound, StartRefusesWhatItCannotPlayAndNeverWaits) {
    std::string sink = fixtureDir + "/sink.raw";
    std::ofstream(sink).close();
    setenv("AUDIODEV", sink.c_str(), 1);  // a file: writes never block
    ASSERT_EQ(soundInit(), 1);
    std::string valid = makeMp3("valid", 44100, 2, 1);
    std::vector<unsigned char> validBytes = readFile(valid);

    std::string music = fixtureDir + "/music";
    auto writeMusic = [&](const std::vector<unsigned char>& bytes) {
        std::ofstream out(music, std::ios::binary);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        int expected;
        const char* why;  // words of soundCheckMP3's answer; null when it plays
    };
    std::vector<unsigned char> noise(100000);
    unsigned state = 12345;
    for (unsigned char& byte : noise) byte = (unsigned char)((state = state * 1103515245u + 12345u) >> 16);
    // A WAV header before PCM, and an ID3 tag of 70000 bytes before a valid stream.
    std::vector<unsigned char> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    wav.resize(50000, 0);
    std::vector<unsigned char> tagged = {'I', 'D', '3', 4, 0, 0, 0, 4, 0x22, 0x66};  // 70000 in 7-bit bytes
    tagged.resize(10 + 70000, 0);
    tagged.insert(tagged.end(), validBytes.begin(), validBytes.end());
    bool root = geteuid() == 0;
    const Case cases[] = {
        {"missing", [] {}, 0, "cannot be read (No such file"},
        {"dangling link", [&] { EXPECT_EQ(symlink((fixtureDir + "/nowhere").c_str(), music.c_str()), 0); }, 0, "does not exist"},
        {"empty", [&] { writeMusic({}); }, 0, "is empty"},
        {"directory", [&] { mkdir(music.c_str(), 0700); }, 0, "is a directory"},
        {"FIFO without a writer", [&] { mkfifo(music.c_str(), 0600); }, 0, "is a FIFO"},
        {"character device", [&] { EXPECT_EQ(symlink("/dev/zero", music.c_str()), 0); }, 0, "is a device"},
        {"unreadable", [&] { writeMusic(validBytes); chmod(music.c_str(), 0); }, root ? 1 : 0,
         root ? nullptr : "cannot be read (Permission denied)"},
        {"random bytes", [&] { writeMusic(noise); }, 0, "is not an MP3 file (no MPEG audio frames in its first 64 KiB)"},
        {"WAV", [&] { writeMusic(wav); }, 0, "is a WAV file, not an MP3 file"},
        {"ID3 tag first", [&] { writeMusic(tagged); }, 1, nullptr},
        {"cut off mid-frame",
         [&] { writeMusic(std::vector<unsigned char>(validBytes.begin(), validBytes.begin() + 7777)); }, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf " + shellQuote(music)).c_str()), 0);
        c.make();
        const char* why = soundCheckMP3(music.c_str());
        if (c.why) EXPECT_TRUE(why && std::strstr(why, c.why)) << (why ? why : "(playable)");
        else EXPECT_EQ(why, nullptr) << why;
        auto start = Clock::now();
        EXPECT_EQ(soundStartMP3(music.c_str()), c.expected);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "start-up never waits on the file";
        waitForDecoderEnd(10);
        EXPECT_EQ(soundPlaying(), 0) << "the decoder ends with its data";
        soundStop();
    }

    // No device: the file is not even looked at, and nothing is decoded.
    setenv("AUDIODEV", (fixtureDir + "/no/such/device").c_str(), 1);
    EXPECT_EQ(soundInit(), 0);
    EXPECT_EQ(soundStartMP3((fixtureDir + "/missing").c_str()), 1);
    EXPECT_EQ(soundStartMP3(valid.c_str()), 1);
    EXPECT_EQ(soundPlaying(), 0);
}

// A device that refuses samples (here one that is always full) is told
// once, in one line, and the player ends rather than decoding on into
// nothing at full speed; it is reaped as it ends.
TEST_F(Sound, DeviceThatRefusesSamplesIsToldOnceAndThePlayerEnds) {
    setenv("AUDIODEV", "/dev/full", 1);
    ASSERT_EQ(soundInit(), 1) << "/dev/full opens like a device";
    synthInit(60);
    testing::internal::CaptureStderr();
    ASSERT_EQ(soundStartSynth(0), 1);
    waitForDecoderEnd(10);
    bool playing = soundPlaying();
    char frame[4] = {};
    bool taken = soundWrite(frame, sizeof frame);
    bool takenAgain = soundWrite(frame, sizeof frame);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(playing) << "the player ends with the device's refusal";
    siginfo_t info = {};
    EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1) << "reaped as it ended: no zombie";
    const std::string line =
        "zimbokvarri: sound: cannot write to the audio device /dev/full (No space left on device); "
        "the demo runs on without sound\n";
    // Once from the player, once from this process's own write; the
    // second write here says nothing more.
    EXPECT_EQ(said, line + line);
    EXPECT_FALSE(taken);
    EXPECT_FALSE(takenAgain);
}

TEST_F(Sound, StopEndsADecoderBlockedOnTheDeviceAtOnce) {
    std::string mp3 = makeMp3("stuck", 44100, 2, 10);
    FifoDevice device(fixtureDir + "/stuck");  // nobody reads: the decoder blocks once the pipe is full
    ASSERT_EQ(soundInit(), 1);
    ASSERT_EQ(soundStartMP3(mp3.c_str()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(soundPlaying(), 1);
    auto start = Clock::now();
    soundStop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(soundPlaying(), 0);
    siginfo_t info = {};
    EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG), -1) << "reaped: no zombie is left";
}

// The file is read a block at a time, never mapped: one cut short while
// it plays ends the music where the data ends (the player says so), and
// nothing can touch lost pages.
TEST_F(Sound, TruncatedWhilePlayingEndsTheMusicCleanly) {
    std::string mp3 = makeMp3("truncated", 44100, 2, 10);
    FifoDevice device(fixtureDir + "/truncated.dev");
    ASSERT_EQ(soundInit(), 1);
    ASSERT_EQ(soundStartMP3(mp3.c_str()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // blocked with the pipe full
    ASSERT_EQ(soundPlaying(), 1);
    ASSERT_EQ(truncate(mp3.c_str(), 0), 0);
    device.startReading();
    waitForDecoderEnd(5);
    EXPECT_EQ(soundPlaying(), 0);
    siginfo_t info = {};
    EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), -1) << "reaped as it ended: no zombie";
    soundShutdown();
    // At most one block of the file was read before the cut: 4 s at 128 kbit/s.
    EXPECT_LT(device.finish().size(), 10u * 44100 * 4 / 2) << "the music ended where the data did";
}

}  // namespace
