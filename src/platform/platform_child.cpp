// One way to start a child, for every child the demo has.
#include "child.h"

#include <sys/prctl.h>  // PR_SET_PDEATHSIG: the child must not outlive us
#include <unistd.h>

#include <cerrno>
#include <csignal>

bool childStart(void (*body)(void* context), void* context, volatile pid_t* child) {
    // Every signal waits until the child is known here and has put our
    // handlers away there.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction action;
            if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)
                signal(sig, SIG_DFL);
        }
        signal(SIGPIPE, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // We may have died before the request was in place.
        if (getppid() != parent) _exit(0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        body(context);
        _exit(127);
    }
    int error = errno;
    if (pid > 0) *child = pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return pid > 0;
}
