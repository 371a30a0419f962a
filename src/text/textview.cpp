// Text view item management. Drawing is still to come: captions are kept and
// traced but not yet stroked.
#include "textview.h"

#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "trace.h"

// One stored caption.
struct TextItem {
    int id;
    std::string text;  // the item's own copy, ISO-8859-1
    int x, y;          // top-left corner of the first character, screen pixels
    int size;          // cell size in pixels
    unsigned int displayList;  // cached list, 0 for none
};

static std::vector<TextItem> textviewItems;  // captions in order of writing
static int textviewLastId;                   // last id handed out; never reset

void textviewInit() { textviewClear(); }

void textviewClear() {
    for (TextItem& item : textviewItems) {
        if (item.displayList) glDeleteLists(item.displayList, 1);
        item.displayList = 0;
    }
    traceClear((int)textviewItems.size());
    textviewItems.clear();
}

void textviewRemove(int id) {
    for (auto it = textviewItems.begin(); it != textviewItems.end(); ++it) {
        if (it->id != id) continue;
        if (it->displayList) glDeleteLists(it->displayList, 1);
        textviewItems.erase(it);
        traceRemove(id);
        return;
    }
}

int textviewWidth(const char* text, int size) { return (int)std::strlen(text) * size * 8; }
int textviewHeight(const char*, int size) { return size * 8; }

int textviewWrite(const char* text, int x, int y, int size) {
    int id = ++textviewLastId;
    textviewItems.push_back({id, text, x, y, size, 0});
    traceWrite(id, text, x, y, size);
    return id;
}

void textviewUpdate() {}
void textviewRender() {}
void textviewRender(const char*, int, int, int) {}
