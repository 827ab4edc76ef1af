/*
 * Compares the framebuffer with the picture last sent and appends the escape sequences that bring
 * the terminal up to date. render drives it: when valid_ is false it clears the terminal and sends
 * the whole image; otherwise it gathers the pixels that differ from shown_ into rectangles and
 * passes them to the kitty or the sixel path. The kitty path edits the image named by imageId_ or
 * replaces it, whichever costs less, so a whole image must come before the first edit. shown_ is
 * brought up to date after each send, since the next comparison rests on it. fitPicture works out
 * the layout that everything here scales and places by, and screenPixelAt runs that layout
 * backwards.
 */
#include "platform/terminal/PixelRenderer.h"

#include "platform/posix/SharedLibrary.h"
#include "platform/terminal/TerminalReplies.h"

#include <algorithm>
#include <zlib.h>

namespace quildot::terminal {

namespace {

// A multiple of 4, so a chunk cut at this size ends on a whole group of base64 digits (4096 digits
// carry 3072 bytes).
constexpr std::size_t chunkBytes = 4096; // base64 bytes a kitty escape carries at most
// Whole images alternate between this id and the next, 101 and 102; 0 stays free to mean that no
// image is shown.
constexpr std::uint32_t firstImageId = 101;

// Rows of changed pixels closer than this are edited as one rectangle.
constexpr int rowsJoined = 4;
// Counted from one changed column to the next: at most 7 unchanged columns may lie between them.
constexpr int columnsJoined = 8;

// Small sixel images pile up as layers in some terminals; now and then the whole image, which
// covers them all, lets the terminal drop them.
constexpr int sixelUpdatesBetweenWholes = 400;

// Appends the kitty command `keys` with `payload`, split into chunks; only the first chunk
// carries the keys.
void appendKittyCommand(std::string& out, std::string_view keys, const std::string& payload) {
    std::size_t at = 0;
    bool first = true;
    // The body runs once even for an empty payload, so a command without data is still sent.
    do {
        const std::size_t size = std::min(chunkBytes, payload.size() - at);
        const bool last = at + size >= payload.size();
        out += "\x1b_G";
        if (first) out += keys;
        if (!(first && last)) { // one chunk alone needs no word on chunks
            if (first) out += ',';
            // m=1 announces more chunks and m=0 ends them: 10000 bytes go as 4096 and 4096 with
            // m=1, then 1808 with m=0.
            out += last ? "m=0" : "m=1";
        }
        if (size > 0) {
            out += ';';
            out.append(payload, at, size);
        }
        out += "\x1b\\";
        at += size;
        first = false;
    } while (at < payload.size());
}

// zlib, opened when the first picture is packed for the terminal.
struct Zlib {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // two lookups below use the library.
    posix::SharedLibrary library{"libz.so.1"};
    decltype(&::compressBound) bound = library.function<decltype(::compressBound)>("compressBound");
    decltype(&::compress2) compress = library.function<decltype(::compress2)>("compress2");
};

// The data packed with zlib; empty when it cannot be (the pixels then go as they are).
std::string deflate(const std::vector<std::uint8_t>& data) {
    // Built at the first call and kept to the program's end, so the function pointers stay valid
    // and a failed lookup is not tried again.
    static const Zlib zlib;
    if (zlib.bound == nullptr || zlib.compress == nullptr) return {};
    uLongf size = zlib.bound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(size);
    // size goes in as the room in packed and comes back as the bytes written, which is why the
    // text returned is cut to size.
    if (zlib.compress(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) !=
        Z_OK) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(packed.data()), size);
}

} // namespace

void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // Written as i + 3 <= size because size is unsigned: size - 3 would wrap round for fewer than
    // 3 bytes.
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One byte left over gives two digits and "==", two bytes give three digits and "=". For the
    // single byte 77 the digits are numbers 19 and 16, so the text is TQ==.
    if (i < size) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (i + 1 < size) v |= std::uint32_t{data[i + 1]} << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < size ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// For 80 x 25 cells of 8 x 16 pixels without maxima, and with largestWindowPixels no smaller, the
