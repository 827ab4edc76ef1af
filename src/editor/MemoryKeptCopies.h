#pragma once

#include "platform/KeptCopies.h"

#include <vector>

namespace quildot {

// Kept copies held in memory, for in-process runs (tests, benchmarks, fuzzing).
class MemoryKeptCopies final : public KeptCopies {
public:
    void keep(std::span<const std::uint8_t> pictureFile, KeepCause cause) noexcept override {
        try {
            copies_.emplace_back(pictureFile.begin(), pictureFile.end());
            causes_.push_back(cause);
        } catch (...) { // no room: the copy is lost, as on a full disk
        }
    }

    [[nodiscard]] const std::vector<std::vector<std::uint8_t>>& copies() const { return copies_; }
    [[nodiscard]] const std::vector<KeepCause>& causes() const { return causes_; }

private:
    std::vector<std::vector<std::uint8_t>> copies_;
    std::vector<KeepCause> causes_;
};

} // namespace quildot
