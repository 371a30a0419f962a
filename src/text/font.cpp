// Placeholder until the font is built.
#include "font.h"

const char* fontGet(char) { return "                                                                "; }
