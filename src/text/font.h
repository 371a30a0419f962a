// The built-in 8x8 font: 64 cells per glyph, row after row, '*' set.
#ifndef ZIMBO_FONT_H
#define ZIMBO_FONT_H

// The glyph for an ISO-8859-1 byte; characters without one get the space's.
const char* fontGet(char c);

#endif
