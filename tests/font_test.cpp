// The glyph table: a few glyphs checked whole, single rows of others, and
// which of the 256 byte values have a glyph at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "font.h"

namespace {

// Glyphs written as '#' for set and '.' for clear, eight rows of eight.
std::string cellsOf(const char* picture) {
    std::string cells(picture);
    for (char& c : cells) c = c == '#' ? '*' : ' ';
    return cells;
}

TEST(Font, WholeGlyphs) {
    struct Case {
        char c;
        const char* picture;
    };
    const Case cases[] = {
        {'m', "........" "........" "#.....#." "###.###." "#.###.#." "#..#..#." "#.....#." "#.....#."},
        {'q', "........" "........" "..###..." ".##.##.." ".#...#.." ".##.##.." "..####.." ".....##."},
        {'A', "...#...." "..###..." ".##.##.." "##...##." "#.....#." "#######." "#.....#." "#.....#."},
        {'\xf6', "........" "........" ".#...#.." "..###..." ".##.##.." ".#...#.." ".##.##.." "..###..."},
        {',', "........" "........" "........" "........" "........" "..##...." "..##...." ".##....."},
        {')', "........" "........" "..#....." "..##...." "...#...." "...#...." "..##...." "..#....."},
    };
    for (const Case& c : cases) EXPECT_EQ(fontGet(c.c), cellsOf(c.picture)) << c.c;
}

TEST(Font, SingleRows) {
    struct Case {
        char c;
        int row;
        const char* picture;
    };
    const Case cases[] = {
        {'a', 0, "........"}, {'a', 1, "........"}, {'a', 2, "..###..."}, {'a', 3, ".##.##.."},
        {'\xe4', 2, ".#...#.."}, {'\xe4', 3, "...#...."}, {'A', 0, "...#...."}, {'g', 5, ".#..##.."},
        {'k', 3, ".#.##..."}, {'w', 6, "###.###."}, {'1', 7, ".###...."}, {'\'', 1, "..##...."},
        {'!', 6, "........"}, {'(', 3, "..##...."}, {'z', 4, "...#...."}, {'s', 6, "....##.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(fontGet(c.c) + 8 * c.row, 8), cellsOf(c.picture)) << c.c << " row " << c.row;
}

// Exactly the 38 characters have glyphs; every other byte draws as the
// space, and o and 0 share theirs.
TEST(Font, CharactersWithoutGlyphDrawAsSpace) {
    const std::string withGlyph = std::string(" abcdefghijklmnopqrstuvwxyz") + "\xe4\xf6" + "A01.,'!()";
    ASSERT_EQ(withGlyph.size(), 38u);
    const char* space = fontGet(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(std::string(space), std::string(64, ' '));
    for (int byte = 0; byte < 256; ++byte) {
        char c = (char)byte;
        const char* cells = fontGet(c);
        ASSERT_NE(cells, nullptr) << byte;
        EXPECT_EQ(std::strlen(cells), 64u) << byte;
        bool expected = c == ' ' || withGlyph.find(c) == std::string::npos;
        EXPECT_EQ(cells == space, expected) << "byte " << byte;
        // Column 7 stays clear everywhere, so characters never touch.
        for (int row = 0; row < 8; ++row) EXPECT_EQ(cells[row * 8 + 7], ' ') << byte << " row " << row;
    }
    EXPECT_EQ(fontGet('0'), fontGet('o'));
}

}  // namespace
