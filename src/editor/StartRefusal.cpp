#include "editor/StartRefusal.h"

#include "runtime/RuntimeError.h"
#include "runtime/Termination.h"

#include <string_view>
#include <vector>

namespace quildot {

namespace {

constexpr std::size_t columns = 40;
constexpr std::size_t nameRows = 4;

// The text cut at spaces into rows of at most 40 characters; a word longer than a row is cut
// where the row ends.
std::vector<std::string> wrapped(std::string_view text) {
    std::vector<std::string> rows;
    std::string row;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        while (!word.empty()) {
            const std::size_t needed = word.size() + (row.empty() ? 0 : 1);
            if (row.size() + needed <= columns) {
                if (!row.empty()) row += ' ';
                row += word;
                word = {};
            } else if (row.empty()) {
                rows.emplace_back(word.substr(0, columns));
                word.remove_prefix(columns);
            } else {
                rows.push_back(std::move(row));
                row.clear();
            }
        }
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

} // namespace

void showStartRefusal(Screen& screen, Keyboard& keyboard, const StartRefusal& refusal) {
    std::vector<std::string> rows{"QUILDOT cannot open this file:", ""};
    // The name whole, row after row; a name longer than four rows ends in "..." on the last.
    std::string_view name = refusal.name;
    for (std::size_t row = 0; row < nameRows && !name.empty(); ++row) {
        std::string part(name.substr(0, columns));
        name.remove_prefix(part.size());
        if (row + 1 == nameRows && !name.empty()) part.replace(columns - 3, 3, "...");
        rows.push_back(std::move(part));
    }
    rows.emplace_back();
    for (std::string& row : wrapped(refusal.reason))
        rows.push_back(std::move(row));
    rows.emplace_back();
    for (std::string& row : wrapped(refusal.advice))
        rows.push_back(std::move(row));
    try {
        screen.open();
        screen.clear();
        std::int16_t row = 2;
        for (const std::string& text : rows) {
            if (row > 22) break;
            screen.locate(row++, 1);
            screen.printText(text, false);
        }
        screen.locate(24, 1);
        screen.printText("Press any key to close.", false);
        keyboard.discardTypedAhead();
        keyboard.waitChar();
    } catch (const ProgramEnd&) { // the window closed, or an end signal: nothing is waited for
    } catch (const RuntimeError&) {
    }
    screen.close();
}

} // namespace quildot
