/*
 * Lets Qt load pictures through its image plugins: a device is accepted by format name or by its
 * first bytes, then handed to a new handler. Until read() is called the handler only peeks, so
 * asking for the size or testing the content leaves the device where it was. Decoding is left to
 * the picture code, which gives RGBA samples or a refusal; read() fetches the bytes and copies the
 * rows into a QImage.
 */
#include "qt/PictureImagePlugin.h"

#include "picture/PictureCodec.h"
#include "picture/PicturePixels.h"

#include <QImage>
#include <QSize>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quildot::qt {

namespace {

const QByteArray formatName("pic");

// The first bytes of the device, where it is, without moving it.
QByteArray head(QIODevice* device) {
    if (device == nullptr || !device->isReadable()) return {};
    return device->peek(static_cast<qint64>(pictureSignatureBytes));
}

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace

bool PictureImageHandler::canRead(QIODevice* device) {
    return hasPictureSignature(bytesOf(head(device)));
}

bool PictureImageHandler::canRead() const {
    if (!canRead(device())) return false;
    setFormat(formatName);
    return true;
}

namespace {

// The pixels of the rest of the device: read at once when its size tells how much of it Load
// reads, and piece by piece otherwise.
PicturePixels pixelsOfRest(QIODevice* device) {
    if (!device->isSequential()) {
        // A position past the end counts as nothing left, not as a negative length. The whole
        // remaining size is passed on beside the bytes, since these may stop at pictureReachBytes
        // while the device goes on.
        const std::int64_t size = std::max<std::int64_t>(device->size() - device->pos(), 0);
        const QByteArray bytes = device->read(
            std::min<std::int64_t>(size, static_cast<std::int64_t>(pictureReachBytes)));
        return picturePixels(bytesOf(bytes), std::max<std::int64_t>(size, bytes.size()));
    }
    PictureBytes file;
    std::vector<char> buffer(65536);
    // n starts at 1 only to enter the loop; a read that gives 0 or -1 ends it, and what came
    // before is still decoded.
    for (qint64 n = 1; n > 0;) {
        n = device->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n > 0) {
            file.append({reinterpret_cast<const std::uint8_t*>(buffer.data()),
                         static_cast<std::size_t>(n)});
        }
    }
    return file.pixels();
}

} // namespace

bool PictureImageHandler::read(QImage* image) {
    // The caller's image is assigned only after the last row is copied, so a refusal or a lack of
    // memory leaves it as it was.
    try {
        const PicturePixels pixels = pixelsOfRest(device());
        if (!pixels.refusal.empty()) return false;
        QImage out(pixels.width, pixels.height, QImage::Format_RGBA8888);
        if (out.isNull()) return false;
        const auto row = static_cast<std::size_t>(pixels.width) * 4;
        for (int y = 0; y < pixels.height; ++y)
            std::memcpy(out.scanLine(y), pixels.rgba.data() + static_cast<std::size_t>(y) * row,
                        row);
        *image = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

QVariant PictureImageHandler::option(ImageOption option) const {
    if (option == ImageFormat) return QImage::Format_RGBA8888;
    if (option == Size) {
        const QByteArray first = head(device());
        if (!hasPictureSignature(bytesOf(first))) return {};
        // The casts keep bytes above 127 positive: where char is signed, 200 would otherwise give
        // -56.
        return QSize(static_cast<std::uint8_t>(first[128]), static_cast<std::uint8_t>(first[0]));
    }
    return {};
}

bool PictureImageHandler::supportsOption(ImageOption option) const {
    return option == ImageFormat || option == Size;
}

QImageIOPlugin::Capabilities PictureImagePlugin::capabilities(QIODevice* device,
                                                              const QByteArray& format) const {
    if (format == formatName) return CanRead;
    // Another format's name is turned down without a look at the bytes.
    if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
    return PictureImageHandler::canRead(device) ? Capabilities(CanRead) : Capabilities();
}

QImageIOHandler* PictureImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new PictureImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? formatName : format);
    return handler;
}

} // namespace quildot::qt
