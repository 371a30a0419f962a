// Recording to a video, checked from outside with ffprobe and ffmpeg's own
// decoder: format, size, rate, frame count, where the soundtrack lies, and
// that the pictures are the ones the stills show, the right way up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demorun.h"
#include "synth.h"

namespace {

std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// ffprobe's view of each stream, by codec type ("video", "audio").
std::map<std::string, std::map<std::string, std::string>> probe(const std::string& path) {
    std::string out = capture("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,pix_fmt,"
                              "r_frame_rate,avg_frame_rate,nb_frames,sample_rate,channels,duration -of "
                              "compact=p=0 '" + path + "'");
    std::map<std::string, std::map<std::string, std::string>> streams;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            size_t eq = part.find('=');
            if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
        }
        streams[fields["codec_type"]] = fields;
    }
    return streams;
}

// The video's sound as ffmpeg decodes it, mixed to mono 16-bit at 44.1 kHz.
std::vector<short> soundOf(const std::string& path) {
    std::string raw = capture("ffmpeg -v error -nostdin -i '" + path + "' -vn -f s16le -ac 1 -ar 44100 -");
    std::vector<short> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

double rms(const std::vector<short>& samples, double from, double to) {
    size_t a = (size_t)(from * 44100), b = std::min(samples.size(), (size_t)(to * 44100));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += (double)samples[i] * samples[i];
    return b > a ? std::sqrt(sum / (b - a)) : 0;
}

// A soundtrack of 2.5 seconds: silence, one second of tone from 1.0 s to
// 2.0 s, silence. Where the tone lands in a video shows where the
// soundtrack was laid and where it was cut.
void makeSoundtrack(const std::string& dir) {
    std::string command = "cd '" + dir + "' && sox -n -r 44100 -c 2 tone.wav synth 1 sine 440 vol 0.5 pad 1 0.5 && "
                          "lame --quiet -b 192 tone.wav music && rm tone.wav";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

struct RecordCase {
    const char* args;
    int frames, width, height, rate;
    bool sound;
    double toneFrom, toneTo;  // where the video should carry the tone, in its own seconds
};

// Each case is a run of the binary; together they cover the default rate
// and -pal, an odd size, a soundtrack shorter and longer than the video,
// --start, and no soundtrack at all (--music=none).
TEST(Record, VideoHasTheFramesRateSizeAndSoundtrackAsked) {
    const RecordCase cases[] = {
        // 5 s of video over a 2.5 s soundtrack: silence after it.
        {"--size=320x240 --last-frame=300", 300, 320, 240, 60, true, 1.0, 2.0},
        // 50 frames a second; an odd size gains a row and a column.
        {"--size=161x121 -pal --last-frame=150", 150, 162, 122, 50, true, 1.0, 2.0},
        // From frame 31 (0.5 s in) for one second: the soundtrack from 0.5 s
        // to 1.5 s, its tone from 0.5 s of the video to the cut at its end.
        {"--size=160x120 --start=31 --last-frame=90", 60, 160, 120, 60, true, 0.5, 1.0},
        {"--size=160x120 --last-frame=45 --music=none", 45, 160, 120, 60, false, 0, 0},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.args);
        std::string dir = demoTempDir();
        if (c.sound) makeSoundtrack(dir);
        DemoRun run = demoRun(std::string("--record=out/video.mp4 ") + c.args, dir);
        ASSERT_EQ(run.status, 1) << "the directory does not exist yet";
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0777), 0);
        run = demoRun(std::string("--record=out/video.mp4 ") + c.args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("to out/video.mp4"), std::string::npos) << run.err;
        EXPECT_EQ(capture("ls -A '" + dir + "/out'"), "video.mp4\n") << "nothing else is left";

        auto streams = probe(dir + "/out/video.mp4");
        auto& video = streams["video"];
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["width"], std::to_string(c.width));
        EXPECT_EQ(video["height"], std::to_string(c.height));
        EXPECT_EQ(video["r_frame_rate"], std::to_string(c.rate) + "/1");
        EXPECT_EQ(video["avg_frame_rate"], std::to_string(c.rate) + "/1");
        EXPECT_EQ(video["nb_frames"], std::to_string(c.frames));
        double seconds = (double)c.frames / c.rate;
        EXPECT_NEAR(std::atof(video["duration"].c_str()), seconds, 1e-3);
        if (!c.sound) {
            EXPECT_EQ(streams.count("audio"), 0u) << "no soundtrack, no sound stream";
            continue;
        }
        ASSERT_EQ(streams.count("audio"), 1u);
        auto& audio = streams["audio"];
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_EQ(audio["channels"], "2");
        EXPECT_NEAR(std::atof(audio["duration"].c_str()), seconds, 1e-3);

        // The tone where the timeline puts it, silence elsewhere. The margins
        // cover the MP3 encoder's delay (about 26 ms) and the tone's edges.
        std::vector<short> sound = soundOf(dir + "/out/video.mp4");
        // The container says where the sound ends (above); a decoder may
        // still hand out the padding of the last AAC frame.
        EXPECT_NEAR(sound.size() / 44100.0, seconds, 1024 / 44100.0);
        EXPECT_GT(rms(sound, c.toneFrom + 0.1, c.toneTo - 0.1), 3000);
        EXPECT_LT(rms(sound, 0, c.toneFrom - 0.1), 100);
        if (c.toneTo + 0.1 < seconds) {
            EXPECT_LT(rms(sound, c.toneTo + 0.1, seconds), 100);
        }
    }
}

