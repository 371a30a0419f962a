// The caption layer. Strings are stored with their position and drawn after
// every scene: each set font cell becomes a point of one shared 8x8 grid of
// wobbling control points, and neighbouring set cells are joined by thick
// strokes of the soft blob texture, blended additively, so all letters on
// screen ripple in step.
#include "textview.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "font.h"
#include "screen.h"
#include "textures.h"
#include "trace.h"

// One stored caption.
struct TextItem {
    int id;
    std::string text;  // the item's own copy, ISO-8859-1
    int x, y;          // top-left corner of the first character, screen pixels
    int size;          // cell size in pixels
    unsigned int displayList;  // cached list, 0 for none; nothing caches one yet, but it is released all the same
};

static const int gridSide = 8;  // the font's cells per row and column

static std::vector<TextItem> textviewItems;     // captions in order of writing
static int textviewLastId;                      // last id handed out; reset only by textviewInit
static GridPoint textviewGrid[gridSide][gridSide];  // [row][column], shared by every character

void textviewInit() {
    textviewClear();
    // The chain, started again (--loop), numbers its captions as the first
    // time round.
    textviewLastId = 0;
    // Phases start staggered along the diagonals; positions follow with the
    // first update, which the frame loop runs before any drawing.
    for (int i = 0; i < gridSide; ++i)
        for (int j = 0; j < gridSide; ++j) textviewGrid[i][j].phase = (float)(i + j);
}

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

const GridPoint& textviewGridPoint(int row, int column) { return textviewGrid[row][column]; }

void textviewUpdate() {
    for (int i = 0; i < gridSide; ++i) {
        for (int j = 0; j < gridSide; ++j) {
            GridPoint& point = textviewGrid[i][j];
            // Four turning speeds, 0.5 to 1 degree a frame, so the grid never
            // moves as one piece.
            point.phase += 0.5f + ((i + j) & 3) * 0.16666667f;
            float a = point.phase * degreesToRadians;
            float a2 = a + a;
            float a6 = a2 * 3;
            // Each sum stays within -0.9..0.9, keeping the point inside its cell.
            point.x = j + (0.3f * std::cos(a) + 0.5f * std::cos(a2) + 0.1f * std::cos(a6) + 1) * 0.5f;
            point.y = i + (0.3f * std::sin(a6) + 0.5f * std::sin(a) + 0.1f * std::sin(a2) + 1) * 0.5f;
        }
    }
}

void textviewSegment(float x0, float y0, float x1, float y1, float width) {
    float dx = x1 - x0;
    float dy = y1 - y0;
    float length = std::sqrt(dx * dx + dy * dy);
    float ux = dx / length;
    float uy = dy / length;
    // Lengthened by half the width at both ends, so that strokes meeting at
    // a point overlap into a round joint.
    float ex = ux * (width * 0.5f);
    float ey = uy * (width * 0.5f);
    float nx = -uy * 0.5f * width;
    float ny = ux * 0.5f * width;
    float ax = x0 - ex, ay = y0 - ey;
    float bx = x1 + ex, by = y1 + ey;
    glTexCoord2f(0, 0);
    glVertex3f(ax - nx, ay - ny, -1);
    glTexCoord2f(1, 0);
    glVertex3f(bx - nx, by - ny, -1);
    glTexCoord2f(1, 1);
    glVertex3f(bx + nx, by + ny, -1);
    glTexCoord2f(0, 1);
    glVertex3f(ax + nx, ay + ny, -1);
}

static bool cellSet(const char* cells, int i, int j) { return cells[i * gridSide + j] != ' '; }

// Draws one item from its fields; the one-off overload passes its string as
// it is, so that drawing one never copies it.
static void textviewDrawItem(const char* text, int x, int y, int size) {
    if (!*text) return;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    float s = (float)size;
    float w = 2 * s;
    for (int k = 0; text[k]; ++k) {
        float X = (float)(x + 8 * size * k);
        float Y = (float)y;
        const char* cells = fontGet(text[k]);
        // Screen position of the grid point of cell (row, column) in this character.
        auto pointX = [&](int row, int column) { return X + textviewGrid[row][column].x * s; };
        auto pointY = [&](int row, int column) { return Y + textviewGrid[row][column].y * s; };
        for (int i = 0; i < gridSide; ++i) {
            for (int j = 0; j < gridSide; ++j) {
                if (!cellSet(cells, i, j)) continue;
                float px = pointX(i, j), py = pointY(i, j);
                // Neighbours within this glyph only: characters never join.
                bool left = j >= 1 && cellSet(cells, i, j - 1);
                bool right = j <= 6 && cellSet(cells, i, j + 1);
                bool up = i >= 1 && cellSet(cells, i - 1, j);
                bool down = i <= 6 && cellSet(cells, i + 1, j);
                // A lone cell still shows, as a short dash downwards.
                if (!left && !right && !up && !down) textviewSegment(px, py, px, py + s, w);
                if (left) textviewSegment(px, py, pointX(i, j - 1), pointY(i, j - 1), w);
                if (right) textviewSegment(px, py, pointX(i, j + 1), pointY(i, j + 1), w);
                if (up) textviewSegment(px, py, pointX(i - 1, j), pointY(i - 1, j), w);
                if (down) textviewSegment(px, py, pointX(i + 1, j), pointY(i + 1, j), w);
            }
        }
    }
    glEnd();
}

// Both overloads draw alike: in screen pixels (y down) over whatever the
// scene left, additively, and hand back a model-view identity.
static void textviewBeginDrawing() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    screenPixelProjection();
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    setTexture(textviewTexture, nullptr);
}

static void textviewEndDrawing() {
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void textviewRender() {
    textviewBeginDrawing();
    for (const TextItem& item : textviewItems) textviewDrawItem(item.text.c_str(), item.x, item.y, item.size);
    textviewEndDrawing();
}

void textviewRender(const char* text, int x, int y, int size) {
    textviewBeginDrawing();
    textviewDrawItem(text, x, y, size);
    textviewEndDrawing();
}