// area is 640 x 384. The scale is min(640 / 320, 384 / 240) = 1, the image 320 x 240, and its
// corner lies at column 20, row 4.
std::optional<PixelLayout> fitPicture(int columns, int rows, int cellWidth, int cellHeight,
                                      int maxWidth, int maxHeight) {
    PixelLayout layout;
    // If either size is missing both stay 0 in the layout, so later code does not meet half a cell
    // size.
    if (cellWidth <= 0 || cellHeight <= 0) return layout; // the picture as it is
    layout.cellWidth = cellWidth;
    layout.cellHeight = cellHeight;
    // In 64 bits, whatever the terminal said, and never more than a screen can hold.
    const auto cap = [](std::int64_t pixels, int limit) {
        const std::int64_t most =
            limit > 0 ? std::min(limit, largestWindowPixels) : std::int64_t{largestWindowPixels};
        // The lower bound turns a negative area, as from 0 rows, into 0, which then fails both
        // size tests below.
        return static_cast<int>(std::clamp<std::int64_t>(pixels, 0, most));
    };
    const int areaWidth = cap(std::int64_t{columns} * cellWidth, 0);
    const int areaHeight = cap(std::int64_t{rows - 1} * cellHeight, 0);
    const int widest = cap(areaWidth, maxWidth);
    const int tallest = cap(areaHeight, maxHeight);
    // Both divisions round down, so the tighter direction decides; 0 means that not even 320 x 240
    // fits.
    const int scale = std::min(widest / screenWidth, tallest / (screenHeight * 6 / 5));
    if (scale >= 1) {
        layout.scale = scale;
        layout.width = screenWidth * scale;
        layout.height = screenHeight * 6 / 5 * scale;
    } else if (widest >= screenWidth && tallest >= screenHeight) {
        // Scale 1 and width 320 stand from the defaults; with this height each picture row is
        // exactly one image row.
        layout.height = screenHeight; // too little room for 4:3: square pixels
    } else {
        return std::nullopt;
    }
    // Centred in the area of the cells, not within the maxima, then rounded down to a whole cell,
    // since the cursor can place an image no finer.
    layout.column = std::max(0, (areaWidth - layout.width) / 2 / cellWidth);
    layout.row = std::max(0, (areaHeight - layout.height) / 2 / cellHeight);
    return layout;
}

std::optional<std::array<int, 2>> screenPixelAt(const PixelLayout& layout, int x, int y) {
    if (layout.cellWidth <= 0 || layout.cellHeight <= 0) return std::nullopt;
    const int imageX = x - layout.column * layout.cellWidth;
    const int imageY = y - layout.row * layout.cellHeight;
    // Tested before the division, which rounds toward zero: a point just left of the image would
    // otherwise count as column 0.
    if (imageX < 0 || imageY < 0 || imageX >= layout.width || imageY >= layout.height) {
        return std::nullopt;
    }
    // In a 640 x 480 image, image pixel (100, 100) is screen pixel (50, 41).
    return std::array<int, 2>{imageX * screenWidth / layout.width,
                              imageY * screenHeight / layout.height};
}

// The palette is kept in two forms: colors_ answers colour lookups for pixels, while palette_
// holds the entries that sendSixel converts to percentages.
PixelRenderer::PixelRenderer(PixelProtocol protocol, const Palette& palette,
                             const PixelLayout& layout, bool frameEdits, SixelTerminal sixel)
    : protocol_(protocol), colors_(palette), palette_(palette), layout_(layout),
      frameEdits_(frameEdits), sixel_(sixel) {}

