// The built-in 8x8 font. Each glyph is 64 cells, row 0 at the top, each
// row from column 0 at the left; '*' marks a set cell. Lower-case letters
// keep rows 0 and 1 empty and every glyph keeps column 7 empty, so
// neighbouring characters never touch.
#include "font.h"

// One table entry: the one-character key it draws and its cells. The
// empty key ends the table.
struct FontGlyph {
    // Only key[0] is ever compared, so each key holds one character; the sentinel's key[0] is the
    // string terminator, and that is what stops the scan in fontGet.
    const char* key;
    // Sixty-four characters, eight per row from the top, with no separator between rows; the "o"
    // and "0" entries point at the same array, and the sentinel's nullptr is never returned
    // because the scan stops before reading it.
    const char* cells;
};

// o and 0 share one glyph.
static const char fontRoundCells[] =
    "        "
    "        "
    "  ***   "
    " ** **  "
    " *   *  "
    " *   *  "
    " ** **  "
    "  ***   ";

// Lookup order: space first, so that it is found fastest and serves as the
// fallback; ä and ö are ISO-8859-1 bytes.
static const FontGlyph fontTable[] = {
    {" ",
     "        "
     "        "
     "        "
     "        "
     "        "
     "        "
     "        "
     "        "},
    {"a",
     "        "
     "        "
     "  ***   "
     " ** **  "
     " *   *  "
     " *****  "
     " *   *  "
     " *   *  "},
    {"b",
     "        "
     "        "
     " ****   "
     " *  *   "
     " ***    "
     " * **   "
     " *  *   "
     " ***    "},
    {"c",
     "        "
     "        "
     "  ***   "
     " ** **  "
     " *      "
     " *      "
     " ** **  "
     "  ***   "},
    {"d",
     "        "
     "        "
     " ***    "
     " * **   "
     " *  *   "
     " *  *   "
     " * **   "
     " ***    "},
    {"e",
     "        "
     "        "
     " ****   "
     " *      "
     " *      "
     " ***    "
     " *      "
     " ****   "},
    {"f",
     "        "
     "        "
     " ****   "
     " *      "
     " ***    "
     " *      "
     " *      "
     " *      "},
    {"g",
     "        "
     "        "
     "  ***   "
     " ** **  "
     " *      "
     " *  **  "
     " **  *  "
     "  ****  "},
    {"h",
     "        "
     "        "
     " *   *  "
     " *   *  "
     " *****  "
     " *   *  "
     " *   *  "
     " *   *  "},
    {"i",
     "        "
     "        "
     "   *    "
     "   *    "
     "   *    "
     "   *    "
     "   *    "
     "   *    "},
    {"j",
     "        "
     "        "
     "     *  "
     "     *  "
     "     *  "
     "     *  "
     " *   *  "
     " *****  "},
    {"k",
     "        "
     "        "
     " *  *   "
     " * **   "
     " ***    "
     " * **   "
     " *  *   "
     " *  *   "},
    {"l",
     "        "
     "        "
     " *      "
     " *      "
     " *      "
     " *      "
     " *      "
     " ****   "},
    {"m",
     "        "
     "        "
     "*     * "
     "*** *** "
     "* *** * "
     "*  *  * "
     "*     * "
     "*     * "},
    {"n",
     "        "
     "        "
     " *   *  "
     " **  *  "
     " *** *  "
     " * ***  "
     " *  **  "
     " *   *  "},
    {"o", fontRoundCells},
    {"p",
     "        "
     "        "
     " ****   "
     " *  **  "
     " *  **  "
     " ****   "
     " *      "
     " *      "},
    {"q",
     "        "
     "        "
     "  ***   "
     " ** **  "
     " *   *  "
     " ** **  "
     "  ****  "
     "     ** "},
    {"r",
     "        "
     "        "
     " ****   "
     " *  **  "
     " *  **  "
     " ****   "
     " *  **  "
     " *   *  "},
    {"s",
     "        "
     "        "
     "  ****  "
     " **     "
     "  **    "
     "   **   "
     "    **  "
     " ****   "},
    {"t",
     "        "
     "        "
     " *****  "
     "   *    "
     "   *    "
     "   *    "
     "   *    "
     "   *    "},
    {"u",
     "        "
     "        "
     " *   *  "
     " *   *  "
     " *   *  "
     " *   *  "
     " ** **  "
     "  ***   "},
    {"v",
     "        "
     "        "
     " *   *  "
     " *   *  "
     " *   *  "
     " ** **  "
     "  ***   "
     "   *    "},
    {"w",
     "        "
     "        "
     "*     * "
     "*     * "
     "*  *  * "
     "* *** * "
     "*** *** "
     "*     * "},
    {"x",
     "        "
     "        "
     " *   *  "
     " ** **  "
     "  ***   "
     "  ***   "
     " ** **  "
     " *   *  "},
    {"y",
     "        "
     "        "
     " *   *  "
     " *   *  "
     " *****  "
     "   *    "
     "   *    "
     "   *    "},
    {"z",
     "        "
     "        "
     " ****   "
     "   **   "
     "   *    "
     "  **    "
     " **     "
     " ****   "},
    {"\xe4",
     "        "
     "        "
     " *   *  "
     "   *    "
     "  ***   "
     " ** **  "
     " *****  "
     " *   *  "},
    {"\xf6",
     "        "
     "        "
     " *   *  "
     "  ***   "
     " ** **  "
     " *   *  "
     " ** **  "
     "  ***   "},
    {"A",
     "   *    "
     "  ***   "
     " ** **  "
     "**   ** "
     "*     * "
     "******* "
     "*     * "
     "*     * "},
    {"0", fontRoundCells},
    {"1",
     "        "
     "        "
     "  *     "
     " **     "
     "  *     "
     "  *     "
     "  *     "
     " ***    "},
    {".",
     "        "
     "        "
     "        "
     "        "
     "        "
     "        "
     " **     "
     " **     "},
    {",",
     "        "
     "        "
     "        "
     "        "
     "        "
     "  **    "
     "  **    "
     " **     "},
    {"'",
     "        "
     "  **    "
     "  **    "
     " **     "
     "        "
     "        "
     "        "
     "        "},
    {"!",
     "        "
     "        "
     "   **   "
     "   **   "
     "   **   "
     "   **   "
     "        "
     "   **   "},
    {"(",
     "        "
     "        "
     "   *    "
     "  **    "
     "  *     "
     "  *     "
     "  **    "
     "   *    "},
    {")",
     "        "
     "        "
     "  *     "
     "  **    "
     "   *    "
     "   *    "
     "  **    "
     "  *     "},
    {"", nullptr},
};

// Scans the table in order and returns the cells of the first entry whose key matches, so lookup
// cost grows with table position: 'A' is the thirtieth entry (space, 26 lower-case letters, the
// two ISO-8859-1 bytes, then 'A'). A character with no entry falls back to the space's cells; this
// includes every capital except 'A', every digit but 0 and 1, and '\0'. For example, 'B' draws
// blank. The recursion goes at most one level, since ' ' is the first entry and is always found.
// The comparison is char against char, so the ISO-8859-1 entries match whether char is signed or
// not.
const char* fontGet(char c) {
    // The condition reads each key's first byte before comparing it, so the walk ends on the
    // sentinel without ever touching its cells.
    for (const FontGlyph* glyph = fontTable; glyph->key[0]; ++glyph)
        if (glyph->key[0] == c) return glyph->cells;
    // A character without a glyph draws as the space: a blank cell block.
    return c == ' ' ? nullptr : fontGet(' ');
}
