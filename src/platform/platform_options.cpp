// The platform's command line.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_internal.h"

static PlatformOptions options;  // what the command line chose
static std::string optionsError; // message returned by optionsParse
static bool optionsUnavailable;  // a backend could not have what the options named

void optionsRefuse() { optionsUnavailable = true; }
bool optionsRefused() { return optionsUnavailable; }

const PlatformOptions& platformOptions() { return options; }

bool platformFit(int width, int height, int* fitWidth, int* fitHeight) {
    int units = width / 4 < height / 3 ? width / 4 : height / 3;
    *fitWidth = 4 * units;
    *fitHeight = 3 * units;
    return units > 0;
}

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
    // The largest side any OpenGL driver draws; optionsCheckSize holds it
    // to the one in use.
    return parseInt(w.c_str(), 1, 32768, width) && parseInt(x + 1, 1, 32768, height);
}

// Bytes of memory free for this process: what the system has available,
// and what is left under its address space limit; -1 when neither is known.
static long long optionsMemoryFree() {
    long long available = -1;
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb;
        while (std::fgets(line, sizeof line, meminfo))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) available = kb * 1024;
        std::fclose(meminfo);
    }
    struct rlimit limit;
    long pages = 0, page = sysconf(_SC_PAGESIZE);
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm && std::fscanf(statm, "%ld", &pages) == 1 && getrlimit(RLIMIT_AS, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY) {
        long long left = (long long)limit.rlim_cur - (long long)pages * page;
        if (available < 0 || left < available) available = left < 0 ? 0 : left;
    }
    if (statm) std::fclose(statm);
    return available;
}

// "2.3 GB", "450 MB".
static std::string optionsBytesText(long long bytes) {
    char text[32];
    if (bytes >= 1000000000LL) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else std::snprintf(text, sizeof text, "%lld MB", (bytes + 999999) / 1000000);
    return text;
}

bool optionsCheckSize(int pictureWidth, int pictureHeight, std::string* error) {
    const std::string size = "--size=" + std::to_string(options.width) + "x" + std::to_string(options.height);
    bool recording = !options.recordPath.empty();
    // The picture is a renderbuffer that is also the viewport; a window or a
    // video is presented into through a viewport of its size, and a video
    // of another shape than the picture is a renderbuffer too.
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int largestWidth = std::min<int>(renderbuffer, viewport[0]), largestHeight = std::min<int>(renderbuffer, viewport[1]);
    bool presented = !options.offscreen || recording;
    if (largestWidth > 0 && largestHeight > 0 &&
        (pictureWidth > largestWidth || pictureHeight > largestHeight ||
         (presented && (options.width > largestWidth || options.height > largestHeight)))) {
        *error = size + " is larger than this OpenGL draws: at most " + std::to_string(largestWidth) + "x" +
                 std::to_string(largestHeight) + " (GL_MAX_RENDERBUFFER_SIZE " + std::to_string(renderbuffer) +
                 ", GL_MAX_VIEWPORT_DIMS " + std::to_string(viewport[0]) + "x" + std::to_string(viewport[1]) +
                 "); choose a smaller size";
        return false;
    }
    // What the buffers take, in bytes a pixel: the picture's colour and
    // depth; its read-back for stills and videos; a window's two buffers; a
    // video's read-back, its own buffer when its shape differs, and the
    // frames its encoder keeps (measured with ffmpeg's libx264 at preset
    // veryfast: about 21).
    long long picture = (long long)pictureWidth * pictureHeight;
    long long output = (long long)options.width * options.height;
    long long need = picture * 8;
    if (!options.shotDir.empty()) need += picture * 3;
    if (!options.offscreen) need += output * 8;
    if (recording) need += output * (3 + 24) + (output != picture ? output * 4 : 0);
    long long available = optionsMemoryFree();
    if (available >= 0 && need > available) {
        *error = size + " needs about " + optionsBytesText(need) + " of memory for its pictures" +
                 (recording ? " and their encoding" : "") + ", more than the " + optionsBytesText(available) +
                 " available; choose a smaller size";
        return false;
    }
    return true;
}

