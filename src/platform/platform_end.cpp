// How a run ends. Every way out (the demo's own end, Escape, the window
// closed, --last-frame, a terminating signal, an output that fails) only
// asks the loop to stop after the frame being run; the loop returns, and
// the program shuts down in order on its way back to main, which returns
// the status. Only a second signal, sent by someone who will not wait, ends
// the process in the handler, after undoing what must not outlive it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "output.h"
#include "platform.h"
#include "platform_internal.h"

static bool endAsked;                    // the run is to end after this frame
static std::string endFailed;            // the first failure's message, empty for none
static bool endFailureSaid;              // pglutExitStatus has said it
static volatile sig_atomic_t endSignal;  // the signal that asked the run to end, 0 for none
static pid_t endPid;                     // the process whose run the handlers end
static void (*endAbandon)();             // undoes at once what the backend is making
static void (*endKeep)();                // keeps what the demo wrote when the process ends at once

// The signals that end a process by default and that a user or the system
// sends to stop a program; faults (SEGV, BUS, ...) are not among them.
static const int endSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGPIPE, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                 SIGSTKFLT};

static void endOnSignal(int sig, siginfo_t* info, void*) {
    // A copy of us (a player, an encoder before its exec) is no run: it
    // meets the signal as if we had never caught it.
    if (endPid != getpid()) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    // A write into a pipe nobody reads, or past the file size limit, raises
    // the signal in the writer: the write then fails, and its error is
    // reported like any other. Sent by someone else, it ends the run.
    if ((sig == SIGPIPE || sig == SIGXFSZ) && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    if (endSignal) {
        // Asked twice: out at once, leaving no encoder and no hidden file.
        if (endAbandon) endAbandon();
        outputRemoveTemporaries();
        signal(sig, SIG_DFL);
        raise(sig);  // delivered, by default, once the handler returns
        return;
    }
    endSignal = sig;
    // A video cannot be finished once asked to stop, and an encoder that
    // has stopped reading must not keep the run waiting in a write: it is
    // given up now, and the run ends in order at the next frame.
    if (endAbandon) endAbandon();
}

void endCatchSignals(void (*abandon)()) {
    endPid = getpid();
    endAbandon = abandon;
    struct sigaction action = {};
    action.sa_sigaction = endOnSignal;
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
    for (int sig : endSignals) take(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

bool endRequested() { return endAsked || endSignal || !endFailed.empty(); }
void endRequest() { endAsked = true; }
const std::string& endFailure() { return endFailed; }

void platformAbandonNothing() {}

void pglutAbruptEndFunc(void (*keep)()) { endKeep = keep; }

void endAbruptly() {
    void (*keep)() = endKeep;
    endKeep = nullptr;
    if (keep) keep();
}

int endSignalled() { return endSignal; }

int pglutEndSignal() {
    // A screensaver, or whoever lent the window, stops the demo with
    // SIGTERM (or SIGINT) when it is done with it: the ordinary end there.
    if (platformOptions().lent && (endSignal == SIGTERM || endSignal == SIGINT)) return 0;
    return endSignal;
}
void pglutLeaveMainLoop() { endRequest(); }

void pglutFail(const char* message) {
    if (endFailed.empty()) endFailed = *message ? message : "failed";
}

int pglutFailed() { return !endFailed.empty(); }

int pglutExitStatus() {
    if (endFailed.empty()) return 0;
    if (!endFailureSaid) {
        // Whatever was being written is gone before the user reads why.
        outputRemoveTemporaries();
        std::fprintf(stderr, "zimbokvarri: %s\n", endFailed.c_str());
        endFailureSaid = true;
    }
    return 1;
}
