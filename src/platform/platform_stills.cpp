// Stills (--shots, --at): chosen frames saved as PNG files at the picture's
// own size, whatever the window or screen shows. Each is written under a
// hidden name and takes its own only when the whole file is on the disk.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "platform_internal.h"

static int stillErrno;  // why the last write into a still failed, 0 for a fault of libpng's own

bool stillWanted(int frame) {
    for (const auto& range : platformOptions().shotRanges)
        if (frame >= range.first && frame <= range.second) return true;
    return false;
}

// "5", or "400-410".
static std::string stillRangeText(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

bool stillCheckFrames(int first, int last, std::string* error, std::string* warning) {
    std::string outside;
    bool anyShown = false;
    auto note = [&](int from, int to) {
        if (from <= to) outside += (outside.empty() ? "" : ", ") + stillRangeText(from, to);
    };
    for (const auto& range : platformOptions().shotRanges) {
        note(range.first, std::min(range.second, first - 1));
        note(std::max(range.first, last == INT_MAX ? INT_MAX : last + 1), range.second);
        if (range.first <= last && range.second >= first) anyShown = true;
    }
    std::string shown = first == last        ? "frame " + std::to_string(first)
                        : last == INT_MAX    ? "frames " + std::to_string(first) + " on"
                                             : "frames " + std::to_string(first) + " to " + std::to_string(last);
    if (!anyShown) {
        *error = "--at lists no frame that this run shows (it shows " + shown + "); list frames among those";
        return false;
    }
    warning->clear();
    if (!outside.empty())
        *warning = "--at: no still of " + std::string(outside.find_first_of(",-") == std::string::npos ? "frame " : "frames ") +
                   outside + ", which this run does not show (it shows " + shown + ")";
    return true;
}

static std::string stillPath(int frame, int loop) {
    char name[48];
    if (loop > 1) std::snprintf(name, sizeof name, "/%06d-%d.png", frame, loop);
    else std::snprintf(name, sizeof name, "/%06d.png", frame);
    return platformOptions().shotDir + name;
}

// The frame whose still `name` is (NNNNNN.png), or -1 for another name.
static int stillFrameOfName(const char* name) {
    if (std::strlen(name) != 10 || std::strcmp(name + 6, ".png") != 0) return -1;
    int frame = 0;
    for (int i = 0; i < 6; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        frame = frame * 10 + (name[i] - '0');
    }
    return frame;
}

bool stillWouldReplace(const OutputFileId& file, int first, int last, std::string* still) {
    const std::string& dir = platformOptions().shotDir;
    auto saved = [&](const char* name) {
        int frame = stillFrameOfName(name);
        return frame >= first && frame <= last && stillWanted(frame);
    };
    // A file still to be made: by its place.
    if (!file.exists) {
        size_t slash = file.path.rfind('/');
        if (saved(file.path.c_str() + slash + 1) && file.path.substr(0, slash) == outputAbsolute(dir)) {
            *still = dir + file.path.substr(slash);
            return true;
        }
    }
    // A file that is there, under a still's name or at the end of a link
    // that has one: by what it is.
    DIR* listing = opendir(dir.c_str());
    if (!listing) return false;
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        if (!saved(entry->d_name)) continue;
        std::string path = dir + "/" + entry->d_name;
        if (outputSameFile(outputIdentify(path), file)) {
            *still = path;
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

// A still's name already taken by something else than a file (a
// directory, a FIFO) would stop the run halfway: better refused now.
bool stillPrepare(std::string* error) {
    const std::string& dir = platformOptions().shotDir;
    if (!outputMakeDirectory(dir, error)) {
        *error = "cannot write stills to " + dir + ": " + *error;
        return false;
    }
    DIR* listing = opendir(dir.c_str());
    if (!listing) {
        *error = "cannot write stills to " + dir + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        int frame = stillFrameOfName(entry->d_name);
        if (frame < 0 || !stillWanted(frame)) continue;
        std::string target, why;
        bool stream;
        if (!outputCheck(dir + "/" + entry->d_name, outputFile, &target, &stream, &why)) {
            *error = "cannot write the still " + dir + "/" + entry->d_name + ": " + why;
            ok = false;
            break;
        }
    }
    closedir(listing);
    return ok;
}

static void stillWrite(png_structp png, png_bytep data, size_t length) {
    FILE* file = (FILE*)png_get_io_ptr(png);
    if (std::fwrite(data, 1, length, file) != length) {
        stillErrno = errno;
        png_error(png, "write");
    }
}

static void stillFlush(png_structp) {}

// libpng's own words would go to stderr; the run's failure says it once.
[[noreturn]] static void stillError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void stillWarning(png_structp, png_const_charp) {}

// A hidden file beside the still's place, open for writing; -1 with *why
// set when there is none. Apart from stillSave, whose locals libpng's
// longjmp must not find changed.
static int stillCreate(const std::string& path, std::string* target, std::string* temporary, std::string* why) {
    bool stream;
    if (!outputCheck(path, outputFile, target, &stream, why)) return -1;
    return outputCreateTemporary(*target, temporary, why);
}

bool stillSave(int frame, int loop, std::string* error) {
    int width = pictureWidth(), height = pictureHeight();
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    pictureRead(pixels.data());

    std::string path = stillPath(frame, loop), target, temporary, why;
    int fd = stillCreate(path, &target, &temporary, &why);
    if (fd < 0) {
        *error = "cannot write the still " + path + ": " + why;
        return false;
    }
    FILE* file = fdopen(fd, "wb");
    png_structp png =
        file ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stillError, stillWarning) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    stillErrno = file ? 0 : errno;
    volatile bool written = false;  // kept across libpng's longjmp
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, file, stillWrite, stillFlush);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // GL reads bottom row first; the file wants the top row first.
        for (int row = height - 1; row >= 0; --row)
            png_write_row(png, pixels.data() + (size_t)row * width * 3);
        png_write_end(png, nullptr);
        written = true;
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // The last of the data reaches the disk on closing: a full disk may
    // say so only now.
    if (file) {
        if (std::fflush(file) != 0 && written) {
            stillErrno = errno;
            written = false;
        }
        if (std::fclose(file) != 0 && written) {
            stillErrno = errno;
            written = false;
        }
    } else {
        close(fd);
    }
    if (written && outputCommit(temporary, target, false, &why)) return true;
    if (!written) {
        outputDiscard(temporary);
        why = stillErrno ? std::strerror(stillErrno) : "the PNG encoder failed";
    }
    *error = "cannot write the still " + path + ": " + why;
    return false;
}
