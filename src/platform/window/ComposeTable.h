#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quildot {

// Whether X keysym `keysym` can begin a sequence of the Compose table that most UTF-8 locales
// share (en_US.UTF-8/Compose): a dead key, Multi_key, and the few other keysyms that table
// starts a sequence with.
bool startsComposeSequence(unsigned long keysym);

// The Compose file, relative to the X locale folder, that libX11 takes for the locale named
// `locale` (as setlocale gives it), found the way libX11 finds it: the name itself in
// compose.dir (`composeDir`), else the name locale.alias (the text `aliases` gives, asked for
// only then: most locales are named in compose.dir) gives it. Empty when neither names one.
std::string composeFileOfLocale(std::string_view locale,
                                const std::function<std::string()>& aliases,
                                std::string_view composeDir);

// The window's input method reads the locale's Compose table when SDL opens it: most of the
// window's start-up. The table only ever makes characters of key sequences that begin with a
// dead key, Multi_key or a few other keysyms; on a keyboard that has none of them it cannot
// change a typed character, so the table is left out: XCOMPOSEFILE names an empty one for the
// rest of the run (libX11 reads the table as late as the first input context, and the editor
// starts no other program that could see the variable). Kept wherever it could matter: a keyboard
// with such a key (in any of its groups), a user's own table (XCOMPOSEFILE, ~/.XCompose,
// $XDG_CONFIG_HOME/XCompose), an X locale folder of the user's (XLOCALEDIR), a locale whose table
// is another one, or anything that cannot be told. Called before SDL_Init.
class ComposeTableSkip {
public:
    ComposeTableSkip();
    ComposeTableSkip(const ComposeTableSkip&) = delete;
    ComposeTableSkip& operator=(const ComposeTableSkip&) = delete;

    // Whether the table is left out.
    [[nodiscard]] bool skipped() const { return skipped_; }

    // Takes XCOMPOSEFILE back out of the environment: for when no window opens after all.
    void restore();

private:
    bool skipped_ = false;
};

} // namespace quildot
