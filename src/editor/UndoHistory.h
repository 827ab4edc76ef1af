#pragma once

#include "picture/CellGrid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace quildot {

// The steps the editor can undo and redo: painted cells (one key move, or one pointer stroke from
// press to release), a colour picked with the pointer, and a whole picture replaced (New, a new
// grid size, Load). It only keeps the steps; the editor draws them.
//
// Each picture the steps lead through has a revision number. Save marks the revision it wrote,
// Load and New the one they made, so that a picture undone back to such a revision holds no
// unsaved changes.
class UndoHistory {
public:
    static constexpr std::size_t defaultByteLimit = std::size_t{16} << 20;

    struct Cursor {
        std::int16_t x = 0;
        std::int16_t y = 0;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    // One cell painted: its place and its colour number before and after.
    struct CellChange {
        std::uint8_t x;
        std::uint8_t y;
        std::int16_t before;
        std::int16_t after;
        friend bool operator==(const CellChange&, const CellChange&) = default;
    };

    // A whole picture: its size and its cells row by row from the top; no cells stands for a
    // picture of colour 0 only.
    struct Picture {
        std::int16_t width = 0;
        std::int16_t height = 0;
        std::vector<std::int16_t> cells;

        [[nodiscard]] std::int16_t at(int x, int y) const {
            return cells.empty() ? std::int16_t{0} : cells[static_cast<std::size_t>(y * width + x)];
        }
    };
    using PictureRef = std::shared_ptr<const Picture>;

    // The cells of one step, in the order they were painted: a run of the history's one store of
    // cells, so that a step costs no block of its own.
    class CellRun {
    public:
        CellRun() = default;
        // Cells `first` on of the store, counted from the first cell it ever held: the store
        // drops its oldest cells from the front, and `dropped` says how many.
        CellRun(const std::vector<CellChange>& store, const std::size_t& dropped, std::size_t first,
                std::size_t count)
            : store_(&store), dropped_(&dropped), first_(first), count_(count) {}

        [[nodiscard]] const CellChange* begin() const {
            return store_ == nullptr ? nullptr : store_->data() + (first_ - *dropped_);
        }
        [[nodiscard]] const CellChange* end() const { return begin() + count_; }
        [[nodiscard]] auto rbegin() const { return std::reverse_iterator(end()); }
        [[nodiscard]] auto rend() const { return std::reverse_iterator(begin()); }
        [[nodiscard]] const CellChange& front() const { return *begin(); }
        [[nodiscard]] std::size_t size() const { return count_; }
        [[nodiscard]] bool empty() const { return count_ == 0; }
        [[nodiscard]] std::size_t first() const { return first_; } // counted as above

        friend bool operator==(const CellRun& run, const std::vector<CellChange>& cells) {
            return std::equal(run.begin(), run.end(), cells.begin(), cells.end());
        }

    private:
        const std::vector<CellChange>* store_ = nullptr;
        const std::size_t* dropped_ = nullptr;
        std::size_t first_ = 0;
        std::size_t count_ = 0;
    };

    struct Step {
        enum class Kind : std::uint8_t { Cells, Colour, Picture };
        Kind kind = Kind::Cells;
        CellRun cells; // in the order they were painted
        Cursor cursorBefore;
        Cursor cursorAfter;
        std::int16_t colourBefore = 0;
        std::int16_t colourAfter = 0;
        PictureRef pictureBefore;
        PictureRef pictureAfter;
        std::uint64_t revisionBefore = 0;
        std::uint64_t revisionAfter = 0;
        std::size_t bytes = 0; // what the step holds, as counted against the limit
    };

