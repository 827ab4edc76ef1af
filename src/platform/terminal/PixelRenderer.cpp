#include "platform/terminal/PixelRenderer.h"

#include <algorithm>
#include <zlib.h>

namespace quildot::terminal {

namespace {

constexpr std::size_t chunkBytes = 4096; // base64 bytes a kitty escape carries at most
constexpr std::uint32_t firstImageId = 101;

// Rows of changed pixels closer than this are edited as one rectangle.
constexpr int rowsJoined = 4;
constexpr int columnsJoined = 8;

struct Rectangle {
    int x;
    int y;
    int width;
    int height;
};

// Appends the kitty command `keys` with `payload`, split into chunks; only the first chunk
// carries the keys.
void appendKittyCommand(std::string& out, std::string_view keys, const std::string& payload) {
    std::size_t at = 0;
    bool first = true;
    do {
        const std::size_t size = std::min(chunkBytes, payload.size() - at);
        const bool last = at + size >= payload.size();
        out += "\x1b_G";
        if (first) {
            out += keys;
            out += ',';
        }
        out += last ? "m=0" : "m=1";
        if (size > 0) {
            out += ';';
            out.append(payload, at, size);
        }
        out += "\x1b\\";
        at += size;
        first = false;
    } while (at < payload.size());
}

std::string deflate(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(packed.data()), size);
}

} // namespace

void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i < size) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (i + 1 < size) v |= std::uint32_t{data[i + 1]} << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < size ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

PixelRenderer::PixelRenderer(PixelProtocol protocol, const Palette& palette, int scale,
                             bool frameEdits)
    : protocol_(protocol), colors_(palette), palette_(palette), scale_(std::max(1, scale)),
      frameEdits_(frameEdits) {}

