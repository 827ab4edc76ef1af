/*
 * Gives tests a scratch directory, a one-call run of the editor, and the bytes a session reads or
 * writes. runSession wraps RunningSession: it feeds the input once, waits for the end, and only
 * then copies the output and the unread input. The remaining free functions build or match text
 * without starting a process.
 */
#include "support/Session.h"

#include "support/RunningSession.h"

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace quildot::testing {

TempDir::TempDir() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("quildot-test-" + std::to_string(seed()));
        // For a directory that already exists this returns false, and the loop draws another
        // number; other failures throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

SessionResult runSession(std::string_view input, const std::filesystem::path& dir, Stdin kind) {
    RunningSession session(std::string(input), dir, {kind, 1, {}});
    SessionResult result;
    // A kill after the hour and an end by a signal both come out as -1.
    result.status = session.waitFor(std::chrono::hours(1)).value_or(-1);
    result.output = session.output();
    result.remaining = session.remainingInput();
    return result;
}

std::string startBytes() {
    // Title: each text at its place, then a line break. With standard output redirected the
    // texts are bytes and every line break is CR LF.
    std::string bytes = "QUILDOT Ver 0.1\r\nProgrammed by: Tovrinel\r\n";
    // The side panel of New. "Draw  : " and the number " 0 " are two items on one line.
    bytes += "Actual:\r\nColor :\r\nDraw  :  0 \r\n";
    for (const char* line : {"Command :", "G = Grid Size", "C = Color Select", "N = New",
                             "Enter = Draw/Not", "Q = Quit", "S = Save", "L = Load"}) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

std::string pictureFile(std::int16_t width, std::int16_t height,
                        const std::vector<std::int16_t>& cells) {
    // The height comes first in the file, although the parameters start with the width.
    std::vector<std::int16_t> values{height, width};
    values.insert(values.end(), cells.begin(), cells.end());
    // Three cells make 5 values with the height and width: 4 full records and 2 last bytes, 514 in
    // all.
    std::string bytes((values.size() - 1) * 128 + 2, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The low byte comes first: 300 is stored as 2C 01.
        bytes[i * 128] = static_cast<char>(values[i] & 0xFF);
        bytes[i * 128 + 1] = static_cast<char>((values[i] >> 8) & 0xFF);
    }
    return bytes;
}

bool endsWithReport(const std::string& output, const std::string& message) {
    // The message becomes part of the regular expression, so the caller must escape characters
    // such as ( or *.
    return std::regex_search(output, std::regex("\r\n" + message +
                                                " in module QUILDOT  at address "
                                                "[0-9A-F]{4}:[0-9A-F]{4}\r\n$"));
}

std::string scriptedRecording(std::string_view keys) {
    std::string text = "quildot-recording 1\ninput redirected\noutput redirected\ndisplay hidden\n";
    for (const char key : keys)
        text += "b 0 " + std::to_string(static_cast<unsigned char>(key)) + "\n";
    // The count covers the i line too: two keys end with "end 0 3".
    return text + "i 0\nend 0 " + std::to_string(keys.size() + 1) + "\n";
}

} // namespace quildot::testing
