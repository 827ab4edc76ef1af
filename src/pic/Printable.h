#pragma once

#include <string>
#include <string_view>

namespace quildot::pic {

// `text` (a file name, or a message holding one) as it may safely reach a terminal: every
// control character (below 32, 127, and the C1 controls 128...159 in UTF-8), and every byte
// that is not part of valid UTF-8, becomes \xHH (\t, \n and \r as such), so that a name cannot
// send escape sequences. Valid UTF-8 text passes unchanged.
std::string printable(std::string_view text);

// `text` as a JSON string, quotes included: the same characters escaped as \u00HH; a byte that
// is not part of valid UTF-8 becomes U+FFFD, as JSON text is Unicode.
void appendJsonString(std::string& out, std::string_view text);

} // namespace quildot::pic
