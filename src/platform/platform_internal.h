// The contract between the shared platform code (platform.cpp) and its
// backends (platform_window.cpp, platform_offscreen.cpp, and
// platform_record.cpp on top of the offscreen one).
#ifndef ZIMBO_PLATFORM_INTERNAL_H
#define ZIMBO_PLATFORM_INTERNAL_H

#include <string>

// ---- supplied by the backends ----
// Open the display or context; on failure fill *error and return false.
bool windowOpen(int width, int height, bool fullscreen, int* argc, char** argv, std::string* error);
void windowMainLoop();
void windowSwap();
void windowFinish();

bool offscreenOpen(int width, int height, std::string* error);
void offscreenMainLoop();
void offscreenSwap();
void offscreenFinish();

// The recorder rides on the offscreen context: it is opened after it.
bool recordOpen(const std::string& path, int width, int height, int rate, std::string* error);
// Reads the frame just drawn back and hands it to the encoder; `expected`
// is the number of frames the video will have (0 when unknown), for progress.
void recordFrame(int expected);
// Completes the video, with the soundtrack under it when `sound` is given,
// and puts it under the name asked for. On failure reports it, leaves
// nothing under that name and ends the process with status 1.
void recordFinish(int startFrame, bool (*sound)(int fd, long long first, long long count));
// Gives the recording up: reports `why`, removes what was written, ends
// the process with status 1.
[[noreturn]] void recordAbandon(const std::string& why);

// ---- used by the backends ----
// The application's callbacks go through these, never directly.
void platformCallReshape(int width, int height);
// Runs one frame (one display call); returns false once the loop must end.
bool platformCallDisplay();
void platformCallKeyboard(unsigned char key, int x, int y);
// Frame period in nanoseconds (1/60 s, 1/50 s with -pal).
long long platformFramePeriodNs();
// Monotonic time in nanoseconds, for pacing and progress.
long long platformNowNs();

#endif