std::string_view PixelRenderer::cleanup(PixelProtocol protocol) {
    // d=A removes the visible images and frees their data; q=2 keeps the terminal from answering,
    // as an answer would arrive among the typed keys. Sixel images have no ids to delete.
    return protocol == PixelProtocol::Kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

// The cursor to the cell at image pixel (x, y), a cell's top-left corner.
void PixelRenderer::moveTo(int x, int y, std::string& out) const {
    // The division drops any part of a cell, so x and y must be multiples of the cell size.
    // Without a known cell size the callers pass (0, 0), which is the layout's own corner.
    const int column = layout_.column + (layout_.cellWidth > 0 ? x / layout_.cellWidth : 0);
    const int row = layout_.row + (layout_.cellHeight > 0 ? y / layout_.cellHeight : 0);
    // The sequence takes the row first and counts from 1, while the layout counts from 0.
    out += "\x1b[";
    appendNumber(out, row + 1);
    out += ';';
    appendNumber(out, column + 1);
    out += 'H';
}

PixelRenderer::Rectangle PixelRenderer::imageArea(const Rectangle& source) const {
    // Both edges go through firstImageRow, so neighbouring picture rows meet without gap or
    // overlap. At height 240, picture row 0 takes image rows 0 and 1, and picture row 1 takes
    // image row 2 alone.
    const int top = firstImageRow(source.y);
    return {source.x * layout_.scale, top, source.width * layout_.scale,
            firstImageRow(source.y + source.height) - top};
}

// The image pixels of `area` into rgb_, 3 bytes a pixel.
void PixelRenderer::scaledRgb(FramebufferView framebuffer, const Rectangle& area) {
    const int k = layout_.scale;
    // Sized before the loop, which writes by index and copies within the vector, so nothing may
    // reallocate it on the way.
    rgb_.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 3);
    std::size_t at = 0;
    int previousRow = -1;
    std::size_t previousStart = 0;
    const auto rowBytes = static_cast<std::size_t>(area.width) * 3;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int sy = sourceRow(y);
        // Image rows from one picture row are equal, so the finished bytes are copied instead of
        // looking up the colours again. The start value -1 matches no row, so the first one is
        // always computed.
        if (sy == previousRow) { // the same picture row again
            std::copy_n(rgb_.begin() + static_cast<std::ptrdiff_t>(previousStart), rowBytes,
                        rgb_.begin() + static_cast<std::ptrdiff_t>(at));
            at += rowBytes;
            continue;
        }
        previousRow = sy;
        previousStart = at;
        for (int x = area.x; x < area.x + area.width; ++x) {
            const Rgb c =
                colors_.rgb(framebuffer[static_cast<std::size_t>(sy * screenWidth + x / k)]);
            rgb_[at++] = c.red;
            rgb_[at++] = c.green;
            rgb_[at++] = c.blue;
        }
    }
}

