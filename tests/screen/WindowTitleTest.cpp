// The window's title: the file the picture was last saved or loaded by, its unsaved-changes mark,
// and what the screen does not show.
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace quildot::testing {
namespace {

using Script = std::function<void(ScriptedBackend&)>;

// The control character comes first, 26 as Z is the 26th letter, then the PC scan code of the key.
constexpr KeyPair ctrlZ{26, 44};
constexpr KeyPair ctrlY{25, 21};

// Empty text sends the Enter alone, which is how a script gives an empty name at the prompt.
void typeLine(ScriptedBackend& keys, std::string_view text) {
    keys.type(text);
    keys.type({keys::enter});
}

// The script only queues keys; nothing handles them until run(). No script types a quit key, so
// run() has to come back once the queue is used up.
std::string titleAfter(EditorOptions options, const Script& script) {
    EditorHarness h(options);
    h.keys.type("x"); // the title screen
    script(h.keys);
    h.run();
    return h.keys.title(); // as the last command left it: the end keeps a copy and clears the mark
}

TEST(WindowTitle, NamesTheFileLastSavedOrLoadedAndMarksUnsavedChanges) {
    // Lives until the test ends, so the cases share it. None leans on another's files: the one
    // that loads heart saves it first.
    const ScratchDirectory scratch;
    // The tail of the title for scripts that end in draw mode one cell right of the start; those
    // that end elsewhere spell theirs out.
    const std::string rest =
        "QUILDOT \u2014 25 \u00d7 25 \u2014 colour 15 \u2014 (1, 0) \u2014 draw";
    const std::string restMoved =
        "QUILDOT \u2014 25 \u00d7 25 \u2014 colour 15 \u2014 (0, 0) \u2014 move";
    struct Case {
        const char* name;
        EditorOptions options;
        Script script;
        // The whole title: "*" if there are unsaved changes, the name and a dash once there is
        // one, then the state of the editor.
        std::string title;
    };
    const Case cases[] = {
        {"nothing named, nothing changed", {true, false, true}, [](ScriptedBackend&) {}, restMoved},
        {"a cell painted, no name yet",
         {true, false, true},
         [](ScriptedBackend& k) {
             // Enter turns move into draw, and the step to (1, 0) then changes the picture, which
             // sets the mark.
             k.type({keys::enter, keys::right});
         },
         "*" + rest},
        {"saved under the name as typed",
         {true, false, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
         },
         "heart \u2014 " + rest},
        {"a cell painted after the Save",
         {true, false, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
             k.type({keys::left});
         },
         "*heart \u2014 QUILDOT \u2014 25 \u00d7 25 \u2014 colour 15 \u2014 (0, 0) \u2014 draw"},
        {"a Save abandoned with an empty name keeps the last one",
         {true, false, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
             // There and back: the picture counts as changed again, but the cursor ends at (1, 0)
             // as in rest.
             k.type({keys::left, keys::right});
             k.type("s");
             typeLine(k, "");
         },
         "*heart \u2014 " + rest},
        {"loaded under another name",
         {true, false, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
             k.type("s");
             typeLine(k, "copy");
             // The title is now marked and names copy, so the Load has to change the name and
             // clear the mark. Cursor and mode stay as they were.
             k.type({keys::left});
             k.type("l");
             typeLine(k, "heart");
         },
         "heart \u2014 QUILDOT \u2014 25 \u00d7 25 \u2014 colour 15 \u2014 (0, 0) \u2014 draw"},
        {"undone back to the saved picture",
         {true, true, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
             // The step goes to (2, 0) and sets the mark; the undo clears it and also takes the
             // cursor back to (1, 0).
             k.type({keys::right, ctrlZ});
         },
         "heart \u2014 " + rest},
        {"redone away from it",
         {true, true, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             typeLine(k, "heart");
             k.type({keys::right, ctrlZ, ctrlY});
         },
         "*heart \u2014 QUILDOT \u2014 25 \u00d7 25 \u2014 colour 15 \u2014 (2, 0) \u2014 draw"},
        {"a name of code page 437 characters in UTF-8",
         {true, false, true},
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right});
             k.type("s");
             // Byte 0x82 is é in code page 437, and the title must show it as U+00E9.
             typeLine(k, "caf\x82");
         },
         "caf\u00e9 \u2014 " + rest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleAfter(c.options, c.script), c.title) << c.name;
}

} // namespace
} // namespace quildot::testing
