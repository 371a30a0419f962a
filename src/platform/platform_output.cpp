// Output files: checked targets, hidden temporaries beside them, renamed
// into place when complete, a registry of the temporaries that exit and
// the signal path clear away, and the one loop that writes a block whole.
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

// At most a video's two files, a trace and a still are in flight at once.
static const int outputSlots = 8;
static char outputTemporaries[outputSlots][PATH_MAX];  // hidden files not yet completed
static volatile sig_atomic_t outputInUse[outputSlots];  // 1 while the slot's name is one of ours
static pid_t outputOwner;                               // the process that made them, 0 before the first
static unsigned outputCounter;                          // tells this process's hidden names apart

// A copy of the process (an encoder before its exec, a decoder) runs the
// same exit and signal code; only the owner may remove the files.
void outputRemoveTemporaries() {
    if (outputOwner == 0 || getpid() != outputOwner) return;
    for (int slot = 0; slot < outputSlots; ++slot)
        if (outputInUse[slot]) unlink(outputTemporaries[slot]);
}

static void outputAtExit() { outputRemoveTemporaries(); }

static bool outputRegister(const std::string& path) {
    if (outputOwner == 0) {
        outputOwner = getpid();
        std::atexit(outputAtExit);
    }
    for (int slot = 0; slot < outputSlots; ++slot) {
        if (outputInUse[slot]) continue;
        std::memcpy(outputTemporaries[slot], path.c_str(), path.size() + 1);
        // The name is whole before a signal handler may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        outputInUse[slot] = 1;
        return true;
    }
    return false;
}

static void outputUnregister(const std::string& path) {
    for (int slot = 0; slot < outputSlots; ++slot)
        if (outputInUse[slot] && path == outputTemporaries[slot]) outputInUse[slot] = 0;
}

static const char* outputKindName(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A link in a directory that anybody may write in but only owners may
// delete from (such as /tmp) may have been put there by anybody, to make
// our output replace a file of the link's choosing: the kernel's rule for
// protected symbolic links, which holds whether or not the system enforces
// it. Such a link is followed only when it is ours or the directory
// owner's.
static bool outputLinkTrusted(const std::string& at, const struct stat& link, std::string* error) {
    size_t slash = at.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
    struct stat parent;
    if (stat(dir.c_str(), &parent) != 0) return true;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((parent.st_mode & shared) != shared || link.st_uid == geteuid() || link.st_uid == parent.st_uid) return true;
    *error = "it is a symbolic link in " + dir +
             ", a directory open to all, owned neither by you nor by the directory's owner, and is not followed;"
             " remove it or choose another name";
    return false;
}

// The path that a chain of symbolic links at `path` ends at (`path` itself
// when it is no link); false with *error set when a link cannot be read or
// may not be followed.
static bool outputFollowLinks(const std::string& path, std::string* end, std::string* error) {
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat link;
        if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        if (!outputLinkTrusted(at, link, error)) return false;
        char text[PATH_MAX];
        ssize_t length = hops < 40 ? readlink(at.c_str(), text, sizeof text - 1) : -1;
        if (length < 0) {
            *error = hops < 40 ? std::string("cannot read the link (") + std::strerror(errno) + ")"
                               : "too many levels of symbolic links";
            return false;
        }
        text[length] = 0;
        size_t slash = at.rfind('/');
        at = text[0] == '/' || slash == std::string::npos ? std::string(text) : at.substr(0, slash + 1) + text;
    }
    *end = at;
    return true;
}

std::string outputAbsolute(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return path;
        whole = std::string(here) + "/" + whole;
    }
    // Component by component: what exists is resolved by the system, links
    // included; from the first name that does not, the rest is taken as
    // written, with "." and ".." worked out.
    std::string resolved = "/";
    bool existing = true;
    size_t at = 1;
    while (at <= whole.size()) {
        size_t next = whole.find('/', at);
        if (next == std::string::npos) next = whole.size();
        std::string part = whole.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            size_t slash = resolved.rfind('/');
            resolved = slash == 0 ? "/" : resolved.substr(0, slash);
            continue;
        }
        std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
        char real[PATH_MAX];
        if (existing && realpath(candidate.c_str(), real)) {
            resolved = real;
        } else {
            existing = false;
            resolved = candidate;
        }
    }
    return resolved;
}

