// Captions: strings at screen positions (pixels of 640x480, y down), drawn
// over every frame as wobbling additive strokes.
#ifndef ZIMBO_TEXTVIEW_H
#define ZIMBO_TEXTVIEW_H

// No captions, the wobble at its start and ids counted from 1 again: the
// state of start-up, and of each new time round the chain (--loop).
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

// One control point of the wobbling grid that every character shares.
struct GridPoint {
    float phase;  // degrees
    float x, y;   // position in cell units, always inside the point's own cell
};

// The grid point of font cell row `row`, column `column` (0..7 each).
const GridPoint& textviewGridPoint(int row, int column);
// Emits one stroke quad from (x0, y0) to (x1, y1), inside glBegin(GL_QUADS):
// lengthened by width/2 at both ends, texture s along it and t across it.
void textviewSegment(float x0, float y0, float x1, float y1, float width);

#endif
