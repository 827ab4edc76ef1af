#include "screen/Screen.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>

namespace quildot {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

const Glyph& glyph(std::size_t code) {
    return fontGlyphs()[code];
}

// The dots of one column of a glyph, the top row in the most significant bit.
std::uint8_t column(const Glyph& rows, int x) {
    unsigned bits = 0;
    for (const std::uint8_t row : rows) {
        bits = (bits << 1U) | ((row >> (7 - x)) & 1U);
    }
    return static_cast<std::uint8_t>(bits);
}

TEST(Font, SpaceCodesAreBlank) {
    const Glyph blank{};
    EXPECT_EQ(glyph(0), blank);
    EXPECT_EQ(glyph(32), blank);
    EXPECT_EQ(glyph(255), blank);
}

TEST(Font, BlocksFillTheirPartOfTheCellWithTheLeftmostDotInTheTopBit) {
    for (std::size_t row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(glyph(219)[row], 0xFF);
        EXPECT_EQ(glyph(220)[row], row >= 4 ? 0xFF : 0x00);
        EXPECT_EQ(glyph(221)[row], 0xF0);
        EXPECT_EQ(glyph(222)[row], 0x0F);
        EXPECT_EQ(glyph(223)[row], row < 4 ? 0xFF : 0x00);
    }
}

TEST(Font, ShadesCoverAQuarterHalfAndThreeQuartersOfTheCell) {
    const std::array<int, 3> dots{16, 32, 48};
    for (std::size_t shade = 0; shade < 3; ++shade) {
        int count = 0;
        for (const std::uint8_t row : glyph(176 + shade)) {
            count += std::popcount(row);
        }
        EXPECT_EQ(count, dots[shade]) << "glyph " << 176 + shade;
    }
}

// Which lines leave each box-drawing glyph through its four edges.
enum Arm : std::uint8_t { None, Single, Double };

struct BoxGlyph {
    std::uint8_t code;
    Arm up, down, left, right;
};

constexpr std::array<BoxGlyph, 40> boxGlyphs{{
    {179, Single, Single, None, None},     {180, Single, Single, Single, None},
    {181, Single, Single, Double, None},   {182, Double, Double, Single, None},
    {183, None, Double, Single, None},     {184, None, Single, Double, None},
    {185, Double, Double, Double, None},   {186, Double, Double, None, None},
    {187, None, Double, Double, None},     {188, Double, None, Double, None},
    {189, Double, None, Single, None},     {190, Single, None, Double, None},
    {191, None, Single, Single, None},     {192, Single, None, None, Single},
    {193, Single, None, Single, Single},   {194, None, Single, Single, Single},
    {195, Single, Single, None, Single},   {196, None, None, Single, Single},
    {197, Single, Single, Single, Single}, {198, Single, Single, None, Double},
    {199, Double, Double, None, Single},   {200, Double, None, None, Double},
    {201, None, Double, None, Double},     {202, Double, None, Double, Double},
    {203, None, Double, Double, Double},   {204, Double, Double, None, Double},
    {205, None, None, Double, Double},     {206, Double, Double, Double, Double},
    {207, Single, None, Double, Double},   {208, Double, None, Single, Single},
    {209, None, Single, Double, Double},   {210, None, Double, Single, Single},
    {211, Double, None, None, Single},     {212, Single, None, None, Double},
    {213, None, Single, None, Double},     {214, None, Double, None, Single},
    {215, Double, Double, Single, Single}, {216, Single, Single, Double, Double},
    {217, Single, None, Single, None},     {218, None, Single, None, Single},
}};

// Every box glyph leaves each edge with exactly the dots of the plain line of that kind (the top
// and bottom as │ and ║ do, the sides as ─ and ═ do), so any two glyphs that face each other
// join.
TEST(Font, BoxDrawingGlyphsJoinAtTheCellEdges) {
    const std::uint8_t singleDown = glyph(179)[0];
    const std::uint8_t doubleDown = glyph(186)[0];
    const std::uint8_t singleAcross = column(glyph(196), 0);
    const std::uint8_t doubleAcross = column(glyph(205), 0);
    ASSERT_NE(singleDown, 0);
    ASSERT_NE(doubleDown, 0);
    ASSERT_NE(singleAcross, 0);
    ASSERT_NE(doubleAcross, 0);
    const auto edge = [](Arm arm, std::uint8_t single, std::uint8_t twin) {
        return arm == None ? std::uint8_t{0} : arm == Single ? single : twin;
    };
    for (const BoxGlyph& box : boxGlyphs) {
        SCOPED_TRACE(static_cast<int>(box.code));
        const Glyph& rows = glyph(box.code);
        EXPECT_EQ(rows[0], edge(box.up, singleDown, doubleDown));
        EXPECT_EQ(rows[7], edge(box.down, singleDown, doubleDown));
        EXPECT_EQ(column(rows, 0), edge(box.left, singleAcross, doubleAcross));
        EXPECT_EQ(column(rows, 7), edge(box.right, singleAcross, doubleAcross));
    }
    // ─ runs through ┼ on the same row, so a line crossing a junction stays straight.
    EXPECT_EQ(glyph(196)[3], 0xFF);
    EXPECT_EQ(glyph(197)[3], 0xFF);
}

TEST(Font, PrintableAsciiGlyphsAreAllDifferent) {
    std::set<Glyph> seen;
    for (std::size_t code = 33; code <= 126; ++code) {
        EXPECT_TRUE(seen.insert(glyph(code)).second) << "glyph " << code << " repeats another";
    }
}

// Letters and digits keep the right column blank so that neighbouring characters stay apart,
// and only the descenders g, j, p, q and y reach into the bottom row.
TEST(Font, LettersKeepTheRightColumnAndOnlyDescendersUseTheBottomRow) {
    const std::set<char> descenders{'g', 'j', 'p', 'q', 'y'};
    for (char code = '0'; code <= 'z'; ++code) {
        const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        if (!letter && (code < '0' || code > '9')) {
            continue;
        }
        SCOPED_TRACE(code);
        const Glyph& rows = glyph(static_cast<std::uint8_t>(code));
        EXPECT_EQ(column(rows, 7), 0);
        EXPECT_EQ(rows[7] != 0, descenders.contains(code));
    }
}

} // namespace
} // namespace quildot
