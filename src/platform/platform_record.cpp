// The record backend: the offscreen context, with every frame read back and
// piped raw to ffmpeg, which encodes it as H.264. Two ffmpeg runs make the
// file: the first encodes the pictures as they come; the second, once the
// number of frames is known, lays exactly that much soundtrack under them
// and writes the container. Both write under hidden names beside the
// requested one, which only a complete video takes over.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/prctl.h>  // the encoder must not outlive us
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "platform.h"
#include "platform_internal.h"

static std::string recordPath;         // the file asked for
static std::string recordTargetPath;   // the file the video replaces: recordPath, links followed
static std::string recordVideoPath;    // first run's output: the pictures alone
static std::string recordOutputPath;   // second run's output, renamed to recordTargetPath at the end
static int recordWidth, recordHeight;  // the video's size; the picture sits in its 4:3 middle
static GLuint recordTarget;            // framebuffer of the video's size, 0 while the picture is the video
static int recordRate;                 // frames a second
static int recordPipe = -1;            // write end of the encoder's standard input
static FILE* recordLog;                // the running encoder's messages, for a failure report
static std::vector<unsigned char> recordPixels;  // one frame as GL reads it, bottom row first
static int recordFrames;               // frames handed to the encoder
static int recordExpected;             // frames the video will have, 0 when unknown
static long long recordStarted;        // monotonic ns of the first frame
static long long recordReported;       // monotonic ns of the last progress report
static volatile bool recordProgressLine;  // a progress bar is on the terminal's last line
static volatile bool recordAbandoned;    // the video is given up: no encoder left, nothing to complete

static volatile pid_t recordChild;     // the running ffmpeg, 0 when none; read by the signal handler
static bool (*recordSound)(int, long long, long long);  // the soundtrack under the video, null for none

static const int recordSampleRate = 44100;  // the soundtrack's stereo frames a second
static const long long recordSecond = 1000000000LL;

// ---- ending ----

// A failure, a signal or a second one leave no encoder behind; the hidden
// files go on the way out. Async-signal-safe.
static void recordAbandon() {
    recordAbandoned = true;
    if (recordChild > 0) {
        kill(recordChild, SIGKILL);
        while (waitpid(recordChild, nullptr, 0) < 0 && errno == EINTR) {
        }
        recordChild = 0;
    }
    // The message that follows starts on a line of its own.
    if (recordProgressLine && write(2, "\n", 1) == 1) recordProgressLine = false;
}

static void recordRemoveTemporaries() {
    for (std::string* path : {&recordVideoPath, &recordOutputPath})
        if (!path->empty()) outputDiscard(*path);
}

static void recordEndProgress() {
    if (recordProgressLine) std::fputc('\n', stderr);
    recordProgressLine = false;
}

static std::string recordProblem(const std::string& why) { return "cannot record to " + recordPath + ": " + why; }

// The first thing ffmpeg said (with -loglevel error, the cause), in the
// user's terms: without its "[component @ address]" prefix, and with the
// file named as asked for rather than by its hidden name.
static std::string recordEncoderMessage() {
    if (!recordLog) return "";
    std::rewind(recordLog);
    char line[512];
    while (std::fgets(line, sizeof line, recordLog)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) continue;
        if (text[0] == '[' && text.find(" @ ") != std::string::npos && text.find("] ") != std::string::npos)
            text.erase(0, text.find("] ") + 2);
        for (const std::string* hidden : {&recordOutputPath, &recordVideoPath})
            for (size_t at; !hidden->empty() && (at = text.find(*hidden)) != std::string::npos;)
                text.replace(at, hidden->size(), recordPath);
        return text;
    }
    return "";
}

// The run ends with status 1 and one line saying why; no encoder is left
// and nothing under the name asked for.
static void recordFail(const std::string& message) {
    // A signal gave the video up: the encoder's end is no failure of ours.
    if (recordAbandoned && pglutEndSignal()) return;
    pglutFail(recordProblem(message).c_str());
    recordAbandon();
    recordRemoveTemporaries();
    recordEndProgress();
}

// Waits for the running encoder; an empty string when it succeeded.
static std::string recordWaitEncoder() {
    int status = 0;
    pid_t child = recordChild;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    recordChild = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    std::string said = recordEncoderMessage();
    if (WIFSIGNALED(status)) return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 127 && said.empty()) return "ffmpeg could not be started";
    return "ffmpeg failed" + (said.empty() ? " (status " + std::to_string(WEXITSTATUS(status)) + ")" : ": " + said);
}

// ---- the encoder ----

