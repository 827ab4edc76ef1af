#pragma once

#include <string>

namespace quildot::posix {

// Tells the desktop that a copy was kept. Where the environment names a session bus, starts
// `quildot-pic kept announce FILE` (the quildot-pic beside the running program, else the first
// on PATH) in the working folder, detached from the editor (a session of its own, standard
// input and output /dev/null), and returns at once: the notification and its Restore button
// outlive the editor. Without a session bus it does nothing at all. Never raises.
void announceKeptCopy(const std::string& fileName) noexcept;

} // namespace quildot::posix