OutputFileId outputIdentify(const std::string& path) {
    OutputFileId id;
    struct stat st;
    std::string end = path, why;
    // A link that leads nowhere (yet) stands for the file at its end.
    if (stat(path.c_str(), &st) != 0 && !(outputFollowLinks(path, &end, &why) && stat(end.c_str(), &st) == 0)) {
        id.path = outputAbsolute(end);
        return id;
    }
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

bool outputSameFile(const OutputFileId& a, const OutputFileId& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

bool outputCheck(const std::string& path, OutputKind kind, std::string* target, bool* stream, std::string* error) {
    *stream = false;
    if (path.empty() || path.back() == '/') {
        *error = "it names no file";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = "it is a directory";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            if (kind == outputStream) {
                *stream = true;
                *target = path;
                return true;
            }
            *error = std::string("it is ") + outputKindName(st.st_mode) + ", not a regular file";
            return false;
        }
        // Write protection says: keep this file. Renaming over it would
        // succeed all the same, so it is asked here.
        if ((st.st_mode & 0222) == 0) {
            *error = "it is read-only";
            return false;
        }
    }
    // The finished file replaces the one the link names, never the link.
    // A dangling link names the file to create.
    return outputFollowLinks(path, target, error);
}

// The process that made a hidden file of ours, from its name
// (".zk-PID-N" and an extension); false for any other name.
static bool outputTemporaryOwner(const char* name, pid_t* pid) {
    if (std::strncmp(name, ".zk-", 4) != 0) return false;
    const char* at = name + 4;
    long long number = 0;
    const char* digits = at;
    for (; *at >= '0' && *at <= '9' && at - digits < 10; ++at) number = number * 10 + (*at - '0');
    if (at == digits || *at++ != '-' || !(*at >= '0' && *at <= '9')) return false;
    while (*at >= '0' && *at <= '9') ++at;
    if (*at != 0 && *at != '.') return false;
    *pid = (pid_t)number;
    return number > 0 && number <= INT_MAX;
}

// A run ended outright (SIGKILL, a crash, a power cut) leaves its hidden
// files behind, for ever unless somebody clears them: the next run that
// writes in the same directory does, once. Only files of ours whose
// process is gone go: a live process's are in use, and another user's are
// theirs.
static void outputSweep(const std::string& dir) {
    static std::vector<std::string> swept;  // directories cleared in this run
    std::string where = dir.empty() ? "." : dir;
    if (std::find(swept.begin(), swept.end(), where) != swept.end()) return;
    swept.push_back(where);
    DIR* listing = opendir(where.c_str());
    if (!listing) return;
    while (dirent* entry = readdir(listing)) {
        pid_t pid;
        if (!outputTemporaryOwner(entry->d_name, &pid) || pid == getpid()) continue;
        // EPERM: alive, and somebody else's.
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}

int outputCreateTemporary(const std::string& target, std::string* temporary, std::string* error) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    outputSweep(dir);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Short, so that a name near the length limit still has a hidden twin;
    // an extension longer than any tool knows is left off.
    size_t dot = base.rfind('.');
    std::string extension = dot != std::string::npos && dot > 0 && base.size() - dot <= 16 ? base.substr(dot) : "";
    for (;;) {
        std::string name = dir + ".zk-" + std::to_string(getpid()) + "-" + std::to_string(++outputCounter) + extension;
        if (name.size() >= PATH_MAX) {
            *error = "the path is too long";
            return -1;
        }
        // Private while it is written; commit gives it its final mode.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            *error = std::string("cannot write in its directory (") + std::strerror(errno) + ")";
            return -1;
        }
        if (!outputRegister(name)) {
            close(fd);
            unlink(name.c_str());
            *error = "too many files open for writing";
            return -1;
        }
        *temporary = name;
        return fd;
    }
}

void outputDiscard(const std::string& temporary) {
    // Removed before it leaves the registry: a signal in between finds
    // nothing left to remove, never a file left over.
    unlink(temporary.c_str());
    outputUnregister(temporary);
}

bool outputCommit(const std::string& temporary, const std::string& target, bool durable, std::string* error) {
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The file keeps its owner where we may give it, and its mode (set
        // after the owner, which would clear set-id bits).
        if (chown(temporary.c_str(), st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away: ours it stays, no failure.
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = chmod(temporary.c_str(), mode) == 0;
    if (ok && durable) {
        int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    if (!ok) {
        *error = std::strerror(errno);
        outputDiscard(temporary);
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        *error = std::string("cannot rename it into place (") + std::strerror(errno) + ")";
        outputDiscard(temporary);
        return false;
    }
    outputUnregister(temporary);
    return true;
}

bool outputWriteAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    long long stalledSince = -1;  // monotonic ms since which nothing went through; -1 while writes go on
    while (length > 0) {
        ssize_t written = write(fd, at, length);
        if (written >= 0) {
            at += written;
            length -= (size_t)written;
            stalledSince = -1;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long nowMs = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
        if (stalledSince < 0) stalledSince = nowMs;
        long long left = stalledSince + outputStallSeconds * 1000LL - nowMs;
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd ready = {fd, POLLOUT, 0};
        if (poll(&ready, 1, (int)left) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool outputMakeDirectory(const std::string& dir, std::string* error) {
    // The directory named may be a link, as a file may.
    std::string link = dir, end;
    while (link.size() > 1 && link.back() == '/') link.pop_back();
    if (!outputFollowLinks(link, &end, error)) return false;
    for (size_t at = dir.find('/', 1); ; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the directory " + part + " (" + std::strerror(errno) + ")";
            return false;
        }
        if (at == std::string::npos) break;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = dir + " is not a directory";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write in " + dir + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}