static bool recordOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    for (const std::string& dir : platformSplit(path ? path : "/usr/bin:/bin", ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Starts ffmpeg with `args` reading `input` (-1 for nothing) as its
// standard input; its messages go to the log. False when it could not be
// started, which has been reported.
static bool recordSpawn(const std::vector<std::string>& args, int input) {
    std::vector<char*> argv;
    argv.push_back((char*)"ffmpeg");
    for (const std::string& arg : args) argv.push_back((char*)arg.c_str());
    argv.push_back(nullptr);
    // Each run's messages on their own, so that the first one is its cause.
    if (recordLog) std::fclose(recordLog);
    recordLog = std::tmpfile();
    if (!recordLog) {
        recordFail(std::string("no temporary file for ffmpeg's messages (") + std::strerror(errno) + ")");
        return false;
    }
    std::fflush(nullptr);
    // No signal may reach our handlers in the child, nor come between the
    // fork and the note of who the child is.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t child = fork();
    if (child == 0) {
        // Our handlers are not the encoder's (exec would reset them, but a
        // signal may come before it).
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction before;
            if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN && before.sa_handler != SIG_DFL)
                signal(sig, SIG_DFL);
        }
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Its own process group: Ctrl-C is ours to handle, and we end it.
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(input >= 0 ? input : null, 0);
        dup2(null, 1);
        dup2(fileno(recordLog), 2);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    if (child > 0) recordChild = child;
    int lost = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) recordFail(std::string("cannot start ffmpeg: ") + std::strerror(lost));
    return child > 0;
}

static std::string recordSize() { return std::to_string(recordWidth) + "x" + std::to_string(recordHeight); }

// The container follows the name's extension; a name without one gets MP4.
static bool recordHasExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot + 1 < path.size();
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
    bool started = recordSpawn({"-hide_banner", "-nostdin", "-loglevel", "error", "-xerror",
                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", recordSize(), "-framerate", std::to_string(recordRate),
                 "-i", "pipe:0",
                 // GL's rows run bottom up.
                 "-vf", "vflip",
                 "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                 "-f", "nut", "-y", recordVideoPath},
                ends[0]);
    close(ends[0]);
    if (!started) {
        close(ends[1]);
        return false;
    }
    recordPipe = ends[1];
    return true;
}

