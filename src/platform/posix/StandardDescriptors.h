#pragma once

namespace quildot::posix {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no descriptor the
// program makes later (a pipe, a file) can take the place of standard input or output: a closed
// standard input reads as an empty one, a closed output swallows what is written. Called first
// in main, before anything else opens a descriptor. False when a closed one cannot be filled;
// the program then ends at once.
bool openClosedStandardDescriptors();

} // namespace quildot::posix
