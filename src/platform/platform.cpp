// The platform's top: the one place that chooses a backend, opens it, runs
// it and shuts it down. The pieces below it (options, picture, stills, the
// end of a run, the frame step) are handed what they need and never call
// back up.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// A file of the run's that must be apart from the outputs.
struct PlatformFile {
    std::string path;
    std::string name;    // how a message calls it
    std::string option;  // for an output, the option to change; empty for an input
};
static std::vector<PlatformFile> platformDemoFiles;  // the demo's own, from pglutReadsFile and pglutWritesFile

void pglutReadsFile(const char* path, const char* name) { platformDemoFiles.push_back({path, name, ""}); }

void pglutWritesFile(const char* path, const char* option) {
    platformDemoFiles.push_back({path, std::string(option) + "=" + path, option});
}

// An output renamed onto an input destroys it, and of two outputs onto one
// file only the last is left: every output is compared with every input
// and every other output, stills included, before anything is opened.
static bool platformFilesApart(int first, int last, std::string* error) {
    const PlatformOptions& options = platformOptions();
    std::vector<PlatformFile> files;
    if (!options.recordPath.empty()) files.push_back({options.recordPath, "--record=" + options.recordPath, "--record"});
    files.insert(files.end(), platformDemoFiles.begin(), platformDemoFiles.end());
    std::vector<OutputFileId> ids;
    for (const PlatformFile& file : files) ids.push_back(outputIdentify(file.path));
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (files[i].option.empty() && files[j].option.empty()) continue;
            if (!outputSameFile(ids[i], ids[j])) continue;
            const PlatformFile& output = files[i].option.empty() ? files[j] : files[i];
            const PlatformFile& other = &output == &files[i] ? files[j] : files[i];
            *error = output.name + " is the same file as " + other.name + "; give " + output.option + " another name";
            return false;
        }
        std::string still;
        if (!options.shotDir.empty() && stillWouldReplace(ids[i], first, last, &still)) {
            *error = "the still " + still + " of --shots=" + options.shotDir + " is the same file as " + files[i].name +
                     "; give --shots another directory";
            return false;
        }
    }
    return true;
}

// What a second signal undoes at once: the chosen backend's work, if any.
static void platformAbandon() {
    if (platformBackend) platformBackend->abandon();
}

const char* pglutInit(int* argc, char** argv, bool* usage) {
    if (usage) *usage = true;
    if (const char* error = optionsParse(*argc, argv)) return error;
    const PlatformOptions& options = platformOptions();
    // Stills of frames the run never shows would be missed without a word.
    // A start past the end is told as such when the run has ended.
    int last = platformLastFrame();
    // Looping, the frames --start skipped come round the second time,
    // unless --last-frame ends the run the first time round.
    int first = options.startFrame;
    if (options.loop && !(options.lastFrame && options.lastFrame >= options.startFrame)) {
        first = 1;
        last = platformRunLength() ? platformRunLength() : INT_MAX;
    }
    if (!options.shotRanges.empty() && first <= last) {
        std::string warning;
        if (!stillCheckFrames(first, last, &platformError, &warning)) return platformError.c_str();
        if (!warning.empty()) std::fprintf(stderr, "zimbokvarri: %s\n", warning.c_str());
    }
    if (!platformFilesApart(first, last, &platformError)) return platformError.c_str();
    if (usage) *usage = false;
    *argc = 1;
    argv[1] = nullptr;

#ifdef __EMSCRIPTEN__
    // A browser's page has one way to show the demo: its canvas.
    const PlatformBackend* backend = &platformWebBackend;
#else
    const PlatformBackend* backend = !options.recordPath.empty() ? &platformRecordBackend
                                     : options.offscreen          ? &platformOffscreenBackend
                                     : options.lent               ? &platformLentBackend
                                                                  : &platformWindowBackend;
#endif
    platformBackend = backend;
    // From here on a signal finds the backend that cleans up after it.
    endCatchSignals(platformAbandon);
    std::string error;
    bool badSize = false;
    bool opened = backend->open(argc, argv, &error);
    if (opened) {
        // The picture has the demo's 4:3 shape: the largest that fits the
        // size asked for, else what the backend finds best.
        int width = 640, height = 480, preferred, preferredHeight;
        if (options.sizeGiven) {
            platformFit(options.width, options.height, &width, &height);
            // Known only now that there is a context: a bad command line
            // for this machine.
            if (!optionsCheckSize(width, height, &error)) badSize = true;
        } else {
            backend->defaultPictureSize(&preferred, &preferredHeight);
            if (preferred > 0) platformFit(preferred, preferredHeight, &width, &height);
        }
        opened = !badSize && pictureOpen(width, height, &error);
    }
    // Only a display or context that works is worth a directory of stills.
    if (opened && !options.shotDir.empty()) opened = stillPrepare(&error);
    if (!opened) {
        // A size this machine cannot draw, or a window that cannot be had,
        // is a bad command line; a display that cannot be opened is not.
        if (usage) *usage = badSize || optionsRefused();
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
