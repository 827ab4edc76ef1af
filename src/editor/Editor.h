#pragma once

#include "editor/CellLines.h"
#include "editor/ChangeRecord.h"
#include "editor/EditorState.h"
#include "editor/UndoHistory.h"
#include "input/Keyboard.h"
#include "input/LineInput.h"
#include "platform/Console.h"
#include "platform/EditorStatus.h"
#include "platform/KeptCopies.h"
#include "platform/KeyQueue.h"
#include "runtime/RecordFile.h"
#include "screen/Screen.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The browser's build leaves the window's title out: the page has no title bar to show it in,
// and the site the browser downloads stays small.
#ifdef __EMSCRIPTEN__
inline constexpr bool titleBuilt = false;
#else
inline constexpr bool titleBuilt = true;
#endif

// What the command line adds to the editor. Without any of it the editor is exactly the editor
// of the keys alone.
struct EditorOptions {
    bool pointer = false; // the pointer paints and picks colours
    bool undo = false;    // Ctrl+Z undoes and Ctrl+Y redoes every change to the picture
    // The window's title shows the picture's file, whether it has unsaved changes, the size,
    // colour, cursor and draw mode.
    bool title = false;
    // With the pointer: keys that mean nothing to the editor of the keys alone choose the
    // pointer's tool and switches. Off in the replay of a recording made before they did.
    bool toolKeys = true;
};

// The editor: its one state and its commands, none of which takes an argument.
class Editor {
public:
    explicit Editor(EditorDevices devices, EditorOptions options = {});

    // The whole run: start-up, the command loop and the end sequence, whichever way the program
    // ends. Returns the exit status, always 0.
    int run();

    // What the end sequence does without the display, for a display lost for good in the middle
    // of the run (its own handler calls it, then ends the process): a picture with unsaved
    // changes is kept, open record files are closed, standard input and output handed back.
    void endWithoutDisplay();

    [[nodiscard]] const EditorState& state() const { return state_; }
    EditorState& state() { return state_; } // for tests and benchmarks that set it up directly
    // Whether a cell changed since the picture was last saved, loaded or made new: what a page
    // that may be closed at any moment keeps a copy of first.
    [[nodiscard]] bool unsavedChanges() const { return changes_.unsaved(); }
    // Whether the command loop sleeps for the next command: what a page asks before it types a
    // command on the person's behalf (a click on its colour chart).
    [[nodiscard]] bool waitingForCommand() const { return waitingForCommand_; }

    // The picture to load once start-up has drawn the first canvas, as L with `typedName` typed
    // at its question would; with `file`, that file is opened instead of the name, which L
    // could not take for it. Called before run().
    void loadAtStart(std::string typedName, std::optional<FileName> file = std::nullopt) {
        startFile_ = std::move(typedName);
        startPath_ = std::move(file);
    }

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

    // With the pointer: a press, move or release in screen pixels.
    void handlePointer(const PointerEvent& event);
    // With the pointer: a tool or a switch chosen in the display's panel (or by its key).
    void choose(const PanelChoice& choice);
    // With the history: the last change undone, the last undone change made again.
    void undo();
    void redo();

    // Only with the undo history on.
    [[nodiscard]] const UndoHistory& history() const { return changes_.history(); }
    // The window's title for the state as it is now.
    [[nodiscard]] std::string titleText() const;

    // `painted` is called after every cell the editor paints itself (a move in draw mode, each
    // cell of a stroke and of a tool's use), with the screen and the picture as they are then: a
    // time-lapse shows a tool's cells one by one, not only what the whole use made.
    void observePainting(std::function<void()> painted) { painted_ = std::move(painted); }
    // While G asks for the size: the width and the height may be the answers already given,
    // not yet the picture's.
    [[nodiscard]] bool askingSize() const { return askingSize_; }

private:
    enum class EndReason : std::uint8_t { Normal, Error, Break };

    // A use of a tool that shows its cells while the button is held and gives cells back their
    // colour (a line, a rectangle, a pixel-perfect stroke). It becomes one step of the history
    // when it ends: the cells it painted that differ from what they were before it, none when
    // none does. Kept for the whole run, so that a use costs no allocation and no clearing.
    struct ToolUse {
        enum class Shape : std::uint8_t { Stroke, Line, Rectangle };
        bool active = false;
        Shape shape = Shape::Line;
        CellPlace from;               // the press, or the anchor of a Shift+press
        std::vector<CellPlace> shown; // a line's or rectangle's cells shown now
        std::vector<CellPlace> next;  // the cells to show next, made at each move
        // A pixel-perfect stroke's last two cells, the newest last.
        std::vector<CellPlace> recent;
        std::vector<CellPlace> touched; // every cell the use painted, once each
        UndoHistory::Cursor cursorBefore;
        bool unsavedBefore = false;
        // Numbers that say, without clearing the tables, which cells this use touched
        // (`touchedIn`, whose colour before it is then in `before`) and which cells one update of
        // the shown cells marked.
        std::uint32_t number = 0;
        std::uint32_t mark = 0;
        std::array<std::array<std::uint32_t, cellGridSize>, cellGridSize> touchedIn{};
        std::array<std::array<std::uint32_t, cellGridSize>, cellGridSize> marks{};
        CellGrid before{};
    };

