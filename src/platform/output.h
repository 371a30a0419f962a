// The files the demo writes (a video, stills, the trace). Each is checked
// before the first frame, written under a short hidden name beside its
// target and renamed onto the target only when complete, so that nobody
// ever sees half a file under the name asked for. The hidden files are
// removed on every way out: at exit, and by the platform's signal path.
// Whatever writes a block whole (a frame to the encoder, the soundtrack to
// a device or a pipe) does it with outputWriteAll.
#ifndef ZIMBO_OUTPUT_H
#define ZIMBO_OUTPUT_H

#include <sys/types.h>

#include <cstddef>
#include <string>

enum OutputKind {
    outputFile,    // only a regular file (or a new one) may be the target
    outputStream,  // a device, FIFO or socket is written straight through
};

// Where writing to `path` will go. A symbolic link is followed, never
// replaced; *target becomes the file that the finished output replaces.
// A directory and a read-only file are refused, and so is anything but a
// regular file for outputFile; *stream is set when a stream (outputStream)
// is to be written through. On refusal *error says why, in a few words.
bool outputCheck(const std::string& path, OutputKind kind, std::string* target, bool* stream, std::string* error);

// What a path names, to tell whether two paths are one file: a file that
// exists by its device and inode, links followed; one still to be made by
// its absolute path, with every directory and link on the way that exists
// resolved.
struct OutputFileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // when it does not exist
};
OutputFileId outputIdentify(const std::string& path);
bool outputSameFile(const OutputFileId& a, const OutputFileId& b);
// `path` made absolute, with whatever exists of it resolved by the system
// (links included) and the rest, from the first name that does not exist,
// as written, "." and ".." worked out.
std::string outputAbsolute(const std::string& path);

// Creates an empty hidden file in the target's directory, named
// ".zk-PID-N" plus the target's extension (so that a tool that goes by the
// extension still does), and registers it for removal. The first call for
// a directory removes the hidden files there that a run killed outright
// left behind: the user's own, of processes that are gone. Returns its
// descriptor, or -1 with *error set (the directory is missing or cannot be
// written).
int outputCreateTemporary(const std::string& target, std::string* temporary, std::string* error);

// Gives the temporary the target's permissions (those of a new file when
// there is none), flushes it to the disk when `durable`, and renames it
// onto the target. False with *error set when any step fails; the
// temporary is removed either way.
bool outputCommit(const std::string& temporary, const std::string& target, bool durable, std::string* error);

// Removes a temporary that will not be completed.
void outputDiscard(const std::string& temporary);

// Removes every temporary still registered. Async-signal-safe.
void outputRemoveTemporaries();

// How long a descriptor that does not block (a pipe to the encoder) may
// take nothing before outputWriteAll gives up on it.
const int outputStallSeconds = 30;

// Writes all of `data` to `fd`, going on after signals. A descriptor that
// does not block is waited for, but one that takes nothing for
// outputStallSeconds fails with ETIMEDOUT: a reader that has stopped
// reading must not hold the run for ever. False with errno set when a
// write fails.
bool outputWriteAll(int fd, const void* data, size_t length);

// Makes `dir` and any missing parents, as mkdir -p does; false with
// *error set when it cannot, or when it exists and is no directory.
bool outputMakeDirectory(const std::string& dir, std::string* error);

#endif