    // The oldest steps go once the steps together hold more than `byteLimit` bytes (an eighth of
    // it at a time); the newest step always stays.
    explicit UndoHistory(std::size_t byteLimit = defaultByteLimit);
    UndoHistory(const UndoHistory&) = delete; // its steps point into its own store
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Painting: begin, every cell whose colour number changed, end. A step that changed no cell
    // is not kept.
    // Inline: every move of the cursor begins and ends a step, and most change no cell.
    void beginCells(Cursor before) {
        open_ = true;
        openCursor_ = before;
        openCells_.clear();
    }
    void addCell(CellChange change) {
        if (open_) openCells_.push_back(change);
    }
    void endCells(Cursor after) {
        if (!open_) return;
        open_ = false;
        if (!openCells_.empty()) keepCells(after);
    }
    [[nodiscard]] bool cellsOpen() const { return open_; }

    // The current colour changed from `before` to `after` (the picture stays as it is).
    void addColour(std::int16_t before, std::int16_t after);

    // The picture was replaced: `before` is what it was, `after` what it is now.
    void addPicture(PictureRef before, PictureRef after);
    // The same in two halves: the picture as it is before it is replaced, and as it is after.
    void beginPicture(std::int16_t width, std::int16_t height, const CellGrid& cells);
    void endPicture(std::int16_t width, std::int16_t height, const CellGrid& cells);

    // The picture as it is now, for addPicture: the one a picture step last left or brought back
    // when nothing changed since, so that the same picture is held only once.
    [[nodiscard]] PictureRef snapshot(std::int16_t width, std::int16_t height,
                                      const CellGrid& cells);
    // A picture of the size and cells given, made anew.
    [[nodiscard]] static PictureRef makePicture(std::int16_t width, std::int16_t height,
                                                const CellGrid& cells);

    // The step to draw backwards, or nullptr when there is nothing to undo; the history then
    // stands before it.
    const Step* undo();
    // The step to draw again, or nullptr when there is nothing to redo.
    const Step* redo();

    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    // The picture as it is now is in a file, or new: no unsaved changes.
    void markClean();
    [[nodiscard]] bool clean() const;

    [[nodiscard]] std::size_t size() const { return steps_.size(); }
    [[nodiscard]] std::size_t undoable() const { return position_; }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    void keepCells(Cursor after); // the open step's cells as a step
    void push(Step step);
    void dropRedoable(); // the steps that could be redone, and their cells

    std::size_t byteLimit_;
    // The steps, oldest first, in a ring that never moves a step when the oldest go. It grows
    // by doubling up to `most`, as many as the byte limit lets the history hold.
    class StepRing {
    public:
        StepRing(std::size_t capacity, std::size_t most)
            : steps_(std::min(capacity, most)), most_(most) {}
        [[nodiscard]] std::size_t size() const { return count_; }
        Step& operator[](std::size_t i) { return steps_[place(i)]; }
        const Step& operator[](std::size_t i) const { return steps_[place(i)]; }
        Step& back() { return (*this)[count_ - 1]; }
        void pushBack(Step step);
        void popBack() {
            back() = Step{};
            --count_;
        }
        void dropFront(std::size_t steps);

    private:
        [[nodiscard]] std::size_t place(std::size_t i) const {
            const std::size_t at = head_ + i;
            return at < steps_.size() ? at : at - steps_.size();
        }

        std::vector<Step> steps_;
        std::size_t most_;
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };
    StepRing steps_;
    std::size_t position_ = 0; // steps before it are undone backwards, from it on redone
    // The cells of every step kept, step after step, and those of the step being painted: both
    // keep what they once held, so that painting allocates nothing once they have grown.
    std::vector<CellChange> cells_;
    std::size_t cellsDropped_ = 0; // cells gone from the front of cells_ with their steps
    std::vector<CellChange> openCells_;
    bool open_ = false;
    Cursor openCursor_;
    PictureRef replaced_; // the picture beginPicture saw
    std::size_t bytes_ = 0;
    std::uint64_t revision_ = 0;
    std::uint64_t lastRevision_ = 0;
    // Revisions with no unsaved changes besides 0, the empty picture at start-up.
    std::vector<std::uint64_t> clean_;
    PictureRef current_; // the picture of revision currentRevision_, when known
    std::uint64_t currentRevision_ = 0;
};

} // namespace quildot
