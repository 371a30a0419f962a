// What both backends share: options, the loop's bookkeeping, the console's
// extra calls, paletted textures and stills.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <png.h>       // stills
#include <sys/stat.h>  // mkdir for --shots
#include <utility>
#include <vector>

#include "platform_internal.h"

#ifdef ZIMBO_SANITIZE
#include <dlfcn.h>  // keeping Mesa's driver loaded, see platformPinDrivers
#include <link.h>
#endif

static bool platformUseOffscreen;      // --offscreen
static bool platformFullscreen = true; // full screen unless --window
static int platformWidth = 640;        // rendering size (--size), then what reshape last saw
static int platformHeight = 480;
static int platformRate = 60;          // frames a second: 50 with -pal
static int platformLastFrame;          // --last-frame, 0 for none
static int platformStartFrame = 1;     // --start: the first frame drawn
static std::string platformRecordPath; // --record, empty for none
static bool (*platformRecordSound)(int, long long, long long);  // the soundtrack under a recording, null for none
static int platformRunLength;          // frames of a whole run, 0 when unknown
static std::string platformShotDir;    // --shots
static std::vector<std::pair<int, int>> platformShotRanges;  // --at, inclusive ranges
static int platformFrameCount;         // display calls so far
static int platformFramesShown;        // frames presented (drawn, not skipped)
static bool platformDone;              // the loop must end after this frame
static bool platformFinished;          // pglFinish has run

static void (*platformReshape)(int, int);
static void (*platformDisplay)();
static void (*platformKeyboard)(unsigned char, int, int);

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

// ---- options ----

static bool parseInt(const char* text, int low, int high, int* out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return false;
    *out = (int)value;
    return true;
}

static bool parseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x - text);
    return parseInt(w.c_str(), 1, 16384, width) && parseInt(x + 1, 1, 16384, height);
}

static bool parseFrameList(const char* text, std::vector<std::pair<int, int>>* ranges) {
    std::string list(text);
    if (list.empty()) return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        size_t dash = item.find('-');
        int first, last;
        if (dash == std::string::npos) {
            if (!parseInt(item.c_str(), 0, INT_MAX, &first)) return false;
            last = first;
        } else {
            if (!parseInt(item.substr(0, dash).c_str(), 0, INT_MAX, &first) ||
                !parseInt(item.substr(dash + 1).c_str(), 0, INT_MAX, &last) || last < first)
                return false;
        }
        ranges->push_back({first, last});
        start = comma + 1;
    }
    return true;
}

static std::string platformError;  // message returned by pglutInit

static const char* fail(const std::string& message) {
    platformError = message;
    return platformError.c_str();
}

