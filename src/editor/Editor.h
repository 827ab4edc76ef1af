#pragma once

#include "editor/EditorState.h"
#include "input/Keyboard.h"
#include "input/LineInput.h"
#include "platform/Console.h"
#include "platform/KeptCopies.h"
#include "platform/KeyQueue.h"
#include "runtime/RecordFile.h"
#include "screen/Screen.h"

#include <string>
#include <utility>

namespace quildot {

// What the editor runs on: the layers below it and the platform pieces the end sequence needs.
struct EditorDevices {
    Screen& screen;
    Keyboard& keyboard;
    LineInput& lineInput;
    RecordFileTable& files;
    Console& console;
    KeyQueue& keys;
    Display& display;
    KeptCopies& keptCopies; // where a picture with unsaved changes goes before it is discarded
};

// The editor: its one state and its commands, none of which takes an argument.
class Editor {
public:
    explicit Editor(EditorDevices devices);

    // The whole run: start-up, the command loop and the end sequence, whichever way the program
    // ends. Returns the exit status, always 0.
    int run();

    [[nodiscard]] const EditorState& state() const { return state_; }
    EditorState& state() { return state_; } // for tests and benchmarks that set it up directly

    // The picture to load once start-up has drawn the first canvas, as L with `typedName` typed
    // at its question would. Called before run().
    void loadAtStart(std::string typedName) { startFile_ = std::move(typedName); }

    // Start-up up to the command loop, and the loop itself.
    void startUp();
    void commandLoop();
    void handleKey();

    // Canvas.
    void buildCursorImage();
    void newPicture();
    void drawSwatch();
    void drawDrawModeLine();

    // Cursor movement and painting.
    void clampCursor();
    void moveCursor();
    void toggleDrawMode();

    // The size and colour questions.
    void setGridSize();
    void selectColor();

    // Picture files.
    void savePicture();
    void loadPicture();

private:
    enum class EndReason : std::uint8_t { Normal, Error, Break };

    void blankPromptRow();
    bool askFileName();
    void loadNamedPicture(); // Load of the name in the state's fileName
    void writeEndText(std::string_view text);
    void waitForAnyKey();
    // Hands the picture to the kept copies when a cell changed since it was last saved, loaded
    // or made new; called before anything of a picture about to be discarded changes.
    void keepUnsavedPicture(KeepCause cause);

    Screen& screen_;
    Keyboard& keyboard_;
    LineInput& lineInput_;
    RecordFileTable& files_;
    Console& console_;
    KeyQueue& keys_;
    Display& display_;
    KeptCopies& keptCopies_;
    EditorState state_;
    std::string startFile_;
    // A cell was painted a new colour since the picture was last saved, loaded or made new.
    bool unsavedChanges_ = false;
};

} // namespace quildot
