/*
 * Feeds the same bytes to decodePicture and to the editor itself and expects both to agree.
 * loadInEditor writes the files, types their names, runs Load, two Saves and a cursor move, and
 * gathers what it saw in an EditorLoad; expectCodecPredictsLoad then compares that with the
 * decoded picture. The files have relative names, so the working directory must be one where PROP,
 * OVER and NEW may be overwritten.
 */
#include "support/PictureLoadCheck.h"

#include "picture/PictureFile.h"
#include "runtime/RuntimeError.h"
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <optional>

namespace quildot::testing {

namespace {

// -1 is shown as colour 15; other values keep their low byte, so 260 becomes 4.
std::uint8_t canvasColour(std::int16_t value) {
    return value == -1 ? 15 : static_cast<std::uint8_t>(value & 0xFF);
}

struct EditorLoad {
    std::optional<ErrorCode> loadError;
    std::optional<ErrorCode> moveError;
    std::int16_t width = 0;
    std::int16_t height = 0;
    CellGrid cells{};
    std::array<std::uint8_t, framebufferSize> pixels{};
    std::vector<std::uint8_t> savedNew;  // a Save of what Load left, to a new file
    std::vector<std::uint8_t> savedOver; // the same Save over a copy of the file
};

EditorLoad loadInEditor(const std::vector<std::uint8_t>& bytes) {
    writeBytes("PROP", bytes);
    writeBytes("OVER", bytes);
    // A NEW left by an earlier call would turn the first Save into one over an existing file.
    std::filesystem::remove("NEW");
    EditorLoad result;
    EditorHarness h;
    h.screen.open();
    h.editor.buildCursorImage();
    h.editor.newPicture();
    h.keys.type("prop\r");
    try {
        h.editor.loadPicture();
    } catch (const RuntimeError& error) {
        result.loadError = error.code();
        h.files.closeAll();
    }
    // Copied after a failed Load too, so that the cells read before the error can still be
    // compared.
    const EditorState& s = h.editor.state();
    result.width = s.width;
    result.height = s.height;
    result.cells = s.cells;
    result.pixels = h.pixels();
    if (result.loadError) return result;
    // The names are taken in this order: the first Save goes to the new file, the second over the
    // copy.
    h.keys.type("new\rover\r");
    h.editor.savePicture();
    h.editor.savePicture();
    result.savedNew = readBytes("NEW");
    result.savedOver = readBytes("OVER");
    // The braces make a string of two characters, NUL and 77. Parentheses would mean zero copies
    // of a character, an empty string.
    h.editor.state().key = std::string{'\0', 77}; // Right
    try {
        h.editor.handleKey();
    } catch (const RuntimeError& error) {
        result.moveError = error.code();
    }
    return result;
}

// A Save over a file writes the values of its records and nothing else.
std::vector<std::uint8_t> savedOver(std::vector<std::uint8_t> file, const DecodedPicture& p) {
    const std::vector<std::uint8_t> values = encodePicture(p.width, p.height, p.cells);
    const auto put = [&](std::int32_t record) {
        // Records count from 1 and are 128 bytes long: record 3 starts at byte 256.
        const auto at = static_cast<std::size_t>(record - 1) * 128;
        // A short file grows only to the end of the two-byte value, not of the record; resize
        // fills the gap with zeros.
        if (file.size() < at + 2) file.resize(at + 2);
        file[at] = values[at];
        file[at + 1] = values[at + 1];
    };
    // These two records are written for an empty picture as well, for which the loops below add
    // nothing.
    put(1);
    put(2);
    for (std::int16_t y = 0; y < p.height; ++y) {
        for (std::int16_t x = 0; x < p.width; ++x)
            put(picturefile::cellRecord(p.width, x, y));
    }
    return file;
}

} // namespace

void expectCodecPredictsLoad(const std::vector<std::uint8_t>& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    const DecodedPicture picture = decodePicture(bytes);
    const EditorLoad editor = loadInEditor(bytes);
    // ASSERT rather than EXPECT, because the loops below take their bounds from this size.
    ASSERT_EQ(picture.width, editor.width);
    ASSERT_EQ(picture.height, editor.height);
    bool badRecord = false;
    for (const PictureFinding& finding : picture.findings) {
        badRecord = badRecord || finding.kind == FindingKind::BadRecordNumber;
    }
    ASSERT_EQ(editor.loadError.has_value(), badRecord);
    if (badRecord) {
        EXPECT_EQ(*editor.loadError, ErrorCode::BadRecordNumber);
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            const auto uy = static_cast<std::size_t>(y);
            ASSERT_EQ(picture.cells[ux][uy], editor.cells[ux][uy]) << "cell " << x << "," << y;
            if (badRecord) continue; // the canvas is drawn only as far as Load came
            ASSERT_EQ(editor.pixels[static_cast<std::size_t>((10 + y) * screenWidth + 250 + x)],
                      picture.shownColour(x, y))
                << "preview pixel of " << x << "," << y;
            // Looks at the middle of a cell 5 pixels wide and high: cell (2, 1) is checked at x =
            // 12, y = 7, and its preview pixel at (252, 11).
            ASSERT_EQ(
                editor.pixels[static_cast<std::size_t>((5 * y + 2) * screenWidth + 5 * x + 2)],
                canvasColour(picture.cells[ux][uy]))
                << "canvas cell " << x << "," << y;
        }
    }
    // loadInEditor stops after a failed Load, so there are no Saves and no move to compare.
    if (badRecord) return;
    EXPECT_EQ(editor.savedNew, encodePicture(picture.width, picture.height, picture.cells));
    EXPECT_EQ(editor.savedOver, savedOver(bytes, picture));
    // An empty picture is the one that the next cursor move ends with "Illegal function call".
    const bool empty = picture.width < 1 || picture.height < 1;
    EXPECT_EQ(picture.outcome == LoadOutcome::EndsEditor, empty);
    ASSERT_EQ(editor.moveError.has_value(), empty);
    if (empty) {
        EXPECT_EQ(*editor.moveError, ErrorCode::IllegalFunctionCall);
    }
}

} // namespace quildot::testing
