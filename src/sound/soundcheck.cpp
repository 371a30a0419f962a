// Whether a file can be played as the soundtrack, and if not, why, in
// words for the one line that says so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mad.h>

#include "sound.h"

static const int soundProbeBytes = 65536;  // how far soundCheckMP3 looks for frames
static const int soundProbeFrames = 3;     // frames in a row that make a file an MP3

// What a file that is not MP3 is, by its first bytes, for a clearer notice.
static const char* soundKnownFormat(const unsigned char* data, size_t length) {
    if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return "a WAV file";
    if (length >= 4 && std::memcmp(data, "fLaC", 4) == 0) return "a FLAC file";
    if (length >= 4 && std::memcmp(data, "OggS", 4) == 0) return "an Ogg file";
    return nullptr;
}

const char* soundCheckMP3(const char* path) {
    static char why[160];
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (file == -1 || fstat(file, &info) != 0) {
        int error = errno;
        if (file != -1) close(file);
        struct stat link;
        if (error == ENOENT && lstat(path, &link) == 0) return "is a link to a file that does not exist";
        std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(error));
        return why;
    }
    // A FIFO or a device named like the soundtrack would feed the decoder
    // for ever, or block it: files only.
    const char* kind = S_ISDIR(info.st_mode)                            ? "is a directory, not an MP3 file"
                       : S_ISFIFO(info.st_mode)                         ? "is a FIFO, not an MP3 file"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "is a device, not an MP3 file"
                       : !S_ISREG(info.st_mode)                         ? "is not a regular file"
                       : info.st_size == 0                              ? "is empty"
                                                                        : nullptr;
    if (kind) {
        close(file);
        return kind;
    }
    // Its first frames, past an ID3v2 tag (a header of 10 bytes whose size
    // is given in 7-bit bytes; a footer of 10 more when flagged).
    static unsigned char probe[soundProbeBytes + MAD_BUFFER_GUARD];
    ssize_t got = pread(file, probe, soundProbeBytes, 0);
    off_t start = 0;
    if (got >= 10 && std::memcmp(probe, "ID3", 3) == 0) {
        start = 10 + ((off_t)(probe[6] & 0x7f) << 21 | (probe[7] & 0x7f) << 14 | (probe[8] & 0x7f) << 7 | (probe[9] & 0x7f));
        if (probe[5] & 0x10) start += 10;
        got = pread(file, probe, soundProbeBytes, start);
    }
    int error = errno;
    close(file);
    if (got < 0) {
        std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(error));
        return why;
    }
    // A file that says what else it is is no MP3, whatever its samples
    // happen to look like: noise or dither can pass for a few frames.
    if (const char* format = soundKnownFormat(probe, (size_t)got)) {
        std::snprintf(why, sizeof why, "is %s, not an MP3 file", format);
        return why;
    }
    bool whole = start + got >= info.st_size;
    std::memset(probe + got, 0, MAD_BUFFER_GUARD);
    struct mad_stream stream;
    struct mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, probe, (unsigned long)got + (whole ? MAD_BUFFER_GUARD : 0));
    int run = 0;  // frames in a row, each where the one before it ends
    const unsigned char* expected = nullptr;
    while (run < soundProbeFrames) {
        if (mad_header_decode(&header, &stream) == -1) {
            if (!MAD_RECOVERABLE(stream.error)) break;
            run = 0;
            continue;
        }
        if (stream.this_frame != expected) run = 0;
        ++run;
        expected = stream.next_frame;
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    // A file shorter than the look ahead may hold fewer frames than asked.
    if (run >= soundProbeFrames || (whole && run > 0)) return nullptr;
    std::snprintf(why, sizeof why, "is not an MP3 file (no MPEG audio frames in its first %d KiB)",
                  (int)std::min<long long>(got, soundProbeBytes) / 1024 + (got % 1024 ? 1 : 0));
    return why;
}
