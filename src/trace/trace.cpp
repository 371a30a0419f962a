#include "trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "output.h"
#include "platform.h"

static FILE* traceFile;          // the open log, null when tracing is off or over
static int traceFrame;           // display call the events belong to
static std::string traceName;    // the log as the user named it, for messages
static std::string traceTarget;  // the file a finished log replaces, empty for a stream
static std::string traceHidden;  // where a log to a file is written until it is complete

bool traceOpen(const char* path, std::string* error) {
    std::string why;
    if (std::string(path) == "-") {
        traceName = "standard output";
        traceFile = stdout;
        return true;
    }
    traceName = path;
    bool stream = false;
    if (outputCheck(path, outputStream, &traceTarget, &stream, &why)) {
        if (stream) {
            // A FIFO or a device is what the user wants the lines in, as
            // they come: written straight through.
            traceTarget.clear();
            traceFile = std::fopen(path, "w");
            if (!traceFile) why = std::strerror(errno);
        } else {
            int fd = outputCreateTemporary(traceTarget, &traceHidden, &why);
            traceFile = fd >= 0 ? fdopen(fd, "w") : nullptr;
            if (fd >= 0 && !traceFile) {
                why = std::strerror(errno);
                close(fd);
                outputDiscard(traceHidden);
            }
        }
    }
    if (!traceFile) *error = "cannot write the trace to " + traceName + ": " + why;
    return traceFile != nullptr;
}

// A log with a line missing is worse than none: the run ends, and the log
// takes no more lines.
static void traceFail(int lost) {
    pglutFail(("cannot write the trace to " + traceName + ": " + std::strerror(lost)).c_str());
    traceAbandon();
}

void traceSetFrame(int frame) { traceFrame = frame; }

// Captions are ISO-8859-1; the log is UTF-8 JSON.
static std::string traceQuote(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            out += (char)(0xc0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3f));
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// Flushed line by line so that a reader of a stream sees each event as it
// happens. Callers return early when tracing is off, so that no event costs
// a string built for nothing (captions change inside the frame loop).
static void traceLine(const std::string& body) {
    if (std::fprintf(traceFile, "{\"frame\":%d,%s}\n", traceFrame, body.c_str()) < 0 || std::fflush(traceFile) != 0)
        traceFail(errno);
}

void traceScene(const char* name) {
    if (!traceFile) return;
    traceLine("\"event\":\"scene\",\"name\":" + traceQuote(name));
}

void traceWrite(int id, const char* text, int x, int y, int size) {
    if (!traceFile) return;
    traceLine("\"event\":\"write\",\"id\":" + std::to_string(id) + ",\"text\":" + traceQuote(text) +
              ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"size\":" + std::to_string(size));
}

void traceRemove(int id) {
    if (!traceFile) return;
    traceLine("\"event\":\"remove\",\"id\":" + std::to_string(id));
}

void traceClear(int count) {
    if (!traceFile) return;
    traceLine("\"event\":\"clear\",\"count\":" + std::to_string(count));
}

void traceBox(float x, float y, float z) {
    if (!traceFile) return;
    char body[128];
    std::snprintf(body, sizeof body, "\"event\":\"box\",\"x\":%.9g,\"y\":%.9g,\"z\":%.9g", x, y, z);
    traceLine(body);
}

void traceSkip() {
    if (!traceFile) return;
    traceLine("\"event\":\"skip\"");
}

void traceLoop(int loop) {
    if (!traceFile) return;
    traceLine("\"event\":\"loop\",\"loop\":" + std::to_string(loop));
}

void traceExit(int status) {
    if (!traceFile) return;
    traceLine("\"event\":\"exit\",\"status\":" + std::to_string(status));
    if (!traceFile) return;
    FILE* file = traceFile;
    traceFile = nullptr;
    if (file != stdout && std::fclose(file) != 0) {
        traceFail(errno);
        return;
    }
    std::string why;
    if (!traceHidden.empty() && !outputCommit(traceHidden, traceTarget, false, &why))
        pglutFail(("cannot write the trace to " + traceName + ": " + why).c_str());
    traceHidden.clear();
}

void traceAbandon() {
    FILE* file = traceFile;
    traceFile = nullptr;
    if (file && file != stdout) std::fclose(file);
    if (!traceHidden.empty()) outputDiscard(traceHidden);
    traceHidden.clear();
}