const char* pglutInit(int* argc, char** argv) {
    bool haveShots = false, haveAt = false, haveWindow = false, haveLastFrame = false;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-pal")) {
            platformRate = 50;
        } else if (!std::strcmp(arg, "-ntsc") || !std::strcmp(arg, "-vesa")) {
            platformRate = 60;
        } else if (!std::strcmp(arg, "--window")) {
            haveWindow = true;
            platformFullscreen = false;
        } else if (!std::strcmp(arg, "--offscreen")) {
            platformUseOffscreen = true;
        } else if (!std::strncmp(arg, "--size=", 7)) {
            if (!parseSize(arg + 7, &platformWidth, &platformHeight))
                return fail(std::string("bad value for --size (want WxH, e.g. 640x480): ") + arg);
        } else if (!std::strncmp(arg, "--last-frame=", 13)) {
            if (!parseInt(arg + 13, 1, INT_MAX, &platformLastFrame))
                return fail(std::string("bad value for --last-frame (want a frame number from 1): ") + arg);
            haveLastFrame = true;
        } else if (!std::strncmp(arg, "--start=", 8)) {
            if (!parseInt(arg + 8, 1, INT_MAX, &platformStartFrame))
                return fail(std::string("bad value for --start (want a frame number from 1): ") + arg);
        } else if (!std::strncmp(arg, "--record=", 9)) {
            platformRecordPath = arg + 9;
            if (platformRecordPath.empty()) return fail("--record needs a file name, e.g. --record=demo.mp4");
        } else if (!std::strncmp(arg, "--shots=", 8)) {
            platformShotDir = arg + 8;
            if (platformShotDir.empty()) return fail("--shots needs a directory");
            haveShots = true;
        } else if (!std::strncmp(arg, "--at=", 5)) {
            if (!parseFrameList(arg + 5, &platformShotRanges))
                return fail(std::string("bad value for --at (want frames and ranges, e.g. 1,400-410): ") + arg);
            haveAt = true;
        } else {
            return fail(std::string("unknown option: ") + arg);
        }
    }
    if (haveShots != haveAt) return fail("--shots and --at go together");
    if (haveWindow && platformUseOffscreen) return fail("--window and --offscreen exclude each other");
    if (haveWindow && !platformRecordPath.empty()) return fail("--window and --record exclude each other");
    if (haveLastFrame && platformLastFrame < platformStartFrame)
        return fail("--last-frame=" + std::to_string(platformLastFrame) + " comes before --start=" +
                    std::to_string(platformStartFrame));
    // A recording is drawn offscreen, every frame once, as fast as it goes.
    if (!platformRecordPath.empty()) platformUseOffscreen = true;
    if (haveShots) {
        mkdir(platformShotDir.c_str(), 0777);
        struct stat st;
        if (stat(platformShotDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail("cannot use --shots directory " + platformShotDir);
    }
    *argc = 1;
    argv[1] = nullptr;

    std::string error;
    bool opened = platformUseOffscreen ? offscreenOpen(platformWidth, platformHeight, &error)
                                       : windowOpen(platformWidth, platformHeight, platformFullscreen, argc, argv, &error);
    if (opened && !platformRecordPath.empty())
        opened = recordOpen(platformRecordPath, platformWidth, platformHeight, platformRate, &error);
    if (!opened) {
        std::fprintf(stderr, "zimbokvarri: %s\n", error.c_str());
        std::exit(1);
    }
#ifdef ZIMBO_SANITIZE
    dl_iterate_phdr(platformPinDriver, nullptr);
#endif
    return nullptr;
}

// ---- the loop ----

void pglutReshapeFunc(void (*reshape)(int, int)) { platformReshape = reshape; }
void pglutDisplayFunc(void (*display)()) { platformDisplay = display; }
void pglutKeyboardFunc(void (*keyboard)(unsigned char, int, int)) { platformKeyboard = keyboard; }

void pglutMainLoop() {
    if (platformUseOffscreen) {
        // No window will tell us the size: the first reshape comes from here.
        platformCallReshape(platformWidth, platformHeight);
        offscreenMainLoop();
    } else {
        windowMainLoop();
    }
}

void pglutPostRedisplay() {}

void platformCallReshape(int width, int height) {
    platformWidth = width;
    platformHeight = height;
    if (platformReshape) platformReshape(width, height);
}

bool platformCallDisplay() {
    // The frames before --start run inside the first frame the backend asks
    // for (a window has its size and context by then), unpaced and drawn
    // into nothing: an empty scissor box discards every fragment. They are
    // still drawn because scenes leave GL state (a material, lighting) for
    // the frames after them, which must find it as in a full run.
    if (platformFrameCount + 1 < platformStartFrame) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        while (platformFrameCount + 1 < platformStartFrame) {
            ++platformFrameCount;
            if (platformDisplay) platformDisplay();
        }
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, platformWidth, platformHeight);
    }
    ++platformFrameCount;
    if (platformDisplay) platformDisplay();
    return !platformDone;
}

void platformCallKeyboard(unsigned char key, int x, int y) {
    if (platformKeyboard) platformKeyboard(key, x, y);
}

long long platformFramePeriodNs() { return 1000000000LL / platformRate; }

long long platformNowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

int pglutFrame() { return platformFrameCount; }
int pglutFrameRate() { return platformRate; }
int pglutOffscreen() { return platformUseOffscreen; }
int pglutShowing() { return platformFrameCount >= platformStartFrame; }
int pglutStartFrame() { return platformStartFrame; }
int pglutRecording() { return !platformRecordPath.empty(); }
void pglutRecordSoundFunc(bool (*sound)(int, long long, long long)) { platformRecordSound = sound; }
void pglutRunLength(int frames) { platformRunLength = frames; }

// Frames the run will draw, as far as is known beforehand.
static int platformExpectedFrames() {
    int last = platformRunLength;
    if (platformLastFrame && (!last || platformLastFrame < last)) last = platformLastFrame;
    return last >= platformStartFrame ? last - platformStartFrame + 1 : 0;
}

// ---- stills ----

static bool shotWanted(int frame) {
    for (const auto& range : platformShotRanges)
        if (frame >= range.first && frame <= range.second) return true;
    return false;
}

