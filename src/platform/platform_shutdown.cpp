// How a run ends. Every way out (the chain's end, Escape, the window
// closed, --last-frame, a terminating signal) comes through pglFinish,
// which completes the video or closes the display, and through pglutExit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform.h"
#include "platform_internal.h"

static bool shutdownFinished;                 // pglFinish has run
static volatile sig_atomic_t shutdownSignal;  // the signal that asked the run to end, 0 for none

// The signals that end a process by default and that a user or the system
// sends to stop a program. SIGPIPE is left to whoever writes to a pipe.
static const int shutdownSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,  SIGUSR2,
                                      SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

static void shutdownOnSignal(int sig) {
    if (void (*undo)() = platformBackend().onSignal) {
        undo();
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    // The loop ends at its next frame and the run ends in order; the handler
    // was reset on entry, so a second signal ends the process at once.
    shutdownSignal = sig;
}

void platformCatchSignals() {
    struct sigaction action = {};
    action.sa_handler = shutdownOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : shutdownSignals) {
        // A signal ignored when we were started (nohup, a background job's
        // SIGINT) stays ignored.
        struct sigaction before;
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

int pglutEndSignal() { return shutdownSignal; }

void pglFinish() {
    if (shutdownFinished) return;
    shutdownFinished = true;
    const PlatformOptions& options = platformOptions();
    int shown = platformFramesShown(), skipped = platformFramesSkipped();
    if (options.startFrame > 1 && pglutFrame() > 0 && shown + skipped == 0 && !shutdownSignal) {
        // The chain ended before reaching --start: nothing was shown.
        std::string message = "--start=" + std::to_string(options.startFrame) +
                              " is past the end of the demo (its last frame is " + std::to_string(pglutFrame() - 1) +
                              ")";
        if (platformBackend().abandon) platformBackend().abandon(message);
        std::fprintf(stderr, "zimbokvarri: %s\n", message.c_str());
        std::exit(1);
    }
    platformBackend().finish();
    if (skipped > 0)
        std::fprintf(stderr,
                     "zimbokvarri: showed %d of %d frames; %d came too late on this machine and %s skipped to "
                     "keep time with the soundtrack (--every-frame shows them all, in slow motion)\n",
                     shown, shown + skipped, skipped, skipped == 1 ? "was" : "were");
}

void pglutExit(int status) {
    if (int sig = shutdownSignal) {
        std::fflush(nullptr);
        signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
    }
    std::exit(status);
}
