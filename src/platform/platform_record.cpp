// The record backend: the offscreen context, with every frame read back and
// piped raw to ffmpeg, which encodes it as H.264. Two ffmpeg runs make the
// file: the first encodes the pictures as they come; the second, once the
// number of frames is known, lays exactly that much soundtrack under them
// and writes the container. Both write under hidden names beside the
// requested one, which only a complete video takes over.
#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "platform.h"
#include "platform_internal.h"

static EncoderJob recordJob;           // the files and the format; the picture sits in the video's 4:3 middle
static GLuint recordTarget;            // framebuffer of the video's size, 0 while the picture is the video
static int recordPipe = -1;            // write end of the encoder's standard input, which never blocks
static std::vector<unsigned char> recordPixels;  // one frame as GL reads it, bottom row first
static int recordFrames;               // frames handed to the encoder
static int recordExpected;             // frames the video will have, 0 when unknown
static long long recordStarted;        // monotonic ns of the first frame
static long long recordReported;       // monotonic ns of the last progress report
static volatile bool recordProgressLine;  // a progress bar is on the terminal's last line
static volatile bool recordAbandoned;    // the video is given up: no encoder left, nothing to complete

static bool (*recordSound)(int, long long, long long);  // the soundtrack under the video, null for none

static const int recordSampleRate = 44100;  // the soundtrack's stereo frames a second
static const long long recordSecond = 1000000000LL;

static std::string recordProblem(const std::string& why) { return "cannot record to " + recordJob.asked + ": " + why; }

// ---- the encoder ----

static void recordFail(const std::string& message);

// Starts ffmpeg for `run`; false when it could not be, and the recording
// has failed.
static bool recordSpawn(EncoderRun run, bool withSound, int input) {
    std::string why;
    if (encoderStart(recordJob, run, withSound, input, &why)) return true;
    recordFail(why);
    return false;
}

// An encoder that has taken nothing for outputStallSeconds hangs.
static std::string recordStalled() {
    return "ffmpeg stopped reading for " + std::to_string(outputStallSeconds) + " s";
}

// The frame just read goes to the encoder. False when it could not, and
// the recording has failed: the encoder has ended (its own words say why),
// or it hangs.
static bool recordHandOver() {
    if (outputWriteAll(recordPipe, recordPixels.data(), recordPixels.size())) return true;
    int lost = errno;
    if (lost == ETIMEDOUT) {
        recordFail(recordStalled());
        return false;
    }
    close(recordPipe);
    recordPipe = -1;
    std::string why = encoderWait(recordJob);
    recordFail(why.empty() ? std::string("writing to ffmpeg: ") + std::strerror(lost) : why);
    return false;
}

// ---- progress ----