// The second run: the pictures of input 0, the sound of input 1 when
// there is one, into the container that the requested name asks for.
static std::vector<std::string> recordOutputArguments(bool withSound, const std::vector<std::string>& inputs,
                                                      const std::vector<std::string>& video) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-xerror"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-map", "0:v"});
    args.insert(args.end(), video.begin(), video.end());
    if (withSound) args.insert(args.end(), {"-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
    // Players can start before the whole file has arrived.
    args.insert(args.end(), {"-movflags", "+faststart"});
    if (!recordHasExtension(recordTargetPath)) args.insert(args.end(), {"-f", "mp4"});
    args.insert(args.end(), {"-y", recordOutputPath});
    return args;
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
    int rate = options.rate;
    recordPath = path;
    // 4:2:0 video needs even sides: an odd one gains a black row or column,
    // shared out with the bars around the picture.
    recordWidth = options.width + options.width % 2;
    recordHeight = options.height + options.height % 2;
    recordRate = rate;
    if (!recordOnPath("ffmpeg")) {
        *error = recordProblem("ffmpeg is not on the PATH (on Debian: apt-get install ffmpeg)");
        return false;
    }
    // Never a device, a FIFO or a directory, nor the link itself: only a
    // file, which the finished video replaces.
    bool stream;
    std::string why;
    if (!outputCheck(path, outputFile, &recordTargetPath, &stream, &why)) {
        *error = recordProblem(why);
        return false;
    }
    // Both hidden files are made now: a directory that cannot be written
    // fails here, not after minutes of drawing. The pictures alone go in
    // NUT, ffmpeg's own container.
    size_t slash = recordTargetPath.rfind('/');
    std::string dir = slash == std::string::npos ? "" : recordTargetPath.substr(0, slash + 1);
    if (!recordCreate(dir + "pictures.nut", &recordVideoPath, error)) return false;
    if (!recordCreate(recordTargetPath, &recordOutputPath, error)) {
        recordRemoveTemporaries();
        return false;
    }
    // Better to learn now than after the last frame that this ffmpeg lacks
    // an encoder or that the name's container takes no H.264 or AAC.
    std::string pictures = "color=s=16x16:r=" + std::to_string(rate) + ":d=0.1";
    std::string sound = "anullsrc=r=" + std::to_string(recordSampleRate) + ":cl=stereo";
    if (!recordSpawn(recordOutputArguments(true, {"-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", sound},
                                           {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-t", "0.1"}),
                     -1)) {
        *error = endFailure();
        return false;
    }
    why = recordWaitEncoder();
    if (!why.empty()) {
        recordRemoveTemporaries();
        *error = recordProblem(why);
        return false;
    }
    recordPixels.resize((size_t)recordWidth * recordHeight * 3);
    return true;
}

static std::string recordClock(double seconds) {
    long total = (long)(seconds + 0.5);
    char text[32];
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// A bar on a terminal, redrawn a few times a second; elsewhere (a log, CI)
// a plain line every few seconds.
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

// A video of another shape than the picture gets the picture in its
// middle, scaled, with black bars: never stretched.
static bool recordReadFrame() {
    if (recordWidth == pictureWidth() && recordHeight == pictureHeight()) {
        pictureRead(recordPixels.data());
        return true;
    }
    if (!recordTarget) {
        recordTarget = pictureMakeTarget(recordWidth, recordHeight);
        if (!recordTarget) {
            recordFail("cannot make a framebuffer of the video's size; try a smaller --size");
            return false;
        }
    }
    picturePresent(recordTarget, recordWidth, recordHeight);
    pictureReadTarget(recordTarget, recordWidth, recordHeight, recordPixels.data());
    return true;
}

static void recordFrame() {
    if (recordAbandoned) return;
    if (recordPipe < 0) {
        if (!recordStartEncoder()) return;
        recordStarted = recordReported = platformNowNs();
    }
    if (!recordReadFrame()) return;
    const unsigned char* data = recordPixels.data();
    size_t length = recordPixels.size();
    while (length > 0) {
        ssize_t written = write(recordPipe, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            // EPIPE: the encoder has gone; its own words say why.
            int lost = errno;
            close(recordPipe);
            recordPipe = -1;
            std::string why = recordWaitEncoder();
            return recordFail(why.empty() ? std::string("writing to ffmpeg: ") + std::strerror(lost) : why);
        }
        data += written;
        length -= (size_t)written;
    }
    ++recordFrames;
    recordExpected = platformExpectedFrames();
    recordProgress(false);
}

static void recordFinish() {
    int startFrame = platformOptions().startFrame;
    bool (*sound)(int, long long, long long) = recordSound;
    recordProgress(true);
    recordEndProgress();
    if (recordFrames == 0) return recordFail("no frame was drawn");
    close(recordPipe);
    recordPipe = -1;
    std::string why = recordWaitEncoder();
    if (!why.empty()) return recordFail(why);
    double seconds = (platformNowNs() - recordStarted) / (double)recordSecond;

    // Audio time 0 is the start of the first frame shown.
    long long perFrame = recordSampleRate / recordRate;
    long long first = (long long)(startFrame - 1) * perFrame, count = (long long)recordFrames * perFrame;
    std::vector<std::string> inputs = {"-f", "nut", "-i", recordVideoPath};
    int ends[2] = {-1, -1};
    if (sound) {
        if (pipe2(ends, O_CLOEXEC) != 0) return recordFail(std::string("cannot make a pipe: ") + std::strerror(errno));
        std::string sampleRate = std::to_string(recordSampleRate);
        inputs.insert(inputs.end(), {"-f", "s16le", "-ar", sampleRate, "-ac", "2", "-i", "pipe:0"});
    }
    bool started = recordSpawn(recordOutputArguments(sound != nullptr, inputs, {"-c:v", "copy"}), ends[0]);
    bool fed = true;
    if (sound) {
        close(ends[0]);
        if (started) fed = sound(ends[1], first, count);
        close(ends[1]);
    }
    if (!started) return;
    why = recordWaitEncoder();
    if (!why.empty()) return recordFail(why);
    // Stopped while the soundtrack went in: the video is given up.
    if (pglutEndSignal()) return recordAbandon();
    if (!fed) return recordFail("the soundtrack could not be handed to ffmpeg");
    if (!outputCommit(recordOutputPath, recordTargetPath, true, &why)) {
        recordOutputPath.clear();
        return recordFail("cannot complete the video: " + why);
    }
    recordOutputPath.clear();
    outputDiscard(recordVideoPath);
    recordVideoPath.clear();
    std::fprintf(stderr, "zimbokvarri: recorded %d frames (%s of video at %d fps) to %s in %s, %.1f fps\n",
                 recordFrames, recordClock((double)recordFrames / recordRate).c_str(), recordRate, recordPath.c_str(),
                 recordClock(seconds).c_str(), seconds > 0 ? recordFrames / seconds : 0.0);
}


static void recordClose() {
    if (!recordAbandoned) recordFinish();
    // Given up now or before: nothing of it stays.
    if (recordAbandoned) recordRemoveTemporaries();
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
