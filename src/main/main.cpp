// zimbokvarri: a self-running real-time demo.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo.h"
#include "platform.h"
#include "trace.h"

static const char usage[] =
    "usage: zimbokvarri [options]\n"
    "Plays the demo full screen with its soundtrack: the MP3 file 'music' in\n"
    "the working directory if there is one, else music of its own. Escape quits.\n"
    "A value follows its option after an equals sign, as shown.\n"
    "\n"
    "  --window          a 640x480 window instead of full screen\n"
    "  --offscreen       draw without a display, as fast as the machine allows\n"
    "  --size=WxH        window or video size (default 640x480); the picture is\n"
    "                    the largest 4:3 one inside it, scaled to a full screen\n"
    "  --every-frame     show every frame, in slow motion where the machine is\n"
    "                    too slow, instead of skipping late ones\n"
    "  -pal              50 frames a second instead of 60 (also -ntsc, -vesa)\n"
    "  --record=FILE     record a video (H.264, with the soundtrack) instead of\n"
    "                    showing the demo; needs ffmpeg\n"
    "  --start=N         start at frame N (the frames before it run unseen)\n"
    "  --last-frame=N    end after frame N has been shown\n"
    "  --shots=DIR       save the frames listed by --at as DIR/NNNNNN.png\n"
    "  --at=LIST         frame numbers and ranges, e.g. 1,400-410, among the\n"
    "                    frames the run shows\n"
    "  --music=FILE      play the MP3 file FILE as the soundtrack; --music=none\n"
    "                    plays none\n"
    "  --music           play the usual soundtrack where the demo is quiet\n"
    "  --loop            start again after the closing scene, until stopped\n"
    "  --window-id=ID    draw into the X window ID (decimal or 0x hex) that\n"
    "                    another program made, as a screensaver's hack does;\n"
    "                    without it, into $XSCREENSAVER_WINDOW if that is set\n"
    "  --root            draw into the root window (or a screensaver's)\n"
    "                    In these two the demo loops, is quiet, takes no keys\n"
    "                    and ends with status 0 on SIGTERM or the window's end.\n"
    "  --trace=FILE      log scenes and captions as JSON lines (- is stdout)\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// One line that names the culprit; the whole usage is a --help away.
static int usageError(const char* message) {
    std::fprintf(stderr, "zimbokvarri: %s (try --help)\n", message);
    return 2;
}

// A run stopped by a signal ends as the signal would have ended it, now
// that everything is shut down in order.
static void dieOfSignal(int sig) {
    std::fflush(nullptr);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

// Standard output may be a full disk or a closed pipe: that is a failure,
// not a silent success.
static int printAndEnd(const char* text) {
    if (std::fputs(text, stdout) == EOF || std::fflush(stdout) == EOF) {
        std::fprintf(stderr, "zimbokvarri: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // The demo's own options are taken out here; the platform takes its own
    // and refuses whatever is left.
    const char* tracePath = nullptr;
    const char* music = nullptr;
    bool musicAsked = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return printAndEnd(usage);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            return printAndEnd("zimbokvarri " ZIMBO_VERSION "\n");
        } else if (std::strncmp(argv[i], "--trace=", 8) == 0) {
            tracePath = argv[i] + 8;
            if (!*tracePath) return usageError("--trace needs a file name (- for standard output)");
        } else if (std::strncmp(argv[i], "--music=", 8) == 0) {
            music = argv[i] + 8;
            if (!*music) return usageError("--music needs an MP3 file name, or none");
            musicAsked = true;
        } else if (std::strcmp(argv[i], "--music") == 0 && i + 1 < argc && argv[i + 1][0] != '-') {
            // Not an option with no value and a stray word: the value goes
            // after an equals sign, as for the platform's options.
            return usageError("--music takes its value after an equals sign: use --music=FILE");
        } else if (std::strcmp(argv[i], "--music") == 0) {
            musicAsked = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            return usageError("--trace takes its value after an equals sign: use --trace=FILE");
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;

    // The soundtrack and the trace are told to the platform, which keeps
    // every output apart from them; and the run's length, so that --at is
    // checked against the frames the run shows, and long work can show how
    // far it has got. Standard output is no file to keep apart.
    if (const char* error = demoSetMusic(music, musicAsked)) return usageError(error);
    if (tracePath && std::strcmp(tracePath, "-") != 0) pglutWritesFile(tracePath, "--trace");
    pglutRunLength(demoFrames);
    bool usage = false;
    if (const char* error = pglutInit(&argc, argv, &usage)) {
        if (usage) return usageError(error);
        std::fprintf(stderr, "zimbokvarri: %s\n", error);
        return 1;
    }
    // Before the first frame, so that a log that cannot be written costs no
    // run; what pglutInit opened is taken back.
    std::string traceError;
    if (tracePath && !traceOpen(tracePath, &traceError)) {
        pglutFail(traceError.c_str());
        pglFinish();
        return pglutExitStatus();
    }

    initDemo();
    pglutReshapeFunc(reshape);
    pglutDisplayFunc(display);
    pglutKeyboardFunc(keyboard);
    // Returns however the run ends; everything is shut down on the way back.
    pglutMainLoop();
    int status = demoFinish();
    if (int sig = pglutEndSignal()) dieOfSignal(sig);
    return status;
}
