// The --trace log: one JSON object per line, written as events happen, so a
// test or a curious viewer can follow the timeline frame by frame on
// standard output or through a FIFO. A log to a file is written under a
// hidden name and takes its own at the exit event, complete.
#ifndef ZIMBO_TRACE_H
#define ZIMBO_TRACE_H

#include <string>

// Opens the log: "-" is standard output; a device or FIFO is written
// straight through; a file is replaced when the log is complete. False
// with a one-line *error when it cannot.
bool traceOpen(const char* path, std::string* error);
// The display call being run; events are stamped with it (0 at start-up).
void traceSetFrame(int frame);
void traceScene(const char* name);
void traceWrite(int id, const char* text, int x, int y, int size);
void traceRemove(int id);
void traceClear(int count);
void traceBox(float x, float y, float z);
// The frame is run unseen, skipped to keep time with the soundtrack.
void traceSkip();
// The chain starts again (--loop), the `loop`-th time round.
void traceLoop(int loop);
// The last event; completes the log. A write error in any event ends the
// run with status 1 (pglutFail) and the log takes no more lines.
void traceExit(int status);
// Closes the log of a run that failed: a file's hidden copy is removed.
void traceAbandon();

#endif