// Brightness of each row, top row first.
std::vector<double> rowProfile(const PngImage& image, bool upsideDown) {
    std::vector<double> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) rows[upsideDown ? image.height - 1 - y : y] += image.at(x, y)[1];
    return rows;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i] / a.size(), mb += b[i] / b.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Without an MP3 the built-in music lies under the frames as it would play
// from the frame the recording starts at: the decoded AAC follows the
// synthesizer's own samples from that point, across a hand-over (frame 2020).
TEST(Record, BuiltInSoundtrackLiesUnderTheFramesItStartsAt) {
    std::string dir = demoTempDir();
    DemoRun run = demoRun("--record=v.mp4 --size=64x48 --start=1990 --last-frame=2110", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "no notice: " << run.err;
    std::vector<short> sound = soundOf(dir + "/v.mp4");
    const int frames = 121 * 735;
    ASSERT_GE(sound.size(), (size_t)frames - 1024);
    synthInit(60);
    std::vector<short> made(2 * frames);
    synthRender(1989LL * 735, made.data(), frames);
    std::vector<double> ours(frames), theirs(frames);
    for (int i = 0; i < frames; ++i) ours[i] = (made[2 * i] + made[2 * i + 1]) / 2.0;
    for (int i = 0; i < frames && i < (int)sound.size(); ++i) theirs[i] = sound[i];
    EXPECT_GT(rms(sound, 0, 2), 1000) << "music, not silence";
    EXPECT_GT(correlation(ours, theirs), 0.9) << "the same music at the same place";
}

// The video's frame N is the still of frame N, the right way up: the
// intro's first caption sits near the top of the screen at frame 403.
TEST(Record, FramesAreTheStillsTheRightWayUp) {
    std::string dir = demoTempDir();
    DemoRun run = demoRun("--record=v.mkv --last-frame=420 --shots=s --at=403", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -i '" + dir + "/v.mkv' -vf 'select=eq(n\\,402)' -frames:v 1 '" +
                           dir + "/f.png'").c_str()),
              0);
    PngImage still, frame;
    ASSERT_TRUE(pngRead(dir + "/s/000403.png", &still));
    ASSERT_TRUE(pngRead(dir + "/f.png", &frame));
    ASSERT_EQ(frame.width, still.width);
    ASSERT_EQ(frame.height, still.height);
    double difference = 0;
    for (size_t i = 0; i < still.rgb.size(); ++i) difference += std::abs(still.rgb[i] - frame.rgb[i]);
    EXPECT_LT(difference / still.rgb.size(), 3.0) << "4:2:0 and compression change a little, not more";
    std::vector<double> rows = rowProfile(frame, false);
    EXPECT_GT(correlation(rows, rowProfile(still, false)), 0.95);
    EXPECT_LT(correlation(rows, rowProfile(still, true)), 0.5);
}

// On a terminal the progress is a bar redrawn in place with the frame, the
// share done, the speed and the time left.
TEST(Record, ProgressIsABarOnATerminal) {
    std::string dir = demoTempDir();
    std::string out = capture("cd '" + dir + "' && script -qec \"'" + std::string(ZIMBO_BINARY) +
                              "' --record=v.mp4 --last-frame=240 --size=320x240\" /dev/null");
    EXPECT_TRUE(exists(dir + "/v.mp4")) << out;
    EXPECT_NE(out.find("\rrecording ["), std::string::npos) << out;
    EXPECT_NE(out.find("frame 240/240 100%"), std::string::npos) << out;
    EXPECT_NE(out.find(" fps"), std::string::npos) << out;
    EXPECT_NE(out.find(" left"), std::string::npos) << out;
    EXPECT_NE(out.find("recorded 240 frames"), std::string::npos) << out;
}

}  // namespace
