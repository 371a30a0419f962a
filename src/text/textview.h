// Captions: strings at screen positions (pixels of 640x480, y down), drawn
// over every frame as wobbling additive strokes.
#ifndef ZIMBO_TEXTVIEW_H
#define ZIMBO_TEXTVIEW_H

void textviewInit();
void textviewClear();
void textviewRemove(int id);
int textviewWidth(const char* text, int size);
int textviewHeight(const char* text, int size);
// Returns the new caption's id; ids are never reused.
int textviewWrite(const char* text, int x, int y, int size);
void textviewUpdate();
void textviewRender();
// Draws one string now, without storing it.
void textviewRender(const char* text, int x, int y, int size);

#endif
