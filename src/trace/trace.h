// The --trace log: one JSON object per line, written as events happen, so a
// test or a curious viewer can follow the timeline frame by frame.
#ifndef ZIMBO_TRACE_H
#define ZIMBO_TRACE_H

// Opens the log ("-" is standard output). Returns 0 when it cannot.
int traceOpen(const char* path);
// The display call being run; events are stamped with it (0 at start-up).
void traceSetFrame(int frame);
void traceScene(const char* name);
void traceWrite(int id, const char* text, int x, int y, int size);
void traceRemove(int id);
void traceClear(int count);
void traceBox(float x, float y, float z);
// The frame is run unseen, skipped to keep time with the soundtrack.
void traceSkip();
void traceExit(int status);

#endif
