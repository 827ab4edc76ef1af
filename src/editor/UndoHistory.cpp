#include "editor/UndoHistory.h"

#include <algorithm>
#include <utility>

namespace quildot {

namespace {

// What a block of the heap costs beyond what it holds.
constexpr std::size_t blockOverhead = 16;

// Counts capacity, not size, because that is the memory really held; a null reference counts as
// nothing.
std::size_t pictureBytes(const UndoHistory::PictureRef& picture) {
    if (!picture) return 0;
    return sizeof(UndoHistory::Picture) + blockOverhead +
           picture->cells.capacity() * sizeof(std::int16_t);
}

} // namespace

// Room for the first steps, so that a session's first minutes of painting grow nothing.
constexpr std::size_t initialSteps = 4096;
constexpr std::size_t initialCells = 16384;

void UndoHistory::StepRing::pushBack(Step step) {
    if (count_ == steps_.size()) {
        const std::size_t room = std::min(steps_.size() * 2, most_);
        std::vector<Step> larger(room > steps_.size() ? room : steps_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
            larger[i] = std::move((*this)[i]);
        steps_ = std::move(larger);
        head_ = 0;
    }
    (*this)[count_++] = std::move(step);
}

void UndoHistory::StepRing::dropFront(std::size_t steps) {
    for (std::size_t i = 0; i < steps; ++i)
        (*this)[i] = Step{};
    head_ = place(steps);
    count_ -= steps;
}

// Each step counts at least its own size against the limit, and the newest always stays.
UndoHistory::UndoHistory(std::size_t byteLimit)
    : byteLimit_(byteLimit), steps_(initialSteps, byteLimit / sizeof(Step) + 2) {
    cells_.reserve(initialCells);
    openCells_.reserve(cellGridSize * cellGridSize);
}

void UndoHistory::keepCells(Cursor after) {
    dropRedoable();
    Step step;
    step.kind = Step::Kind::Cells;
    step.cells = CellRun(cells_, cellsDropped_, cellsDropped_ + cells_.size(), openCells_.size());
    cells_.insert(cells_.end(), openCells_.begin(), openCells_.end());
    step.cursorBefore = openCursor_;
    step.cursorAfter = after;
    step.revisionBefore = revision_;
    step.revisionAfter = ++lastRevision_;
    // As much as the step would hold in a block of its own.
    step.bytes = sizeof(Step) + blockOverhead + step.cells.size() * sizeof(CellChange);
    revision_ = step.revisionAfter;
    push(std::move(step));
}

void UndoHistory::addColour(std::int16_t before, std::int16_t after) {
    Step step;
    step.kind = Step::Kind::Colour;
    step.colourBefore = before;
    step.colourAfter = after;
    step.revisionBefore = revision_;
    // The same revision on both sides: picking a colour leaves the picture alone and so makes no
    // unsaved changes.
    step.revisionAfter = revision_;
    step.bytes = sizeof(Step);
    push(std::move(step));
}

void UndoHistory::addPicture(PictureRef before, PictureRef after) {
    Step step;
    step.kind = Step::Kind::Picture;
    step.revisionBefore = revision_;
    step.revisionAfter = ++lastRevision_;
    // A picture that the step before holds as well is counted there.
    const bool shared = position_ > 0 && (steps_[position_ - 1].pictureAfter == before ||
                                          steps_[position_ - 1].pictureBefore == before);
    // Has to be worked out before the moves below, which leave both references null.
    step.bytes = sizeof(Step) + (shared ? 0 : pictureBytes(before)) + pictureBytes(after);
    step.pictureBefore = std::move(before);
    step.pictureAfter = std::move(after);
    revision_ = step.revisionAfter;
    current_ = step.pictureAfter;
    currentRevision_ = revision_;
    push(std::move(step));
}

void UndoHistory::beginPicture(std::int16_t width, std::int16_t height, const CellGrid& cells) {
    replaced_ = snapshot(width, height, cells);
}

void UndoHistory::endPicture(std::int16_t width, std::int16_t height, const CellGrid& cells) {
    if (!replaced_) return;
    addPicture(std::move(replaced_), makePicture(width, height, cells));
    replaced_.reset();
}

UndoHistory::PictureRef UndoHistory::snapshot(std::int16_t width, std::int16_t height,
                                              const CellGrid& cells) {
    // The cached picture counts only while its revision is the current one. If a picture step left
    // revision 3 and a stroke made 4, a snapshot now copies the grid; had the stroke been undone
    // first, revision 3 would be back and the cached picture returned as it is.
    if (!current_ || currentRevision_ != revision_) {
        current_ = makePicture(width, height, cells);
        currentRevision_ = revision_;
    }
    return current_;
}

UndoHistory::PictureRef UndoHistory::makePicture(std::int16_t width, std::int16_t height,
                                                 const CellGrid& cells) {
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    const int columns = std::clamp<int>(width, 0, cellGridSize);
    const int rows = std::clamp<int>(height, 0, cellGridSize);
    // A picture of zeros only stores no cells, and at() then answers 0 for every place. The scan
    // stops at the first other colour.
    bool blank = true;
    for (int y = 0; y < rows && blank; ++y) {
        for (int x = 0; x < columns && blank; ++x) {
            blank = cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == 0;
        }
    }
    // The editor clips a stored size to the grid before it gets here; a size below 1 has no
    // cells, and its picture stays blank.
    if (!blank) {
        picture->cells.reserve(static_cast<std::size_t>(columns * rows));
        // The grid is indexed column first but stored here row by row, to match at(): in a picture
        // 10 wide, x 3 and y 2 is cell 23.
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                picture->cells.push_back(
                    cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
            }
        }
    }
    return picture;
}

const UndoHistory::Step* UndoHistory::undo() {
    if (position_ == 0) return nullptr;
    const Step& step = steps_[--position_];
    revision_ = step.revisionBefore;
    if (step.kind == Step::Kind::Picture) {
        // Makes the restored picture the cached one, so that a replacement made next shares it
        // with this step instead of copying the grid.
        current_ = step.pictureBefore;
        currentRevision_ = revision_;
    }
    return &step;
}

const UndoHistory::Step* UndoHistory::redo() {
    if (position_ == steps_.size()) return nullptr;
    const Step& step = steps_[position_++];
    revision_ = step.revisionAfter;
    if (step.kind == Step::Kind::Picture) {
        current_ = step.pictureAfter;
        currentRevision_ = revision_;
    }
    return &step;
}

void UndoHistory::dropRedoable() {
    while (steps_.size() > position_) {
        bytes_ -= steps_.back().bytes;
        if (steps_.back().kind == Step::Kind::Cells) {
            cells_.resize(steps_.back().cells.first() - cellsDropped_);
        }
        steps_.popBack();
    }
}

// A new step clears what could be redone, and the oldest steps go while the rest holds more
// than the limit, their cells with them.
void UndoHistory::push(Step step) {
    dropRedoable();
    bytes_ += step.bytes;
    steps_.pushBack(std::move(step));
    position_ = steps_.size();
    if (bytes_ <= byteLimit_) return;
    std::size_t dropped = 0;
    while (bytes_ > byteLimit_ - byteLimit_ / 8 && dropped + 1 < steps_.size()) {
        bytes_ -= steps_[dropped++].bytes;
    }
    // The cells of the dropped steps lie before those of every step kept.
    std::size_t cellsGone = 0;
    for (std::size_t i = dropped; i-- > 0;) {
        const Step& gone = steps_[i];
        if (gone.kind == Step::Kind::Cells) {
            cellsGone = gone.cells.first() + gone.cells.size() - cellsDropped_;
            break;
        }
    }
    steps_.dropFront(dropped);
    position_ -= dropped;
    cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(cellsGone));
    cellsDropped_ += cellsGone;
}

void UndoHistory::markClean() {
    if (!clean()) clean_.push_back(revision_);
}

bool UndoHistory::clean() const {
    // Several revisions can be clean at once, so undoing past a save to an earlier saved picture
    // also counts as having no unsaved changes.
    return revision_ == 0 || std::find(clean_.begin(), clean_.end(), revision_) != clean_.end();
}

} // namespace quildot
