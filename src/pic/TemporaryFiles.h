#pragma once

#include <cstddef>
#include <string>

namespace quildot::pic {

// The hidden temporary files that are being written beside their final names, so that an end
// signal (TERM, INT, HUP, QUIT) removes them before the program ends: whoever is interrupted,
// no temporary is left in the user's folder. Safe to use from several threads at once.
class TemporaryFiles {
public:
    // Once, before any thread writes a file: the end signals remove the temporaries listed here
    // and then end the program as the signal would have.
    static void removeOnEndSignals();

    // Makes a new temporary file from `pattern` (ending in "XXXXXX", as mkostemp takes it),
    // listed until release(); returns its descriptor, or -1 with errno set. `name` receives the
    // name that was made.
    static int create(const std::string& pattern, std::string& name, std::size_t& slot);

    // The temporary has been renamed or removed: it is no longer the signal's to remove.
    static void release(std::size_t slot);
};

} // namespace quildot::pic
