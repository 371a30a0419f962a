// How a run ends. Every orderly way out (the chain's end, Escape, the
// window closed, --last-frame, a terminating signal) comes through
// pglFinish, which completes the video or closes the display, and through
// pglutExit. A failed output ends the run through pglutFail; a second
// signal, or any signal while recording, ends it at once in the handler.
// Hidden files are removed on each of these ways.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output.h"
#include "platform.h"
#include "platform_internal.h"

static bool shutdownFinished;                 // pglFinish has run
static volatile sig_atomic_t shutdownSignal;  // the signal that asked the run to end, 0 for none
static pid_t shutdownPid;                     // the process whose run the handlers end

// The signals that end a process by default and that a user or the system
// sends to stop a program; faults (SEGV, BUS, ...) are not among them.
static const int shutdownSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                      SIGPIPE, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                      SIGSTKFLT};

// Dies of `sig` at once, leaving no hidden file and no encoder behind.
static void shutdownNow(int sig) {
    if (void (*undo)() = platformBackend().onSignal) undo();
    outputRemoveTemporaries();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered, by default, once the handler returns
}

static void shutdownOnSignal(int sig, siginfo_t* info, void*) {
    // A copy of us (a decoder, an encoder before its exec) is no run: it
    // meets the signal as if we had never caught it.
    if (shutdownPid != getpid()) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    // A write into a pipe nobody reads, or past the file size limit, raises
    // the signal in the writer: the write then fails, and its error is
    // reported like any other. Sent by someone else, it ends the run.
    if ((sig == SIGPIPE || sig == SIGXFSZ) && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    if (platformBackend().onSignal || shutdownSignal) {
        shutdownNow(sig);
        return;
    }
    // The loop ends at its next frame and the run ends in order; a second
    // signal ends the process at once.
    shutdownSignal = sig;
}

void platformCatchSignals() {
    shutdownPid = getpid();
    struct sigaction action = {};
    action.sa_sigaction = shutdownOnSignal;
    // Writes go on after a signal that asks for an orderly end; sleeps and
    // the window's wait for events still return at once.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    auto take = [&](int sig) {
        // A signal ignored when we were started (nohup, a background job's
        // SIGINT) stays ignored, and one a library handles stays its own.
        struct sigaction before;
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) sigaction(sig, &action, nullptr);
    };
    for (int sig : shutdownSignals) take(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

int pglutEndSignal() { return shutdownSignal; }

void pglFinish() {
    if (shutdownFinished) return;
    shutdownFinished = true;
    const PlatformOptions& options = platformOptions();
    PglutPresentStats stats = pglutPresentStats();
    int shown = stats.shown, skipped = stats.skipped;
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

void pglutFail(const char* message) {
    if (const PlatformBackend* backend = platformChosenBackend())
        if (backend->onSignal) backend->onSignal();
    outputRemoveTemporaries();
    std::fprintf(stderr, "zimbokvarri: %s\n", message);
    std::exit(1);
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