void PixelRenderer::sendWholeKitty(FramebufferView framebuffer, std::string& out) {
    scaledRgb(framebuffer, {0, 0, layout_.width, layout_.height});
    const std::string packed = deflate(rgb_);
    std::string payload;
    if (packed.empty()) {
        appendBase64(payload, rgb_.data(), rgb_.size());
    } else {
        appendBase64(payload, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    }
    // Picks the id not on display: 101 after 102 or after none, 102 after 101. Reusing the shown
    // id would replace the old image before the new one is in place.
    const std::uint32_t id = imageId_ == firstImageId ? firstImageId + 1 : firstImageId;
    // a=t stores the image without showing it; the placement below does that once all the data has
    // been sent.
    std::string keys = packed.empty() ? "a=t,f=24,q=2,i=" : "a=t,f=24,o=z,q=2,i=";
    appendNumber(keys, static_cast<int>(id));
    keys += ",s=";
    appendNumber(keys, layout_.width);
    keys += ",v=";
    appendNumber(keys, layout_.height);
    const std::size_t start = out.size();
    // The placement appears at the cursor, so the cursor must be at the image's corner before a=p.
    moveTo(0, 0, out);
    appendKittyCommand(out, keys, payload);
    // C=1 leaves the cursor where it is after placing, instead of moving it past the image.
    out += "\x1b_Ga=p,p=1,C=1,q=2,i=";
    appendNumber(out, static_cast<int>(id));
    out += "\x1b\\";
    if (imageId_ != 0) {
        out += "\x1b_Ga=d,d=I,q=2,i=";
        appendNumber(out, static_cast<int>(imageId_));
        out += "\x1b\\";
    }
    imageId_ = id;
    // Measured from start because out may already hold other bytes; render weighs later edits
    // against this size.
    wholeImageBytes_ = out.size() - start;
}

void PixelRenderer::sendKittyRectangle(FramebufferView framebuffer, const Rectangle& source,
                                       std::string& out) {
    const Rectangle area = imageArea(source);
    scaledRgb(framebuffer, area);
    const std::string packed = deflate(rgb_);
    // Small rectangles can grow when packed, so they go raw unless packing really saves bytes.
    const bool compress = !packed.empty() && packed.size() < rgb_.size();
    std::string payload;
    if (compress) {
        appendBase64(payload, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    } else {
        appendBase64(payload, rgb_.data(), rgb_.size());
    }
    // a=f with r=1 changes the first frame of the image imageId_, which must already be on the
    // terminal.
    std::string keys = "a=f,r=1,f=24,q=2,i="; // opaque pixels: blending replaces
    appendNumber(keys, static_cast<int>(imageId_));
    keys += ",x=";
    appendNumber(keys, area.x);
    keys += ",y=";
    appendNumber(keys, area.y);
    keys += ",s=";
    appendNumber(keys, area.width);
    keys += ",v=";
    appendNumber(keys, area.height);
    if (compress) keys += ",o=z";
    appendKittyCommand(out, keys, payload);
}

// Writes the size, then the colour registers, then bands of six rows. A sixel character carries
// one colour, so a band is painted in several passes, one for each colour found in it.
void PixelRenderer::sendSixel(FramebufferView framebuffer, const Rectangle& area, bool allRegisters,
                              std::string& out) {
    const int k = layout_.scale;
    const int width = area.width;
    moveTo(area.x, area.y, out);
    // P2 = 1: pixels left out stay as they are, so the last band, cut short, paints nothing
    // below the image.
    out += "\x1bP0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, area.height);
    // Three cases: all canonical colours, the colours found in the area, or none when the
    // registers are shared and the first frame has set them.
    std::array<bool, 256> defined{};
    if (allRegisters) {
        for (int c = 0; c < 256; ++c)
            defined[static_cast<std::size_t>(c)] =
                colors_.canonical(static_cast<std::uint8_t>(c)) == c;
    } else if (!sixel_.sharedRegisters) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            const int sy = sourceRow(y);
            // Walks picture columns instead of image columns, ends included: image columns 8 to 15
            // at scale 3 touch picture columns 2 to 5.
            for (int x = area.x / k; x <= (area.x + width - 1) / k; ++x)
                defined[colors_.canonical(
                    framebuffer[static_cast<std::size_t>(sy * screenWidth + x)])] = true;
        }
    }
    for (int c = 0; c < 256; ++c) {
        if (!defined[static_cast<std::size_t>(c)]) continue;
        const PaletteEntry& entry = palette_[static_cast<std::size_t>(c)];
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        // Turns 0 to 63 into a rounded percentage, as sixel RGB wants: 63 gives 100 and 32 gives
        // 51.
        appendNumber(out, (entry.red * 100 + 31) / 63);
        out += ';';
        appendNumber(out, (entry.green * 100 + 31) / 63);
        out += ';';
        appendNumber(out, (entry.blue * 100 + 31) / 63);
    }
    // One row of width bytes for each colour; bit j of a byte says that row j of the band has that
    // colour in that column. Filled with 0 here once, then cleared band by band as it is used.
    masks_.assign(static_cast<std::size_t>(256 * width), 0);
    std::array<bool, 256> inBand{};
    std::vector<std::uint8_t> bandColours;
    // Rounded up: a height of 16 takes 3 bands, the last with 4 rows.
    const int bands = (area.height + 5) / 6;
    for (int band = 0; band < bands; ++band) {
        bandColours.clear();
        for (int j = 0; j < 6; ++j) {
            const int y = band * 6 + j;
            if (y >= area.height) break;
            const std::size_t row = static_cast<std::size_t>(sourceRow(area.y + y) * screenWidth);
            for (int x = 0; x < width; ++x) {
                const auto c = colors_.canonical(
                    framebuffer[row + static_cast<std::size_t>((area.x + x) / k)]);
                // Lists a colour once per band, so the output loop visits the colours present and
                // not all 256.
                if (!inBand[c]) {
                    inBand[c] = true;
                    bandColours.push_back(c);
                }
                masks_[static_cast<std::size_t>(c * width + x)] |=
                    static_cast<std::uint8_t>(1 << j);
            }
        }
        for (std::size_t n = 0; n < bandColours.size(); ++n) {
            const std::uint8_t c = bandColours[n];
            std::uint8_t* row = &masks_[static_cast<std::size_t>(c * width)];
            int last = width;
            while (last > 0 && row[last - 1] == 0)
                --last; // trailing empty columns: nothing
            out += '#';
            appendNumber(out, c);
            for (int x = 0; x < last;) {
                int run = 1;
                while (x + run < last && row[x + run] == row[x])
                    ++run;
                // The six bits plus 63 give a printable character: '?' for an empty column, '~'
                // for a full one.
                const char sixel = static_cast<char>(63 + row[x]);
                // A repeat takes at least three characters, such as !4~, so shorter runs are no
                // longer when written out.
                if (run > 3) {
                    out += '!';
                    appendNumber(out, run);
                    out += sixel;
                } else {
                    out.append(static_cast<std::size_t>(run), sixel);
                }
                x += run;
            }
            // Clears just the rows this band used, leaving masks_ empty for the next band.
            std::fill_n(row, width, std::uint8_t{0});
            inBand[c] = false;
            // '$' goes back to the left edge for the next colour of the same band; '-' below moves
            // down to the next band.
            if (n + 1 < bandColours.size()) out += '$';
        }
        if (band + 1 < bands) out += '-';
    }
    out += "\x1b\\";
}

