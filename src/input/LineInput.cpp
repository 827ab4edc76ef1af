#include "input/LineInput.h"

#include "input/ValueConversion.h"
#include "runtime/ErrorCode.h"
#include "runtime/RuntimeError.h"
#include "runtime/Termination.h"

#include <algorithm>

namespace quildot {

namespace {

// Word characters for the word moves: digits and unaccented letters.
constexpr bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr std::uint8_t byteAt(const std::string& text, std::size_t index) {
    return static_cast<std::uint8_t>(text[index]);
}

// Scan codes of the editing group.
namespace scan {
constexpr std::uint8_t home = 71;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t ctrlLeft = 115;
constexpr std::uint8_t ctrlRight = 116;
constexpr std::uint8_t ctrlEnd = 117;
// The function keys form two separate runs, 59 to 68 and 133 to 134, so handleExtended tests them
// apart.
constexpr std::uint8_t f1 = 59;
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t f11 = 133;
constexpr std::uint8_t f12 = 134;
} // namespace scan

constexpr std::string_view redoText = "Redo from start";

} // namespace

LineInput::LineInput(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

template <typename Convert>
// May sleep: built to wait for the page in the browser.
auto LineInput::read(std::string_view prompt, Where where, Convert convert) {
    for (;;) {
        screen_.writeText(prompt);
        const std::string line = readLine(where);
        screen_.newLine();
        // Only the conversion's errors are answered here; the end of input raised by the line
        // editor above goes on to end the program.
        try {
            std::size_t position = 0;
            auto value = convert(line, position);
            // A value followed by anything but blanks is refused too, without an error message:
            // only the redo text appears.
            if (restIsBlank(line, position)) {
                return value;
            }
        } catch (const RuntimeError& error) {
            screen_.newLine();
            screen_.writeText(messageText(error.code()));
        }
        screen_.newLine();
        screen_.writeText(redoText);
        screen_.newLine();
    }
}

// May sleep: built to wait for the page in the browser.
std::int16_t LineInput::readInteger(std::string_view prompt, Where where) {
    return read(prompt, where, convertIntegerItem);
}

// May sleep: built to wait for the page in the browser.
std::string LineInput::readString(std::string_view prompt, Where where) {
    return read(prompt, where, convertStringItem);
}

// May sleep: built to wait for the page in the browser.
std::string LineInput::readLine(Where where) {
    line_.clear();
    position_ = 0;
    insert_ = false;
    pending_.clear();
    // The prompt may have filled its row, so the cursor is moved to a real cell before the first
    // key.
    fullRowFix();

    for (;;) {
        // On a terminal the group goes in as soon as the user pauses; redirected bytes always
        // "wait", so there it goes in when full or before the next key that is not typed.
        if (!keyboard_.redirected() && !pending_.empty() && !keyboard_.keyWaiting()) {
            putPendingIn();
        }
        screen_.showCursor(insert_);
        const KeyEvent key = keyboard_.nextKey();
        screen_.hideCursor();
        if (handleKey(key, where)) {
            return line_;
        }
    }
}

bool LineInput::handleKey(const KeyEvent& key, Where where) {
    switch (key.kind) {
    case KeyEvent::Kind::Character: return handleCharacter(key.code);
    case KeyEvent::Kind::Extended:
        putPendingIn();
        handleExtended(key);
        return false;
    // breakKey() does not return, so this case cannot run on into the next; the same holds for
    // code 3 in handleCharacter.
    case KeyEvent::Kind::Break: putPendingIn(); breakKey();
    case KeyEvent::Kind::EndOfInput:
        putPendingIn();
        end();
        // Thrown outside the try block in read(), so it is not answered with a redo.
        throw RuntimeError{ErrorCode::InputPastEndOfFile, where};
    }
    return false;
}

bool LineInput::handleCharacter(std::uint8_t code) {
    // These control codes enter the line as characters; the remaining ones below 32 are editing
    // commands or beep.
    const bool typed = code == 1 || code == 4 || (code >= 15 && code <= 17) || code == 19 ||
                       (code >= 22 && code <= 26) || code >= 32;
    if (typed) {
        typeCharacter(code);
        return false;
    }
    putPendingIn();
    switch (code) {
    case 2: wordLeft(); break;
    case 3: breakKey();
    case 5: eraseToEnd(); break;
    case 6: wordRight(); break;
    case 8: backspace(); return false; // insert mode unchanged
    case 9: tab(); return false;
    // Does nothing except leave insert mode, as every case that ends in break does.
    case 10: break;
    case 11: home(); break;
    case 13:
        accept();
        insert_ = false;
        return true;
    case 14: end(); break;
    case 18: insert_ = !insert_; return false;
    case 20: screen_.toggleKeyLine(); return false;
    case 21:
    case 27: eraseLine(); break;
    case 28: right(); break;
    case 29: left(); break;
    default: // 0, 7, 12, 30, 31
        screen_.beep();
        return false;
    }
    insert_ = false;
    return false;
}

void LineInput::handleExtended(const KeyEvent& key) {
    // F1 to F12 are ignored without a beep, and insert mode stays as it was.
    if (key.group == KeyEvent::Group::Function) {
        const bool functionKey = (key.code >= scan::f1 && key.code <= scan::f10) ||
                                 key.code == scan::f11 || key.code == scan::f12;
        if (!functionKey) {
            screen_.beep(); // Shift, Ctrl or Alt with F11 or F12, Alt with a letter
        }
        return;
    }
    if (key.group != KeyEvent::Group::Editing) {
        screen_.beep();
        return;
    }
    switch (key.code) {
    case scan::home: home(); break;
    case scan::left: left(); break;
    case scan::right: right(); break;
    case scan::end: end(); break;
    case scan::insert: insert_ = !insert_; return;
    case scan::del: deleteAtPosition(); return;
    case scan::ctrlLeft: wordLeft(); break;
    case scan::ctrlRight: wordRight(); break;
    case scan::ctrlEnd: eraseToEnd(); break;
    default: // Up, Down, Ctrl+PgDn, Ctrl+Home
        screen_.beep();
        return;
    }
    insert_ = false;
}

void LineInput::typeCharacter(std::uint8_t code) {
    if (pending_.size() == pendingGroupSize) {
        putPendingIn(); // the 16 go in, this one waits in the next group
    }
    pending_.push_back(static_cast<char>(code));
}

void LineInput::putPendingIn() {
    if (pending_.empty()) {
        return;
    }
    putIn(pending_);
    pending_.clear();
}

void LineInput::putIn(std::string_view characters) {
    const std::size_t oldPosition = position_;
    const std::size_t oldLength = line_.size();
    const std::size_t newLength = insert_ ? oldLength + characters.size()
                                          : std::max(oldLength, oldPosition + characters.size());
    // A group goes in whole or not at all: at the end of a 250-character line, a group of 10 would
    // make 260, so it beeps and all ten are lost.
    if (newLength > maxLineLength) {
        screen_.beep();
        return;
    }
    if (insert_) {
        line_.insert(oldPosition, characters);
    } else {
        // Overwrites up to the end of the line and appends the rest: "XY" at position 2 of "abc"
        // replaces one character and gives "abXY".
        line_.replace(oldPosition, std::min(characters.size(), oldLength - oldPosition),
                      characters);
    }
    position_ += characters.size();
    redraw(oldPosition, oldPosition, oldLength);
}

void LineInput::wordLeft() {
    // Skips the characters between words, then the word itself. In "foo, bar" the position goes
    // from 8 to 5, then to 0.
    std::size_t target = position_;
    while (target > 0 && !isWordCharacter(line_[target - 1])) {
        --target;
    }
    while (target > 0 && isWordCharacter(line_[target - 1])) {
        --target;
    }
    while (position_ > target) {
        left();
    }
}

void LineInput::wordRight() {
    // Skips the rest of the word, then what separates it from the next: in "foo, bar" from 0 to 5.
    // The target never passes the end, so right() adds no blank here.
    std::size_t target = position_;
    while (target < line_.size() && isWordCharacter(line_[target])) {
        ++target;
    }
    while (target < line_.size() && !isWordCharacter(line_[target])) {
        ++target;
    }
    while (position_ < target) {
        right();
    }
}

void LineInput::left() {
    if (position_ > 0) {
        stepBack();
        --position_;
    }
}

void LineInput::right() {
    if (position_ < line_.size()) {
        // Drawing the character again is what moves the text cursor on. The position must advance
        // before fullRowFix(), which draws the character found there.
        drawLineCharacter(byteAt(line_, position_));
        ++position_;
        fullRowFix();
    } else {
        // At the end of the line the key types a blank, which joins the pending group like any
        // typed character.
        typeCharacter(' ');
    }
}

void LineInput::backspace() {
    if (position_ == 0) {
        // With nothing to the left, backspace deletes the character under the cursor instead.
        deleteAtPosition();
        return;
    }
    const std::size_t oldPosition = position_;
    const std::size_t oldLength = line_.size();
    --position_;
    line_.erase(position_, 1);
    redraw(position_, oldPosition, oldLength);
}

void LineInput::deleteAtPosition() {
    if (position_ >= line_.size()) {
        return;
    }
    const std::size_t oldLength = line_.size();
    line_.erase(position_, 1);
    redraw(position_, position_, oldLength);
}

void LineInput::tab() {
    constexpr std::string_view blanks = "        ";
    // Stops are counted from the start of the line, not the screen column: position 3 gets 5
    // blanks, position 8 gets 8. In overwrite mode the blanks replace characters.
    putIn(blanks.substr(position_ % 8));
}

void LineInput::eraseToEnd() {
    if (position_ >= line_.size()) {
        return;
    }
    const std::size_t oldLength = line_.size();
    line_.resize(position_);
    redraw(position_, position_, oldLength);
}

void LineInput::eraseLine() {
    const std::size_t oldPosition = position_;
    const std::size_t oldLength = line_.size();
    line_.clear();
    position_ = 0;
    // The old position tells redraw() how far to walk back, as position_ is already 0.
    redraw(0, oldPosition, oldLength);
}

void LineInput::home() {
    stepBack(position_);
    position_ = 0;
}

void LineInput::end() {
    // Drawing the characters again walks the text cursor to the end of the line.
    for (; position_ < line_.size(); ++position_) {
        drawLineCharacter(byteAt(line_, position_));
    }
    fullRowFix();
}

void LineInput::accept() {
    // The text cursor returns to where Enter was pressed, so the newLine() in read() starts from
    // there, although position_ is now at the end.
    const TextPosition noted = screen_.textCursor();
    end();
    screen_.setTextCursor(noted.row, noted.column);
}

void LineInput::breakKey() {
    // Moves behind the line first, so that later output does not start in the middle of it.
    end();
    breakStop();
}

void LineInput::redraw(std::size_t first, std::size_t oldPosition, std::size_t oldLength) {
    // Needs first <= oldPosition, as the difference is unsigned. Backspace at position 2 of "abcd"
    // steps back 1, draws "cd" and a blank, steps back 1 over the blank, then 2 more to position
    // 1.
    stepBack(oldPosition - first);
    for (std::size_t index = first; index < line_.size(); ++index) {
        drawLineCharacter(byteAt(line_, index));
    }
    if (line_.size() < oldLength) {
        const std::size_t removed = oldLength - line_.size();
        for (std::size_t blank = 0; blank < removed; ++blank) {
            screen_.echoChar(' ');
        }
        stepBack(removed);
    }
    if (position_ == line_.size()) {
        // Needed only at the end of the line: any step back already leaves a full row's extra
        // column.
        fullRowFix();
    } else {
        stepBack(line_.size() - position_);
    }
}

void LineInput::drawLineCharacter(std::uint8_t code) {
    // 255 is the echo prefix: the first call only arms it, the second draws glyph 255.
    if (code == 255) {
        screen_.echoChar(255);
    }
    screen_.echoChar(code);
}

void LineInput::stepBack() {
    TextPosition at = screen_.textCursor();
    if (at.column > 1) {
        --at.column; // 41 (a full row) becomes 40
    } else if (at.row > 1) {
        --at.row;
        at.column = textColumns;
    } // row 1, column 1: no cell before it, the cursor stays
    screen_.setTextCursor(at.row, at.column);
}

void LineInput::stepBack(std::size_t cells) {
    for (; cells > 0; --cells) {
        stepBack();
    }
}

void LineInput::fullRowFix() {
    if (screen_.textCursor().column == textColumns + 1) {
        // Draws what belongs in the next cell anyway, the line's own character or a blank past its
        // end, so the text is unchanged when the cursor steps back onto it.
        drawLineCharacter(position_ < line_.size() ? byteAt(line_, position_) : ' ');
        stepBack();
    }
}

} // namespace quildot
