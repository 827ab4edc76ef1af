/*
 * Turns a terminal's answers to queries into fields of TerminalReplies and derives capabilities
 * from them. readReply takes control sequences and readReplyString takes string bodies, both
 * filling the struct passed in; the const methods look only at those fields, so their results
 * change as answers arrive. Sizes are clamped when stored, while DECRQM states are kept raw and
 * interpreted at each call.
 */
#include "platform/terminal/TerminalReplies.h"

#include <algorithm>

namespace quildot::terminal {

namespace {

// The raw DECRQM state of `mode`: -1 when not answered.
int modeState(const std::vector<std::pair<int, int>>& modes, int mode) {
    for (const auto& [m, state] : modes) {
        if (m == mode) return state;
    }
    return -1;
}

} // namespace

int TerminalReplies::terminalClass() const {
    return primaryAttributes.empty() ? 0 : primaryAttributes.front();
}

bool TerminalReplies::sixel() const {
    // The sixel attribute 4 only counts among the attributes of a VT220 or later; a VT100's
    // second number is its options.
    if (terminalClass() < 62) return false;
    // The class test above also proves the list is not empty, so begin() + 1 is valid; it skips
    // the class itself.
    return std::find(primaryAttributes.begin() + 1, primaryAttributes.end(), 4) !=
           primaryAttributes.end();
}

int TerminalReplies::privateMode(int mode) const {
    const int state = modeState(privateModes, mode);
    // DECRQM states 3 and 4 mean permanently set and reset, so they fold into 1 and 2. Not
    // recognised (0) and not answered (-1) both give 0.
    return state == 1 || state == 3 ? 1 : state == 2 || state == 4 ? 2 : 0;
}

bool TerminalReplies::recognises(int mode) const {
    const int state = modeState(privateModes, mode);
    return state >= 1 && state <= 4;
}

bool TerminalReplies::mayUse(int mode) const {
    // After the first DECRQM answer for any mode, a mode with no answer of its own is refused.
    return privateModes.empty() || recognises(mode);
}

bool readReply(TerminalReplies& replies, const ControlSequence& sequence) {
    const Params& params = sequence.params;
    if (sequence.prefix == '?') {
        if (sequence.final == 'c') {
            replies.primaryAttributes.clear();
            for (int k = 0; k < params.count; ++k) {
                replies.primaryAttributes.push_back(params.at(k, 0));
            }
            ++replies.primaryAttributesSeen;
        } else if (sequence.final == 'u') {
            replies.kittyKeyboard = true;
        } else if (sequence.final == 'y' && sequence.intermediate == '$') {
            replies.privateModes.emplace_back(params.at(0, 0), params.at(1, 0));
        } else if (sequence.final == 'S' && params.at(1, -1) == 0) {
            // Status 0 is success; the default of -1 keeps a reply without a status from passing
            // as one.
            if (params.at(0, 0) == 1) replies.colorRegisters = params.at(2, 0);
            if (params.at(0, 0) == 2) {
                replies.graphicsWidth = std::clamp(params.at(2, 0), 0, largestWindowPixels);
                replies.graphicsHeight = std::clamp(params.at(3, 0), 0, largestWindowPixels);
            }
        }
        return true;
    }
    if (sequence.prefix != 0) return true; // DA2 and other answers nobody asked for
    if (sequence.final == 't') {
        // Height comes before width in both reports: 6;20;10 is a cell 20 high and 10 wide.
        if (params.at(0, 0) == 6) {
            replies.cellHeight = std::clamp(params.at(1, 0), 0, largestCellPixels);
            replies.cellWidth = std::clamp(params.at(2, 0), 0, largestCellPixels);
        } else if (params.at(0, 0) == 4) {
            replies.windowHeight = std::clamp(params.at(1, 0), 0, largestWindowPixels);
            replies.windowWidth = std::clamp(params.at(2, 0), 0, largestWindowPixels);
        }
        return true;
    }
    return false;
}

void readReplyString(TerminalReplies& replies, std::uint8_t kind, std::string_view body) {
    if (kind == 'P') {
        if (body.substr(0, 2) == ">|") replies.version = std::string(body.substr(2));
        return;
    }
    if (kind == '_' && !body.empty() && body.front() == 'G') {
        const auto semicolon = body.find(';');
        const std::string_view keys = body.substr(
            1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
        const std::string_view message =
            semicolon == std::string_view::npos ? std::string_view{} : body.substr(semicolon + 1);
        const bool ok = message.substr(0, 2) == "OK";
        // The id must end the keys, so i=310 does not match. For "Gi=31;OK" the keys are "i=31"
        // and 0 + 4 equals their size, so kittyGraphics becomes true. Without a semicolon the
        // message is empty and counts as not OK.
        if (keys.find("i=31") != std::string_view::npos && keys.find("i=31") + 4 == keys.size()) {
            replies.kittyGraphics = ok;
        } else if (!ok) {
            ++replies.kittyGraphicsErrors;
        }
    }
}

} // namespace quildot::terminal
