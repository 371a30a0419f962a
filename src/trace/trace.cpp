#include "trace.h"

#include <cstdio>
#include <string>

static FILE* traceFile;  // the open log, null when tracing is off
static int traceFrame;   // display call the events belong to

int traceOpen(const char* path) {
    if (std::string(path) == "-") {
        traceFile = stdout;
    } else {
        traceFile = std::fopen(path, "w");
    }
    return traceFile != nullptr;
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

// Flushed line by line so that a reader sees each event as it happens.
// Callers return early when tracing is off, so that no event costs a
// string built for nothing (captions change inside the frame loop).
static void traceLine(const std::string& body) {
    std::fprintf(traceFile, "{\"frame\":%d,%s}\n", traceFrame, body.c_str());
    std::fflush(traceFile);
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

void traceExit(int status) {
    if (!traceFile) return;
    traceLine("\"event\":\"exit\",\"status\":" + std::to_string(status));
    if (traceFile != stdout) std::fclose(traceFile);
    traceFile = nullptr;
}
