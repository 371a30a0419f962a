// Child processes: the soundtrack's player and the video's encoder. Each
// ends with the process that started it, whatever way that one ends, and
// starts free of this process's signal handling.
#ifndef ZIMBO_CHILD_H
#define ZIMBO_CHILD_H

#include <sys/types.h>

// Forks a child that runs `body(context)`, which must not return: it execs
// or ends with _exit. Before `body` runs, the child has asked for SIGKILL
// at this process's death (and has ended if that came first), every
// signal this process handles is back at its default action, SIGPIPE too
// (one ignored from the start stays ignored), and no signal is blocked.
// No handler of ours runs between the fork and the moment the child's id
// is in *child, so that a signal handler reading *child finds it. False
// with errno set when no child could be made.
bool childStart(void (*body)(void* context), void* context, volatile pid_t* child);

#endif