// The changes as images of whole cells: the cells under each changed rectangle, joined where
// they meet or overlap.
void PixelRenderer::sendSixelChanges(FramebufferView framebuffer,
                                     const std::vector<Rectangle>& changes, std::string& out) {
    const int cw = layout_.cellWidth;
    const int ch = layout_.cellHeight;
    // Without a cell size a small image cannot be placed, so the whole one goes. The count rises
    // once per changed frame, not per small image, and the 401st goes whole.
    if (cw <= 0 || ch <= 0 || ++sixelUpdates_ > sixelUpdatesBetweenWholes) {
        sixelUpdates_ = 0;
        sendSixel(framebuffer, {0, 0, layout_.width, layout_.height}, false, out);
        return;
    }
    std::vector<Rectangle> cells; // in cells: column, row, columns, rows
    for (const Rectangle& change : changes) {
        const Rectangle a = imageArea(change);
        // Widened to whole cells, as the cursor can start an image only at a cell. With cells 8
        // wide, image columns 13 to 18 give left 1 and (13 + 6 + 7) / 8 - 1 = 2 columns.
        const int left = a.x / cw;
        const int top = a.y / ch;
        cells.push_back({left, top, (a.x + a.width + cw - 1) / cw - left,
                         (a.y + a.height + ch - 1) / ch - top});
    }
    // Starts over after each join, because the grown rectangle may now meet one it was already
    // compared with. Each join removes a rectangle, so this ends.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < cells.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < cells.size() && !joined; ++j) {
                Rectangle& a = cells[i];
                const Rectangle& b = cells[j];
                // The comparisons are strict, so rectangles that just touch, even at a corner, are
                // joined too.
                if (a.x > b.x + b.width || b.x > a.x + a.width || a.y > b.y + b.height ||
                    b.y > a.y + a.height) {
                    continue;
                }
                // The far edges must be taken before a.x and a.y change, since they are computed
                // from the old corner.
                const int right = std::max(a.x + a.width, b.x + b.width);
                const int bottom = std::max(a.y + a.height, b.y + b.height);
                a.x = std::min(a.x, b.x);
                a.y = std::min(a.y, b.y);
                a.width = right - a.x;
                a.height = bottom - a.y;
                cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    for (const Rectangle& c : cells) {
        const int x = c.x * cw;
        const int y = c.y * ch;
        // The last cells may reach past the image, so the size is cut at its edges: at height 240
        // with cells 18 high, cell row 13 starts at 234 and keeps 6 rows.
        sendSixel(framebuffer,
                  {x, y, std::min(layout_.width, (c.x + c.width) * cw) - x,
                   std::min(layout_.height, (c.y + c.height) * ch) - y},
                  false, out);
    }
}

