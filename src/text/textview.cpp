// Placeholder until the text view is built.
#include "textview.h"

static int textviewLastId;  // last id handed out

void textviewInit() {}
void textviewClear() {}
void textviewRemove(int) {}
int textviewWidth(const char*, int) { return 0; }
int textviewHeight(const char*, int size) { return size * 8; }
int textviewWrite(const char*, int, int, int) { return ++textviewLastId; }
void textviewUpdate() {}
void textviewRender() {}
void textviewRender(const char*, int, int, int) {}
