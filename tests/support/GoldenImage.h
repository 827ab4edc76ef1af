#pragma once

#include "runtime/CallSite.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quildot {

using ScreenPixels = std::array<std::uint8_t, 64000>;

// Writes 320 x 200 palette indices as an 8-bit indexed PNG whose palette is the program's, so
// the file shows the screen as a person saw it and its indices read back exactly. Throws
// std::runtime_error when the file cannot be written.
void writeIndexedPng(const std::filesystem::path& path, const ScreenPixels& pixels);

// Reads the palette indices of a 320 x 200 indexed PNG (any bit depth). Throws
// std::runtime_error for a file that is missing, broken, of another size or not indexed.
ScreenPixels readIndexedPng(const std::filesystem::path& path);

// Compares a framebuffer with the golden image tests/golden/<name>.png. Without a golden image,
// writes the framebuffer there as the candidate and fails: a person checks it by eye and commits
// it. On a difference, writes <name>-ACTUAL.png and <name>-DIFF.png (differing pixels bright
// red, the others dim grey) beside it and fails with the count and the first differing pixel.
// Failures are non-fatal and name the caller's line.
void expectMatchesGolden(const ScreenPixels& framebuffer, std::string_view name,
                         CallSite where = CallSite::current());

// The same against the golden images of another directory.
void expectMatchesGolden(const ScreenPixels& framebuffer, std::string_view name,
                         const std::filesystem::path& goldenDir,
                         CallSite where = CallSite::current());

} // namespace quildot