    void blankPromptRow();
    bool askFileName();
    // Load of the name in the state's fileName, or of `file` where one is given.
    void loadNamedPicture(const FileName* file = nullptr);
    void writeEndText(std::string_view text);
    void waitForAnyKey();
    // Hands the picture to the kept copies when a cell changed since it was last saved, loaded
    // or made new; called before anything of a picture about to be discarded changes.
    void keepUnsavedPicture(KeepCause cause);

    // The two cursor XORs of a move from (previousX, previousY) to (cursorX, cursorY).
    void showCursorMove();
    // Steps 4 to 8 of a painting move: the cell under the cursor painted `colour`, on the canvas,
    // in the preview and in the CellGrid, recorded in an open step of the history.
    void paintCursorCell(std::int16_t colour);
    // The cursor to (x, y) as a move shows it, painting nothing.
    void placeCursor(std::int16_t x, std::int16_t y);
    // Steps 7 to 9 of Load: every cell of the picture drawn, with the cursor off meanwhile.
    // `cellAt(x, y)` gives the colour of cell (x, y), and is asked in the order Load reads the
    // file. Defined where Load is.
    template <typename CellAt> void drawCells(const CellAt& cellAt);
    // The whole picture replaced by `picture`, drawn as Load draws a picture.
    void showPicture(const UndoHistory::Picture& picture);

    void strokeTo(std::int16_t x, std::int16_t y);
    void endStroke();
    void pickColour(std::int16_t x, std::int16_t y);
    // The tools: what a press on a cell of the picture starts, a move with the primary button
    // held does to a use that shows its cells while it goes on, and the end of that use.
    void pressTool(const PointerEvent& event, CellPlace cell);
    void dragTool(CellPlace cell);
    void endToolUse();
    // One cell of a pencil stroke reached, inside the picture.
    void strokeStep(CellPlace cell);
    // The cell painted `colour`, the cursor moved onto it as a move in draw mode does.
    void paintAt(CellPlace cell, std::int16_t colour);
    void beginUse(ToolUse::Shape shape);
    // The cell painted `colour` in the use, its colour before the use kept the first time.
    void paintInUse(CellPlace cell, std::int16_t colour);
    [[nodiscard]] std::int16_t colourBeforeUse(CellPlace cell) const;
    // The cells of the use shown now become the line's or rectangle's cells with its end at `to`:
    // the cells it leaves get their colour before the use back, the new ones the current colour,
    // and the cursor ends on the last one.
    void showShape(CellPlace to);
    void fillFrom(CellPlace cell);
    // The number keys that choose a tool or a switch with the pointer; any other key does nothing.
    void toolKey();
    // The display's panel told of the status when a field changed.
    void showStatus();
    void setWaiting(EditorStatus::Waiting waiting) {
        if (!options_.pointer) return;
        waiting_ = waiting;
        showStatus();
    }
    // The window's title brought up to date. The command loop calls it after every key: without
    // the title that costs the test of the option here, and no call.
    void showTitle() {
        if (titleBuilt && options_.title) updateTitle();
    }
    void updateTitle();
    [[nodiscard]] bool undoing() const { return options_.undo; }

    Screen& screen_;
    Keyboard& keyboard_;
    LineInput& lineInput_;
    RecordFileTable& files_;
    Console& console_;
    KeyQueue& keys_;
    Display& display_;
    KeptCopies& keptCopies_;
    EditorOptions options_;
    EditorState state_;
    std::string startFile_;
    std::optional<FileName> startPath_;
    std::function<void()> painted_;
    bool askingSize_ = false;
    // Every change to the picture, whether it is saved, and with --undo the steps.
    ChangeRecord changes_;
    bool waitingForCommand_ = false;
    // The cell a pointer stroke reached last, in cells from the canvas's corner (outside the
    // picture while the pointer is beside it); none when no stroke is under way.
    std::optional<CellPlace> stroke_;
    // The step of a pencil stroke under way, which ends with the stroke.
    std::optional<ChangeRecord::CellStep> strokeStep_;
    Tool tool_ = Tool::Pencil;
    bool pixelPerfect_ = false;
    bool filledRectangle_ = false;
    // The cell a tool or a draw-mode move painted last, where a Shift+press draws its line from.
    std::optional<CellPlace> anchor_;
    ToolUse use_;
    EditorStatus::Waiting waiting_ = EditorStatus::Waiting::Busy;
    std::optional<EditorStatus> shownStatus_;
    std::string title_;
    // The name the picture was last saved or loaded by, as typed; empty before either.
    std::string titleName_;
};

} // namespace quildot