std::string_view PixelRenderer::cleanup(PixelProtocol protocol) {
    return protocol == PixelProtocol::Kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

// The rectangle of the framebuffer enlarged into rgb_, 3 bytes a pixel.
void PixelRenderer::scaledRgb(FramebufferView framebuffer, int x, int y, int width, int height) {
    const int k = scale_;
    rgb_.resize(static_cast<std::size_t>(width * k * height * k * 3));
    std::size_t at = 0;
    for (int sy = y; sy < y + height; ++sy) {
        const std::size_t rowStart = at;
        for (int sx = x; sx < x + width; ++sx) {
            const Rgb c = colors_.rgb(framebuffer[static_cast<std::size_t>(sy * screenWidth + sx)]);
            for (int r = 0; r < k; ++r) {
                rgb_[at++] = c.red;
                rgb_[at++] = c.green;
                rgb_[at++] = c.blue;
            }
        }
        const std::size_t rowBytes = at - rowStart;
        for (int r = 1; r < k; ++r) {
            std::copy_n(rgb_.begin() + static_cast<std::ptrdiff_t>(rowStart), rowBytes,
                        rgb_.begin() + static_cast<std::ptrdiff_t>(at));
            at += rowBytes;
        }
    }
}

void PixelRenderer::sendWholeKitty(FramebufferView framebuffer, std::string& out) {
    scaledRgb(framebuffer, 0, 0, screenWidth, screenHeight);
    const std::string packed = deflate(rgb_);
    std::string payload;
    appendBase64(payload, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    const std::uint32_t id = imageId_ == firstImageId ? firstImageId + 1 : firstImageId;
    std::string keys = "a=t,f=24,o=z,q=2,i=";
    appendNumber(keys, static_cast<int>(id));
    keys += ",s=";
    appendNumber(keys, screenWidth * scale_);
    keys += ",v=";
    appendNumber(keys, screenHeight * scale_);
    const std::size_t start = out.size();
    out += "\x1b[H";
    appendKittyCommand(out, keys, payload);
    out += "\x1b_Ga=p,p=1,C=1,q=2,i=";
    appendNumber(out, static_cast<int>(id));
    out += "\x1b\\";
    if (imageId_ != 0) {
        out += "\x1b_Ga=d,d=I,q=2,i=";
        appendNumber(out, static_cast<int>(imageId_));
        out += "\x1b\\";
    }
    imageId_ = id;
    wholeImageBytes_ = out.size() - start;
}

void PixelRenderer::sendKittyRectangle(FramebufferView framebuffer, int x, int y, int width,
                                       int height, std::string& out) {
    scaledRgb(framebuffer, x, y, width, height);
    const std::string packed = deflate(rgb_);
    const bool compress = !packed.empty() && packed.size() < rgb_.size();
    std::string payload;
    if (compress) {
        appendBase64(payload, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    } else {
        appendBase64(payload, rgb_.data(), rgb_.size());
    }
    std::string keys = "a=f,r=1,f=24,X=1,q=2,i=";
    appendNumber(keys, static_cast<int>(imageId_));
    keys += ",x=";
    appendNumber(keys, x * scale_);
    keys += ",y=";
    appendNumber(keys, y * scale_);
    keys += ",s=";
    appendNumber(keys, width * scale_);
    keys += ",v=";
    appendNumber(keys, height * scale_);
    if (compress) keys += ",o=z";
    appendKittyCommand(out, keys, payload);
}

void PixelRenderer::sendSixel(FramebufferView framebuffer, std::string& out) const {
    const int k = scale_;
    const int width = screenWidth * k;
    const int height = screenHeight * k;
    out += "\x1b[H\x1bP0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);
    std::array<bool, 256> defined{};
    for (const std::uint8_t p : framebuffer)
        defined[colors_.canonical(p)] = true;
    for (int c = 0; c < 256; ++c) {
        if (!defined[static_cast<std::size_t>(c)]) continue;
        const PaletteEntry& entry = palette_[static_cast<std::size_t>(c)];
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        appendNumber(out, (entry.red * 100 + 31) / 63);
        out += ';';
        appendNumber(out, (entry.green * 100 + 31) / 63);
        out += ';';
        appendNumber(out, (entry.blue * 100 + 31) / 63);
    }
    std::vector<std::uint8_t> masks(static_cast<std::size_t>(256 * screenWidth));
    std::array<bool, 256> inBand{};
    std::vector<std::uint8_t> bandColours;
    const int bands = (height + 5) / 6;
    for (int band = 0; band < bands; ++band) {
        bandColours.clear();
        for (int j = 0; j < 6; ++j) {
            const int oy = band * 6 + j;
            if (oy >= height) break;
            const int sy = oy / k;
            for (int sx = 0; sx < screenWidth; ++sx) {
                const auto c =
                    colors_.canonical(framebuffer[static_cast<std::size_t>(sy * screenWidth + sx)]);
                if (!inBand[c]) {
                    inBand[c] = true;
                    bandColours.push_back(c);
                }
                masks[static_cast<std::size_t>(c * screenWidth + sx)] |=
                    static_cast<std::uint8_t>(1 << j);
            }
        }
        for (std::size_t n = 0; n < bandColours.size(); ++n) {
            const std::uint8_t c = bandColours[n];
            std::uint8_t* row = &masks[static_cast<std::size_t>(c * screenWidth)];
            int last = screenWidth;
            while (last > 0 && row[last - 1] == 0)
                --last; // trailing empty columns: nothing
            out += '#';
            appendNumber(out, c);
            for (int sx = 0; sx < last;) {
                int run = 1;
                while (sx + run < last && row[sx + run] == row[sx])
                    ++run;
                const char sixel = static_cast<char>(63 + row[sx]);
                const int count = run * k;
                if (count > 3) {
                    out += '!';
                    appendNumber(out, count);
                    out += sixel;
                } else {
                    out.append(static_cast<std::size_t>(count), sixel);
                }
                sx += run;
            }
            std::fill_n(row, screenWidth, std::uint8_t{0});
            inBand[c] = false;
            if (n + 1 < bandColours.size()) out += '$';
        }
        if (band + 1 < bands) out += '-';
    }
    out += "\x1b\\";
}

void PixelRenderer::render(FramebufferView framebuffer, std::string& out) {
    if (!valid_) {
        out += "\x1b[0;48;2;";
        out += colors_.rgbText(colors_.canonical(0));
        out += "m\x1b[2J";
        imageId_ = 0; // clearing deleted the images
        if (protocol_ == PixelProtocol::Kitty) {
            sendWholeKitty(framebuffer, out);
        } else {
            sendSixel(framebuffer, out);
        }
        std::copy(framebuffer.begin(), framebuffer.end(), shown_.begin());
        valid_ = true;
        return;
    }
    // The changed pixels as rectangles: runs of changed rows, each cut where no pixel changed
    // across a wide enough band of columns.
    std::vector<Rectangle> changes;
    std::array<bool, screenWidth> columnChanged{};
    int runStart = -1;
    int gap = 0;
    auto closeRun = [&](int runEnd) {
        for (int x = 0; x < screenWidth;) {
            if (!columnChanged[static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            int right = x;
            for (int k = x; k < screenWidth && k <= right + columnsJoined; ++k) {
                if (columnChanged[static_cast<std::size_t>(k)]) right = k;
            }
            changes.push_back({x, runStart, right + 1 - x, runEnd - runStart});
            x = right + 1;
        }
        columnChanged.fill(false);
        runStart = -1;
    };
    for (int y = 0; y < screenHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * screenWidth);
        bool any = false;
        for (int x = 0; x < screenWidth; ++x) {
            if (framebuffer[row + static_cast<std::size_t>(x)] !=
                shown_[row + static_cast<std::size_t>(x)]) {
                columnChanged[static_cast<std::size_t>(x)] = true;
                any = true;
            }
        }
        if (any) {
            if (runStart < 0) runStart = y;
            gap = 0;
        } else if (runStart >= 0 && ++gap > rowsJoined) {
            closeRun(y - gap + 1);
        }
    }
    if (runStart >= 0) closeRun(screenHeight - gap);
    if (changes.empty()) return;
    std::size_t area = 0;
    for (const Rectangle& r : changes)
        area += static_cast<std::size_t>(r.width * r.height);
    const std::size_t editBytes = area * static_cast<std::size_t>(scale_ * scale_) * 4;
    if (protocol_ == PixelProtocol::Sixel) {
        sendSixel(framebuffer, out);
    } else if (frameEdits_ && editBytes < wholeImageBytes_ / 2) {
        for (const Rectangle& r : changes) {
            sendKittyRectangle(framebuffer, r.x, r.y, r.width, r.height, out);
        }
    } else {
        sendWholeKitty(framebuffer, out);
    }
    std::copy(framebuffer.begin(), framebuffer.end(), shown_.begin());
}

} // namespace quildot::terminal