static void writeShot(int frame) {
    int width = platformWidth, height = platformHeight;
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", frame);
    std::string path = platformShotDir + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "zimbokvarri: cannot write %s\n", path.c_str());
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // GL reads bottom row first; the file wants the top row first.
    for (int row = height - 1; row >= 0; --row) png_write_row(png, pixels.data() + (size_t)row * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void pglutSwapBuffers() {
    // A frame before --start is not presented.
    if (platformFrameCount < platformStartFrame) return;
    if (!platformShotDir.empty() && shotWanted(platformFrameCount)) writeShot(platformFrameCount);
    if (!platformRecordPath.empty()) recordFrame(platformExpectedFrames());
    if (platformUseOffscreen) offscreenSwap();
    else windowSwap();
    ++platformFramesShown;
    if (platformLastFrame && platformFrameCount >= platformLastFrame) platformDone = true;
}

void pglFinish() {
    if (platformFinished) return;
    platformFinished = true;
    if (platformStartFrame > 1 && platformFrameCount > 0 && platformFramesShown == 0) {
        // The chain ended before reaching --start: nothing was shown.
        std::string message = "--start=" + std::to_string(platformStartFrame) +
                              " is past the end of the demo (its last frame is " +
                              std::to_string(platformFrameCount - 1) + ")";
        if (!platformRecordPath.empty()) recordAbandon(message);
        std::fprintf(stderr, "zimbokvarri: %s\n", message.c_str());
        std::exit(1);
    }
    if (!platformRecordPath.empty()) recordFinish(platformStartFrame, platformRecordSound);
    if (platformUseOffscreen) offscreenFinish();
    else windowFinish();
}

// Every block pglutAllocDmaMem handed out. The graphics layer may read them
// at any time, so it keeps them all run; the list itself is never destroyed,
// so the blocks stay owned (and reachable) until the process ends.
static std::vector<void*>* platformDmaBlocks = new std::vector<void*>;

void* pglutAllocDmaMem(size_t bytes) {
    // Rounded up so that aligned_alloc's size rule holds for any request.
    size_t rounded = (bytes + 15) & ~(size_t)15;
    void* block = std::aligned_alloc(16, rounded ? rounded : 16);
    platformDmaBlocks->push_back(block);
    return block;
}

// ---- paletted textures ----

// What was uploaded for a texture name that holds indices.
struct IndexedImage {
    GLsizei width, height;
    const unsigned char* indices;
};

static std::map<GLuint, IndexedImage> textureIndexed;  // indexed textures by the name the demo knows
static std::map<std::pair<GLuint, const void*>, GLuint> textureExpansions;  // (texture, palette) -> GL name of its RGBA form
static GLuint textureBound;             // name the demo last bound
static const unsigned char* textureCLUT;  // palette loaded last, null before the first

static unsigned char doubledAlpha(unsigned char alpha) { return alpha >= 128 ? 255 : (unsigned char)(alpha * 2); }

// Binds the RGBA form of an indexed texture under the current palette,
// building it the first time that pair is drawn.
static void bindExpansion(GLuint texture, const IndexedImage& image) {
    auto key = std::make_pair(texture, (const void*)textureCLUT);
    auto found = textureExpansions.find(key);
    if (found != textureExpansions.end()) {
        glBindTexture(GL_TEXTURE_2D, found->second);
        return;
    }
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    std::vector<unsigned char> rgba((size_t)image.width * image.height * 4);
    for (size_t i = 0; i < (size_t)image.width * image.height; ++i) {
        const unsigned char* entry = textureCLUT + image.indices[i] * 4;
        rgba[i * 4 + 0] = entry[0];
        rgba[i * 4 + 1] = entry[1];
        rgba[i * 4 + 2] = entry[2];
        rgba[i * 4 + 3] = doubledAlpha(entry[3]);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    textureExpansions[key] = name;
}

void pglBindTexture(GLenum target, GLuint texture) {
    textureBound = texture;
    auto indexed = textureIndexed.find(texture);
    if (indexed != textureIndexed.end() && textureCLUT) bindExpansion(texture, indexed->second);
    else glBindTexture(target, texture);
}

void pglTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                   GLenum type, const void* pixels) {
    if (format == GL_COLOR_INDEX) {
        // Kept by pointer: the texels live all run and are never changed.
        textureIndexed[textureBound] = {width, height, (const unsigned char*)pixels};
        if (textureCLUT) bindExpansion(textureBound, textureIndexed[textureBound]);
        return;
    }
    // Alpha is kept (the internal format the demo passes would drop it) and
    // doubled to the scale the demo's bytes were chosen for.
    const unsigned char* source = (const unsigned char*)pixels;
    std::vector<unsigned char> rgba(source, source + (size_t)width * height * 4);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = doubledAlpha(rgba[i]);
    glTexImage2D(target, level, GL_RGBA, width, height, border, GL_RGBA, type, rgba.data());
}

void pglColorTable(GLenum, GLenum, GLsizei, GLenum, GLenum, const void* palette) {
    textureCLUT = (const unsigned char*)palette;
    auto indexed = textureIndexed.find(textureBound);
    if (indexed != textureIndexed.end()) bindExpansion(textureBound, indexed->second);
}
