#include "editor/Editor.h"

#include "picture/PictureCodec.h"
#include "platform/CodePage437.h"
#include "runtime/RuntimeError.h"
#include "runtime/Termination.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

namespace quildot {

namespace {

// Whether the key is the one-character KeyString of `letter` in either case: the same answer as
// comparing it with "G" and with "g", without two string comparisons per command for every key.
bool isLetterKey(const KeyString& key, char letter) {
    return key.size() == 1 && (key[0] | 0x20) == (letter | 0x20);
}

} // namespace

Editor::Editor(EditorDevices devices, EditorOptions options)
    : screen_(devices.screen), keyboard_(devices.keyboard), lineInput_(devices.lineInput),
      files_(devices.files), console_(devices.console), keys_(devices.keys),
      display_(devices.display), keptCopies_(devices.keptCopies), options_(options),
      changes_(undoing()) {}

// May sleep: built to wait for the page in the browser.
void Editor::startUp() {
    if (options_.pointer) keys_.reportPointer();
    if (undoing()) keys_.redoWithCtrlShiftZ();
    screen_.open();
    showStatus();
    screen_.clear();
    screen_.locate(3, 11);
    screen_.printText("QUILDOT Ver 0.1", true);
    screen_.locate(5, 10);
    screen_.printText("Programmed by: Tovrinel", true);
    state_.key = keyboard_.waitChar();
    screen_.clear();
    buildCursorImage();
    state_.width = 25;
    state_.height = 25;
    state_.drawMode = 0;
    state_.color = 15;
    newPicture();
    if (!startFile_.empty()) {
        // What L and the name would leave: the name kept, the prompt row blanked (and the text
        // cursor below it), then the Load itself.
        state_.fileName = startFile_;
        blankPromptRow();
        loadNamedPicture(startPath_ ? &*startPath_ : nullptr);
    }
    showTitle();
}

// May sleep: built to wait for the page in the browser.
void Editor::commandLoop() {
    setWaiting(EditorStatus::Waiting::Command);
    for (;;) {
        if (options_.pointer) {
            Keyboard::Input input = keyboard_.pollInput();
            if (input.pointer) {
                handlePointer(*input.pointer);
                showStatus();
                showTitle();
                continue;
            }
            if (input.choice) {
                choose(*input.choice);
                continue;
            }
            state_.key = std::move(input.key);
        } else {
            state_.key = keyboard_.poll();
        }
        if (state_.key.empty()) {
            waitingForCommand_ = true;
            keyboard_.waitForKey(); // nothing to do until a key comes: sleep instead of spinning
            waitingForCommand_ = false;
            continue;
        }
        // A key ends a stroke under way: the rest of its drag paints nothing.
        if (options_.pointer) endStroke();
        handleKey();
        showStatus();
        showTitle();
        if (isLetterKey(state_.key, 'q')) return;
    }
}

// May sleep: built to wait for the page in the browser.
void Editor::handleKey() {
    EditorState& s = state_;
    s.keyCode = lastCode(s.key);
    s.previousX = s.cursorX;
    s.previousY = s.cursorY;
    if (s.keyCode == 72) {
        --s.cursorY;
    } else if (s.keyCode == 75) {
        --s.cursorX;
    } else if (s.keyCode == 77) {
        ++s.cursorX;
    } else if (s.keyCode == 80) {
        ++s.cursorY;
    }
    if (s.cursorX != s.previousX || s.cursorY != s.previousY) {
        clampCursor();
        const ChangeRecord::CellStep step = changes_.cellStep({s.previousX, s.previousY}, s);
        moveCursor();
    }
    if (s.keyCode == 13) toggleDrawMode();
    if (isLetterKey(s.key, 'g')) setGridSize();
    if (isLetterKey(s.key, 'c')) selectColor();
    if (isLetterKey(s.key, 'n')) {
        const ChangeRecord::PictureStep step = changes_.pictureStep(s);
        newPicture();
    }
    if (isLetterKey(s.key, 's')) savePicture();
    if (isLetterKey(s.key, 'l')) loadPicture();
    if (undoing()) {
        if (s.key == "\x1a") undo(); // Ctrl+Z
        if (s.key == "\x19") redo(); // Ctrl+Y
    }
    if (options_.pointer && options_.toolKeys) toolKey();
}

// What the 320 x 200 screen does not show: the file the picture was last saved or loaded by,
// marked while it has unsaved changes, then the size, the colour's number, the cursor's cell and
// draw mode, for example "*HEART — QUILDOT — 16 × 16 — colour 40 — (3, 5) — draw". The
// mark leads the title, before the program's name when no file is named yet.
std::string Editor::titleText() const {
    const EditorState& s = state_;
    std::string text = changes_.unsaved() ? "*" : "";
    if (!titleName_.empty()) {
        for (const char c : titleName_)
            appendCodePage437AsUtf8(text, static_cast<std::uint8_t>(c));
        text += " \u2014 ";
    }
    text += "QUILDOT \u2014 ";
    const auto number = [&text](int value) {
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        text.append(digits.data(), end);
    };
    number(s.width);
    text += " \u00d7 ";
    number(s.height);
    text += " \u2014 colour ";
    number(s.color);
    text += " \u2014 (";
    number(s.cursorX);
    text += ", ";
    number(s.cursorY);
    text += s.drawMode == 1 ? ") \u2014 draw" : ") \u2014 move";
    return text;
}

void Editor::updateTitle() {
    std::string text = titleText();
    if (text == title_) return;
    title_ = std::move(text);
    display_.setTitle(title_);
}

// May sleep: built to wait for the page in the browser.
int Editor::run() {
    EndReason reason = EndReason::Normal;
    try {
        startUp();
        commandLoop();
    } catch (const ProgramEnd& end) {
        if (end.reason == ProgramEnd::Reason::Break) {
            reason = EndReason::Break;
            keyboard_.discardTypedAhead();
            writeEndText("*Break*");
        }
    } catch (const RuntimeError& error) {
        reason = EndReason::Error;
        writeEndText(reportLine(error.code(), error.where()));
    }
    setWaiting(EditorStatus::Waiting::Busy);
    keepUnsavedPicture(reason == EndReason::Break   ? KeepCause::Break
                       : reason == EndReason::Error ? KeepCause::Error
                                                    : KeepCause::End);
    files_.closeAll();
    if (reason != EndReason::Normal && console_.stdinIsTerminal() && console_.stdoutIsTerminal()) {
        writeEndText("\r\nHit any key to return to system");
        waitForAnyKey();
        writeEndText("\r\n");
    }
    screen_.close();
    console_.finish();
    return 0;
}

void Editor::endWithoutDisplay() {
    keepUnsavedPicture(KeepCause::End);
    files_.closeAll();
    console_.finish();
}

// Every command that throws the picture away (New, the size question, Load, each end of the
// program) first hands a picture with unsaved changes to the kept copies, as the bytes a Save to a
// new file would write. Nothing on the screen or in the working folder changes, and a picture
// without such changes costs nothing at all.
void Editor::keepUnsavedPicture(KeepCause cause) {
    if (!changes_.discarded()) return;
    try {
        keptCopies_.keep(encodePicture(state_.width, state_.height, state_.cells), cause);
    } catch (
        const std::exception&) { // no memory for the bytes: the copy is lost, as on a full disk
    }
}

// The end texts go where a person sees them: drawn at the text cursor over the picture when the
// display is shown and standard output is the terminal, else as bytes to standard output.
void Editor::writeEndText(std::string_view text) {
    if (!(screen_.isOpen() && display_.visible() && screen_.textToScreen())) {
        console_.write(text);
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            screen_.newLine(); // CR LF is one line break on the screen
            ++i;
        } else {
            screen_.printChar(static_cast<std::uint8_t>(text[i]));
        }
    }
}

// May sleep: built to wait for the page in the browser.
void Editor::waitForAnyKey() {
    if (!(screen_.isOpen() && display_.visible())) {
        console_.waitKeyRaw();
        return;
    }
    keyboard_.waitForAnyKeyPair(); // keys typed before the question do not answer it
}

} // namespace quildot
