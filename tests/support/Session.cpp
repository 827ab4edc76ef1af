#include "support/Session.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {

TempDir::TempDir() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("quildot-test-" + std::to_string(seed()));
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
    int outPipe[2];
    int inPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const auto inputFile = dir / ".session-stdin";
    int inputFd = -1;
    if (kind == Stdin::File) {
        std::ofstream(inputFile, std::ios::binary)
            .write(input.data(), static_cast<std::streamsize>(input.size()));
        inputFd = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        if (::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        inputFd = inPipe[0];
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(inputFd, 0);
        ::dup2(outPipe[1], 1);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execl(QUILDOT_BINARY, "quildot", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    std::thread writer;
    if (kind == Stdin::Pipe) {
        ::close(inPipe[0]);
        writer = std::thread([fd = inPipe[1], input] {
            std::size_t done = 0;
            while (done < input.size()) {
                const ssize_t put = ::write(fd, input.data() + done, input.size() - done);
                if (put <= 0) break; // the editor ended without reading the rest
                done += static_cast<std::size_t>(put);
            }
            ::close(fd);
        });
    }
    SessionResult result;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(outPipe[0], buffer.data(), buffer.size());
        if (got > 0) {
            result.output.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(outPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (writer.joinable()) writer.join();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (kind == Stdin::File) {
        const off_t at = ::lseek(inputFd, 0, SEEK_CUR);
        result.remaining = std::string(input.substr(static_cast<std::size_t>(at)));
        ::close(inputFd);
        std::filesystem::remove(inputFile);
    }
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

} // namespace quildot::testing