static std::string recordClock(double seconds) {
    long total = (long)(seconds + 0.5);
    char text[32];
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The clock of the rate and the time left starts with the encoder.
static void recordProgressStart() { recordStarted = recordReported = platformNowNs(); }

// A bar on a terminal, redrawn a few times a second; elsewhere (a log, CI)
// a plain line every few seconds. `last` draws the bar once more, whole.
static void recordProgress(bool last) {
    int expected = recordExpected;
    static const bool terminal = isatty(2);
    long long now = platformNowNs();
    long long every = terminal ? recordSecond / 8 : 5 * recordSecond;
    if (!last && now - recordReported < every) return;
    if (!terminal && last) return;
    recordReported = now;
    double elapsed = (now - recordStarted) / (double)recordSecond;
    double fps = elapsed > 0 ? recordFrames / elapsed : 0;
    std::string left, share, count = std::to_string(recordFrames);
    int percent = 0;
    if (expected > 0) {
        int done = recordFrames < expected ? recordFrames : expected;
        percent = (int)(100LL * done / expected);
        share = " " + std::to_string(percent) + "%";
        count += "/" + std::to_string(expected);
        if (fps > 0) left = "  " + recordClock((expected - done) / fps) + " left";
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.0f fps", fps);
    if (terminal) {
        std::string bar;
        if (expected > 0) {
            const int width = 24;
            int filled = percent * width / 100;
            bar = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
        }
        std::fprintf(stderr, "\rrecording %sframe %s%s%s%s\033[K", bar.c_str(), count.c_str(), share.c_str(), rate,
                     left.c_str());
        recordProgressLine = true;
    } else {
        std::fprintf(stderr, "zimbokvarri: recording frame %s%s%s%s\n", count.c_str(), share.c_str(), rate, left.c_str());
    }
    std::fflush(stderr);
}

// The bar's line is ended, so that what follows starts on a line of its
// own. Async-signal-safe.
static void recordProgressEnd() {
    if (recordProgressLine && write(2, "\n", 1) == 1) recordProgressLine = false;
}

// The last word of a complete recording, whose pictures took `seconds`.
static void recordSummary(double seconds) {
    std::fprintf(stderr, "zimbokvarri: recorded %d frames (%s of video at %d fps) to %s in %s, %.1f fps\n",
                 recordFrames, recordClock((double)recordFrames / recordJob.rate).c_str(), recordJob.rate,
                 recordJob.asked.c_str(),
                 recordClock(seconds).c_str(), seconds > 0 ? recordFrames / seconds : 0.0);
}

// ---- ending ----

// Gives the video up at once: no encoder is left, and the progress line
// is ended. Async-signal-safe: a terminating signal calls it, and so does
// pglFinish after a failure; the hidden files go with recordEnd, or with
// the platform's own clean-up after a second signal.
static void recordAbandon() {
    recordAbandoned = true;
    encoderStop();
    recordProgressEnd();
}

// Every end of a recording comes here, complete or not: nothing runs on
// and nothing hidden stays. A complete video has been renamed into place
// before; what is left are the pictures alone.
static void recordEnd() {
    recordAbandon();
    if (recordPipe >= 0) close(recordPipe);
    recordPipe = -1;
    for (std::string* path : {&recordJob.pictures, &recordJob.output}) {
        if (!path->empty()) outputDiscard(*path);
        path->clear();
    }
}

// The run ends with status 1 and one line saying why; no encoder is left
// and nothing under the name asked for.
static void recordFail(const std::string& message) {
    // A signal gave the video up: the encoder's end is no failure of ours.
    if (!(recordAbandoned && pglutEndSignal())) pglutFail(recordProblem(message).c_str());
    recordEnd();
}

// ---- the backend ----

// A hidden file beside the target, with the extension that tells ffmpeg
// the container: the target's own, or that of `like`.
static bool recordCreate(const std::string& like, std::string* path, std::string* error) {
    int fd = outputCreateTemporary(like, path, error);
    if (fd < 0) {
        *error = recordProblem(*error);
        return false;
    }
    close(fd);
    return true;
}

void pglutRecordSoundFunc(bool (*sound)(int, long long, long long)) { recordSound = sound; }

static bool recordOpen(int*, char**, std::string* error) {
    if (!offscreenOpenContext(error)) return false;
    const PlatformOptions& options = platformOptions();
    const std::string& path = options.recordPath;
    recordJob.asked = path;
    // 4:2:0 video needs even sides: an odd one gains a black row or column,
    // shared out with the bars around the picture.
    recordJob.width = options.width + options.width % 2;
    recordJob.height = options.height + options.height % 2;
    recordJob.rate = options.rate;
    recordJob.sampleRate = recordSampleRate;
    if (!encoderFound()) {
        *error = recordProblem("ffmpeg is not on the PATH (on Debian: apt-get install ffmpeg)");
        return false;
    }
    // Never a device, a FIFO or a directory, nor the link itself: only a
    // file, which the finished video replaces.
    bool stream;
    std::string why;
    if (!outputCheck(path, outputFile, &recordJob.target, &stream, &why)) {
        *error = recordProblem(why);
        return false;
    }
    // Both hidden files are made now: a directory that cannot be written
    // fails here, not after minutes of drawing. The pictures alone go in
    // NUT, ffmpeg's own container.
    size_t slash = recordJob.target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : recordJob.target.substr(0, slash + 1);
    if (!recordCreate(dir + "pictures.nut", &recordJob.pictures, error)) return false;
    if (!recordCreate(recordJob.target, &recordJob.output, error)) {
        recordEnd();
        return false;
    }
    if (!encoderStart(recordJob, encoderCheck, true, -1, &why)) {
        recordEnd();
        *error = recordProblem(why);
        return false;
    }
    why = encoderWait(recordJob);
    if (!why.empty()) {
        recordEnd();
        *error = recordProblem(why);
        return false;
    }
    recordPixels.resize((size_t)recordJob.width * recordJob.height * 3);
    return true;
}

static bool recordStartEncoder() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        recordFail(std::string("cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    // A larger pipe lets drawing and encoding overlap by more than a sliver
    // of a frame; the default size is no failure.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    bool started = recordSpawn(encoderPictures, false, ends[0]);
    close(ends[0]);
    if (!started) {
        close(ends[1]);
        return false;
    }
    // Our end never blocks, so that an encoder that stops reading is noticed.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    recordPipe = ends[1];
    return true;
}

// A video of another shape than the picture gets the picture in its
// middle, scaled, with black bars: never stretched.
static bool recordReadFrame() {
    int width = recordJob.width, height = recordJob.height;
    if (width == pictureWidth() && height == pictureHeight()) {
        pictureRead(recordPixels.data());
        return true;
    }
    if (!recordTarget) {
        recordTarget = pictureMakeTarget(width, height);
        if (!recordTarget) {
            recordFail("cannot make a framebuffer of the video's size; try a smaller --size");
            return false;
        }
    }
    picturePresent(recordTarget, width, height);
    pictureReadTarget(recordTarget, width, height, recordPixels.data());
    return true;
}

static void recordFrame() {
    if (recordAbandoned) return;
    if (recordPipe < 0) {
        if (!recordStartEncoder()) return;
        recordProgressStart();
    }
    if (!recordReadFrame()) return;
    if (!recordHandOver()) return;
    ++recordFrames;
    recordExpected = platformExpectedFrames();
    recordProgress(false);
}

// The pictures are complete: the second run lays the soundtrack under
// them into the file asked for, which then takes the requested name.
static void recordFinish() {
    int startFrame = platformOptions().startFrame;
    bool (*sound)(int, long long, long long) = recordSound;
    recordProgress(true);
    recordProgressEnd();
    if (recordFrames == 0) return recordFail("no frame was drawn");
    close(recordPipe);
    recordPipe = -1;
    std::string why = encoderWait(recordJob);
    if (!why.empty()) return recordFail(why);
    double seconds = (platformNowNs() - recordStarted) / (double)recordSecond;

    // Audio time 0 is the start of the first frame shown.
    long long perFrame = recordSampleRate / recordJob.rate;
    long long first = (long long)(startFrame - 1) * perFrame, count = (long long)recordFrames * perFrame;
    int ends[2] = {-1, -1};
    if (sound && pipe2(ends, O_CLOEXEC) != 0) return recordFail(std::string("cannot make a pipe: ") + std::strerror(errno));
    bool started = recordSpawn(encoderOutput, sound != nullptr, ends[0]);
    bool fed = true;
    int lost = 0;
    if (sound) {
        close(ends[0]);
        if (started) {
            fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
            fed = sound(ends[1], first, count);
            lost = errno;
        }
        close(ends[1]);
    }
    if (!started) return;
    if (!fed && lost == ETIMEDOUT) return recordFail(recordStalled());
    why = encoderWait(recordJob);
    if (!why.empty()) return recordFail(why);
    // Stopped while the soundtrack went in: the video is given up.
    if (pglutEndSignal()) return;
    if (!fed) return recordFail("the soundtrack could not be handed to ffmpeg");
    if (!outputCommit(recordJob.output, recordJob.target, true, &why)) {
        recordJob.output.clear();
        return recordFail("cannot complete the video: " + why);
    }
    recordJob.output.clear();
    recordSummary(seconds);
}

static void recordClose() {
    if (!recordAbandoned) recordFinish();
    recordEnd();
    offscreenCloseContext();
}

// No clock: every frame once, as fast as it goes.
static void recordRun() {
    while (platformStep(false)) {
    }
}

const PlatformBackend platformRecordBackend = {
    recordOpen, platformDefaultPictureSize, recordRun, recordFrame, recordClose, recordAbandon,
};
