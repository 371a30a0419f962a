// The platform's top: the one place that chooses a backend, opens it, runs
// it and shuts it down. The pieces below it (options, picture, stills, the
// end of a run, the frame step) are handed what they need and never call
// back up.
#include <cstdio>
#include <cstring>
#include <string>

#include "output.h"
#include "platform.h"
#include "platform_internal.h"

#ifdef ZIMBO_SANITIZE
#include <dlfcn.h>  // keeping Mesa's driver loaded, see platformPinDriver
#include <link.h>
#endif

static const PlatformBackend* platformBackend;  // chosen and opened by pglutInit; null before
static std::string platformError;               // message returned by pglutInit
static bool platformFinished;                   // pglFinish has run

#ifdef ZIMBO_SANITIZE
// Sanitized builds keep Mesa's DRI driver loaded until the process ends.
// Closing the display or terminating EGL unloads it, and LeakSanitizer's
// exit check would then find the objects the driver keeps in its own
// globals with neither roots nor a module name: reported as leaks that no
// suppression can single out. A reference that is never dropped keeps it.
static int platformPinDriver(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

// What a second signal undoes at once: the chosen backend's work, if any.
static void platformAbandon() {
    if (platformBackend) platformBackend->abandon();
}

void platformDefaultPictureSize(int* width, int* height) {
    *width = 640;
    *height = 480;
}

void platformAbandonNothing() {}

const char* pglutInit(int* argc, char** argv, bool* usage) {
    if (usage) *usage = true;
    if (const char* error = optionsParse(*argc, argv)) return error;
    if (usage) *usage = false;
    *argc = 1;
    argv[1] = nullptr;

    const PlatformOptions& options = platformOptions();
    const PlatformBackend* backend = !options.recordPath.empty() ? &platformRecordBackend
                                     : options.offscreen          ? &platformOffscreenBackend
                                     : options.lent               ? &platformLentBackend
                                                                  : &platformWindowBackend;
    platformBackend = backend;
    // From here on a signal finds the backend that cleans up after it.
    endCatchSignals(platformAbandon);
    std::string error;
    bool opened = backend->open(argc, argv, &error);
    if (opened) {
        // The picture has the demo's 4:3 shape: the largest that fits the
        // size asked for, else what the backend finds best.
        int width = 640, height = 480, preferred, preferredHeight;
        if (options.sizeGiven) {
            platformFit(options.width, options.height, &width, &height);
        } else {
            backend->defaultPictureSize(&preferred, &preferredHeight);
            if (preferred > 0) platformFit(preferred, preferredHeight, &width, &height);
        }
        opened = pictureOpen(width, height, &error);
    }
    // Only a display or context that works is worth a directory of stills.
    if (opened && !options.shotDir.empty()) opened = stillPrepare(&error);
    if (!opened) {
        if (usage) *usage = optionsRefused();
        backend->abandon();
        outputRemoveTemporaries();
        platformBackend = nullptr;
        platformError = error;
        return platformError.c_str();
    }
    platformLoopBegin(backend->present);
#ifdef ZIMBO_SANITIZE
    dl_iterate_phdr(platformPinDriver, nullptr);
#endif
    return nullptr;
}

void pglutMainLoop() {
    // The projection is made for the picture, never for the window: the
    // first reshape comes from here, with the picture's size.
    platformCallReshape(pictureWidth(), pictureHeight());
    platformBackend->run();
}

void pglFinish() {
    if (platformFinished || !platformBackend) return;
    platformFinished = true;
    const PlatformOptions& options = platformOptions();
    PglutPresentStats stats = pglutPresentStats();
    int shown = stats.shown, skipped = stats.skipped;
    if (options.startFrame > 1 && pglutFrame() > 0 && shown + skipped + platformHiddenFrames() == 0 &&
        !endSignalled())
        // The chain ended before reaching --start: nothing was shown.
        pglutFail(("--start=" + std::to_string(options.startFrame) + " is past the end of the demo (its last frame is " +
                   std::to_string(pglutFrame() - 1) + ")")
                      .c_str());
    // A run that failed or was stopped by a signal leaves nothing half made.
    if (pglutFailed() || pglutEndSignal()) platformBackend->abandon();
    platformBackend->finish();
    if (skipped > 0 && !pglutFailed())
        std::fprintf(stderr,
                     "zimbokvarri: showed %d of %d frames; %d came too late on this machine and %s skipped to "
                     "keep time with the soundtrack (--every-frame shows them all, in slow motion)\n",
                     shown, shown + skipped, skipped, skipped == 1 ? "was" : "were");
}