std::vector<std::string> platformSplit(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

static bool parseFrameList(const char* text, std::vector<std::pair<int, int>>* ranges) {
    std::string list(text);
    if (list.empty()) return false;
    for (const std::string& item : platformSplit(list, ',')) {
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
    }
    return true;
}

// An X window id, decimal or 0x hex; X makes them of 29 bits, never 0.
static bool parseWindowId(const char* text, unsigned long* id) {
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    // strtoul would take a sign or leading blanks.
    if (!(hex ? std::isxdigit((unsigned char)*digits) : std::isdigit((unsigned char)*digits))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(digits, &end, hex ? 16 : 10);
    if (errno || *end || value == 0 || value > 0x1fffffffUL) return false;
    *id = value;
    return true;
}

static const char* fail(const std::string& message) {
    optionsError = message;
    return optionsError.c_str();
}

// The options that take a value, with the placeholder --help shows for it.
static const char* const optionsWithValue[][2] = {
    {"--size", "WxH"}, {"--last-frame", "N"}, {"--start", "N"},
    {"--record", "FILE"}, {"--shots", "DIR"}, {"--at", "LIST"}, {"--window-id", "ID"},
};

static const char* optionsValueMissing(const char* arg, const char* option, const char* placeholder) {
    if (std::strcmp(arg, option) != 0) return nullptr;
    // "--music song.mp3" would otherwise be an unknown option and a stray
    // word: the value goes after an equals sign.
    return fail(std::string(option) + " takes its value after an equals sign: use " + option + "=" + placeholder);
}

const char* optionsParse(int argc, char** argv) {
    bool haveShots = false, haveAt = false, haveWindow = false, haveLastFrame = false, haveWindowId = false,
         haveRoot = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-pal")) {
            options.rate = 50;
        } else if (!std::strcmp(arg, "-ntsc") || !std::strcmp(arg, "-vesa")) {
            options.rate = 60;
        } else if (!std::strcmp(arg, "--window")) {
            haveWindow = true;
            options.fullscreen = false;
        } else if (!std::strcmp(arg, "--offscreen")) {
            options.offscreen = true;
        } else if (!std::strcmp(arg, "--every-frame")) {
            options.everyFrame = true;
        } else if (!std::strncmp(arg, "--size=", 7)) {
            int pictureWidth, pictureHeight;
            if (!parseSize(arg + 7, &options.width, &options.height))
                return fail(std::string("bad value for --size (want WxH, e.g. 640x480): ") + arg);
            if (!platformFit(options.width, options.height, &pictureWidth, &pictureHeight))
                return fail(std::string("--size is too small for the 4:3 picture (at least 4x3): ") + arg);
            options.sizeGiven = true;
        } else if (!std::strncmp(arg, "--last-frame=", 13)) {
            if (!parseInt(arg + 13, 1, INT_MAX, &options.lastFrame))
                return fail(std::string("bad value for --last-frame (want a frame number from 1): ") + arg);
            haveLastFrame = true;
        } else if (!std::strncmp(arg, "--start=", 8)) {
            if (!parseInt(arg + 8, 1, INT_MAX, &options.startFrame))
                return fail(std::string("bad value for --start (want a frame number from 1): ") + arg);
        } else if (!std::strncmp(arg, "--record=", 9)) {
            options.recordPath = arg + 9;
            if (options.recordPath.empty()) return fail("--record needs a file name, e.g. --record=demo.mp4");
        } else if (!std::strncmp(arg, "--shots=", 8)) {
            options.shotDir = arg + 8;
            if (options.shotDir.empty()) return fail("--shots needs a directory");
            haveShots = true;
        } else if (!std::strncmp(arg, "--at=", 5)) {
            if (!parseFrameList(arg + 5, &options.shotRanges))
                return fail(std::string("bad value for --at (want frames and ranges, e.g. 1,400-410): ") + arg);
            haveAt = true;
        } else if (!std::strcmp(arg, "--loop")) {
            options.loop = true;
        } else if (!std::strncmp(arg, "--window-id=", 12)) {
            if (!parseWindowId(arg + 12, &options.lentWindow))
                return fail(std::string("bad value for --window-id (want an X window id, decimal or 0x hex): ") + arg);
            options.lentName = arg;
            haveWindowId = true;
        } else if (!std::strcmp(arg, "--root") || !std::strcmp(arg, "-root")) {
            if (!haveWindowId) options.lentName = "--root";
            haveRoot = true;
        } else {
            for (const auto& option : optionsWithValue)
                if (const char* error = optionsValueMissing(arg, option[0], option[1])) return error;
            return fail(std::string("unknown option: ") + arg);
        }
    }
    if (haveShots != haveAt) return fail("--shots and --at go together");
    if (haveWindow && options.offscreen) return fail("--window and --offscreen exclude each other");
    if (haveWindow && !options.recordPath.empty()) return fail("--window and --record exclude each other");
    if (haveWindowId && haveRoot) return fail("--window-id and --root exclude each other");
    if ((haveWindowId || haveRoot) && (haveWindow || options.offscreen || !options.recordPath.empty()))
        return fail(std::string(haveRoot ? "--root" : "--window-id") + " excludes --window, --offscreen and --record");
    if (options.loop && !options.recordPath.empty()) return fail("--loop and --record exclude each other: a video must end");
    // A screensaver names the window it lends in the environment, and asks
    // for the root window, which is then that one.
    const char* lent = std::getenv("XSCREENSAVER_WINDOW");
    if (lent && *lent && !haveWindowId && !haveWindow && !options.offscreen && options.recordPath.empty()) {
        options.lentName = std::string("XSCREENSAVER_WINDOW=") + lent;
        if (!parseWindowId(lent, &options.lentWindow))
            return fail("bad value in " + options.lentName + " (want an X window id, decimal or 0x hex)");
        haveWindowId = true;
    }
    // A window lent for as long as its owner likes: the demo plays on.
    if (haveWindowId || haveRoot) options.lent = options.loop = true;
    if (haveLastFrame && !options.loop && options.lastFrame < options.startFrame)
        return fail("--last-frame=" + std::to_string(options.lastFrame) + " comes before --start=" +
                    std::to_string(options.startFrame));
    // A recording is drawn offscreen, every frame once, as fast as it goes.
    if (!options.recordPath.empty()) options.offscreen = true;
    return nullptr;
}
