// The painted session of the window test, run in process: writes the picture file it saves
// ("PIC") to the path given, for the browser test to compare with what the page saved.
#include "support/EditorHarness.h"
#include "support/PaintedSession.h"
#include "support/Session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace quildot;
using namespace quildot::testing;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path output = std::filesystem::absolute(argv[1]);
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        EditorHarness h;
        typePaintedSession(h.keys);
        h.run();
    }
    std::filesystem::current_path(previous);
    std::ifstream in(dir.path() / "PIC", std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "the session saved no PIC\n");
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out << in.rdbuf();
    return out ? 0 : 1;
}