void PixelRenderer::render(FramebufferView framebuffer, std::string& out) {
    if (!valid_) {
        // The background is set before the erase, so the cleared area around the picture takes the
        // colour of palette entry 0.
        out += "\x1b[0;48;2;";
        out += colors_.rgbText(colors_.canonical(0));
        out += "m\x1b[2J";
        imageId_ = 0; // clearing deleted the images
        if (protocol_ == PixelProtocol::Kitty) {
            sendWholeKitty(framebuffer, out);
        } else {
            sendSixel(framebuffer, {0, 0, layout_.width, layout_.height}, true, out);
            sixelUpdates_ = 0;
        }
        std::copy(framebuffer.begin(), framebuffer.end(), shown_.begin());
        valid_ = true;
        return;
    }
    // The changed pixels as rectangles: runs of changed rows, each cut where no pixel changed
    // across a wide enough band of columns, each part as high as its changed rows.
    std::vector<Rectangle> changes;
    // For the current run of rows, the first and last changed row in each column. -1 marks an
    // unchanged column; lastChanged needs no reset, as it is read only where firstChanged is set.
    std::array<int, screenWidth> firstChanged{};
    std::array<int, screenWidth> lastChanged{};
    firstChanged.fill(-1);
    int runStart = -1;
    int gap = 0;
    auto closeRun = [&] {
        for (int x = 0; x < screenWidth;) {
            if (firstChanged[static_cast<std::size_t>(x)] < 0) {
                ++x;
                continue;
            }
            int right = x;
            int top = screenHeight;
            int bottom = 0;
            // right moves along with each changed column found, and so does the limit. Changed
            // columns 10, 18 and 40 give two rectangles: one from 10 with width 9, one at 40 with
            // width 1.
            for (int k = x; k < screenWidth && k <= right + columnsJoined; ++k) {
                const int first = firstChanged[static_cast<std::size_t>(k)];
                if (first < 0) continue;
                right = k;
                top = std::min(top, first);
                bottom = std::max(bottom, lastChanged[static_cast<std::size_t>(k)]);
            }
            changes.push_back({x, top, right + 1 - x, bottom + 1 - top});
            x = right + 1;
        }
        firstChanged.fill(-1);
        runStart = -1;
    };
    for (int y = 0; y < screenHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * screenWidth);
        bool any = false;
        for (int x = 0; x < screenWidth; ++x) {
            if (framebuffer[row + static_cast<std::size_t>(x)] !=
                shown_[row + static_cast<std::size_t>(x)]) {
                auto& first = firstChanged[static_cast<std::size_t>(x)];
                if (first < 0) first = y;
                lastChanged[static_cast<std::size_t>(x)] = y;
                any = true;
            }
        }
        if (any) {
            if (runStart < 0) runStart = y;
            // Up to 4 unchanged rows are bridged and the fifth closes the run. They do not add to
            // a rectangle's foot, since its height comes from the changed rows of its columns.
            gap = 0;
        } else if (runStart >= 0 && ++gap > rowsJoined) {
            closeRun();
        }
    }
    // A run still open at the bottom of the screen has no unchanged rows after it to close it.
    if (runStart >= 0) closeRun();
    if (changes.empty()) return;
    std::size_t area = 0;
    for (const Rectangle& r : changes)
        area += static_cast<std::size_t>(r.width * r.height);
    // The unpacked size of the edits: changed picture pixels scaled to image pixels, times 3
    // bytes, times 4/3 for base64. 100 changed pixels in a 640 x 480 image make 480 image pixels,
    // or 1920 bytes.
    const std::size_t editBytes =
        area * static_cast<std::size_t>(layout_.width * layout_.height) / framebufferSize * 4;
    if (protocol_ == PixelProtocol::Sixel) {
        sendSixelChanges(framebuffer, changes, out);
    } else if (frameEdits_ && editBytes / 8 < wholeImageBytes_) {
        // Edits are compressed like the whole image: whichever comes out smaller goes.
        std::string edits;
        for (const Rectangle& r : changes) {
            sendKittyRectangle(framebuffer, r, edits);
        }
        // Built in a string of their own, so they can be dropped when their real size does not
        // beat the last whole image.
        if (edits.size() < wholeImageBytes_) {
            out += edits;
        } else {
            sendWholeKitty(framebuffer, out);
        }
    } else {
        sendWholeKitty(framebuffer, out);
    }
    std::copy(framebuffer.begin(), framebuffer.end(), shown_.begin());
}

} // namespace quildot::terminal
