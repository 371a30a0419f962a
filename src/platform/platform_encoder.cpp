// The encoder: ffmpeg in a process of its own, its arguments for each run,
// and what it said when it failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "platform_internal.h"

static volatile pid_t encoderChild;  // the running ffmpeg, 0 when none; read by the signal path
static FILE* encoderLog;             // the running ffmpeg's messages, for a failure report

// The container follows the name's extension; a name without one gets MP4.
static bool encoderHasExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot + 1 < path.size();
}

// Every argument ffmpeg is given, for each run.
static std::vector<std::string> encoderArguments(const EncoderJob& job, EncoderRun run, bool withSound) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-xerror"};
    auto add = [&args](std::initializer_list<std::string> more) { args.insert(args.end(), more); };
    std::string rate = std::to_string(job.rate), sampleRate = std::to_string(job.sampleRate);
    if (run == encoderPictures) {
        add({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(job.width) + "x" + std::to_string(job.height),
             "-framerate", rate, "-i", "pipe:0",
             // GL's rows run bottom up.
             "-vf", "vflip", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
             "-f", "nut", "-y", job.pictures});
        return args;
    }
    // The pictures of input 0, the sound of input 1 when there is one, into
    // the container that the requested name asks for. The check makes a
    // tenth of a second of it from ffmpeg's own test sources, so that an
    // ffmpeg that lacks an encoder, or a container that takes no H.264 or
    // AAC, is found before the first frame rather than after the last.
    if (run == encoderCheck) {
        add({"-f", "lavfi", "-i", "color=s=16x16:r=" + rate + ":d=0.1", "-f", "lavfi", "-i",
             "anullsrc=r=" + sampleRate + ":cl=stereo"});
    } else {
        add({"-f", "nut", "-i", job.pictures});
        if (withSound) add({"-f", "s16le", "-ar", sampleRate, "-ac", "2", "-i", "pipe:0"});
    }
    add({"-map", "0:v"});
    if (run == encoderCheck) add({"-c:v", "libx264", "-pix_fmt", "yuv420p", "-t", "0.1"});
    else add({"-c:v", "copy"});
    if (withSound) add({"-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
    // Players can start before the whole file has arrived.
    add({"-movflags", "+faststart"});
    if (!encoderHasExtension(job.target)) add({"-f", "mp4"});
    add({"-y", job.output});
    return args;
}

bool encoderFound() {
    const char* path = std::getenv("PATH");
    for (const std::string& dir : platformSplit(path ? path : "/usr/bin:/bin", ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// What ffmpeg's process is started with.
struct EncoderExec {
    char** argv;
    int input;  // its standard input, -1 for nothing
    int log;    // its standard error
};

// Runs in ffmpeg's process.
static void encoderExec(void* context) {
    const EncoderExec& exec = *static_cast<EncoderExec*>(context);
    // Its own process group: Ctrl-C is ours to handle, and we end it.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(exec.input >= 0 ? exec.input : null, 0);
    dup2(null, 1);
    dup2(exec.log, 2);
    execvp("ffmpeg", exec.argv);
    _exit(127);
}

bool encoderStart(const EncoderJob& job, EncoderRun run, bool withSound, int input, std::string* error) {
    std::vector<std::string> args = encoderArguments(job, run, withSound);
    std::vector<char*> argv;
    argv.push_back((char*)"ffmpeg");
    for (const std::string& arg : args) argv.push_back((char*)arg.c_str());
    argv.push_back(nullptr);
    // Each run's messages on their own, so that the first one is its cause.
    if (encoderLog) std::fclose(encoderLog);
    encoderLog = std::tmpfile();
    if (!encoderLog) {
        *error = std::string("no temporary file for ffmpeg's messages (") + std::strerror(errno) + ")";
        return false;
    }
    EncoderExec exec = {argv.data(), input, fileno(encoderLog)};
    if (childStart(encoderExec, &exec, &encoderChild)) return true;
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    return false;
}

// The first thing ffmpeg said (with -loglevel error, the cause), in the
// user's terms: without its "[component @ address]" prefix, and with the
// file named as asked for rather than by its hidden name.
static std::string encoderMessage(const EncoderJob& job) {
    if (!encoderLog) return "";
    std::rewind(encoderLog);
    char line[512];
    while (std::fgets(line, sizeof line, encoderLog)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (text.empty()) continue;
        if (text[0] == '[' && text.find(" @ ") != std::string::npos && text.find("] ") != std::string::npos)
            text.erase(0, text.find("] ") + 2);
        for (const std::string* hidden : {&job.output, &job.pictures})
            for (size_t at; !hidden->empty() && (at = text.find(*hidden)) != std::string::npos;)
                text.replace(at, hidden->size(), job.asked);
        return text;
    }
    return "";
}

std::string encoderWait(const EncoderJob& job) {
    int status = 0;
    pid_t child = encoderChild, ended = -1;
    while (child > 0 && (ended = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    encoderChild = 0;
    // The signal path has ended it already.
    if (ended != child) return "ffmpeg was stopped";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    std::string said = encoderMessage(job);
    if (WIFSIGNALED(status)) return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 127 && said.empty()) return "ffmpeg could not be started";
    return "ffmpeg failed" + (said.empty() ? " (status " + std::to_string(WEXITSTATUS(status)) + ")" : ": " + said);
}

void encoderStop() {
    pid_t child = encoderChild;
    if (child <= 0) return;
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    encoderChild = 0;
}
