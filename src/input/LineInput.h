#pragma once

#include "input/Keyboard.h"
#include "runtime/CallSite.h"
#include "screen/Screen.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quildot {

// Prompted input: prints a prompt at the text cursor, lets the user type and edit a line, and
// converts it into one value, asking again until a line converts.
class LineInput {
public:
    using Where = CallSite;

    LineInput(Screen& screen, Keyboard& keyboard);

    // Both print `prompt` as it is, read a line and return its value; a refused line is answered
    // with its message and "Redo from start" and asked again. The break key ends the program
    // (ProgramEnd); the end of redirected input raises "Input past end of file" naming `where`.
    std::int16_t readInteger(std::string_view prompt, Where where = Where::current());
    std::string readString(std::string_view prompt, Where where = Where::current());

    // The longest line the editor takes.
    static constexpr std::size_t maxLineLength = 255;
    // Typed characters collected while further keys are waiting, put in as one group.
    static constexpr std::size_t pendingGroupSize = 16;

private:
    template <typename Convert> auto read(std::string_view prompt, Where where, Convert convert);

    // The line editor: from the text cursor behind the prompt until Enter.
    std::string readLine(Where where);
    // Handles one key; true when it accepted the line.
    bool handleKey(const KeyEvent& key, Where where);
    bool handleCharacter(std::uint8_t code);
    void handleExtended(const KeyEvent& key);

    void typeCharacter(std::uint8_t code);
    void putPendingIn();
    void putIn(std::string_view characters);
    void wordLeft();
    void wordRight();
    void left();
    void right();
    void backspace();
    void deleteAtPosition();
    void tab();
    void eraseToEnd();
    void eraseLine();
    void home();
    void end();
    void accept();
    [[noreturn]] void breakKey();

    // Brings the screen in step after a change that may have altered the line from `first` on.
    void redraw(std::size_t first, std::size_t oldPosition, std::size_t oldLength);
    void drawLineCharacter(std::uint8_t code);
    void stepBack();
    void stepBack(std::size_t cells);
    void fullRowFix();

    Screen& screen_;
    Keyboard& keyboard_;

    // The state of one line being read.
    std::string line_;
    std::size_t position_ = 0;
    bool insert_ = false;
    std::string pending_;
};

} // namespace quildot
