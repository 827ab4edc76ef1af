// The Qt image plugin, through Qt's own QImageReader from the build's plugins folder: by content
// and by the format's name, from a file and from a stream, against the pixels of quildot-pic's
// plain export.
#include "ReaderCases.h"
#include "support/ScratchDirectory.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

// Qt looks for its plugins when a reader first asks for one.
const bool environmentSet = [] {
    ::setenv("QT_PLUGIN_PATH", QUILDOT_QT_PLUGINS, 1);
    return true;
}();

std::vector<std::uint8_t> rgbaOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* row = rgba.constScanLine(y);
        bytes.insert(bytes.end(), row, row + static_cast<std::ptrdiff_t>(rgba.width()) * 4);
    }
    return bytes;
}

QByteArray arrayOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

void expectExported(QImageReader& reader, const ReaderCase& c, const std::string& how) {
    EXPECT_EQ(reader.format(), "pic") << c.name << " " << how;
    if (c.known) {
        EXPECT_EQ(reader.size(), QSize(c.width, c.height)) << c.name << " " << how;
    }
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << c.name << " " << how << ": "
                                 << reader.errorString().toStdString();
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888) << c.name << " " << how;
    EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.name << " " << how;
    EXPECT_EQ(rgbaOf(image), exportedRgba(c.bytes)) << c.name << " " << how;
}

// Every picture reads as its export shows it, opaque: from a file named PIC by content, from a
// stream with the format named, and by content from a stream wherever a Save wrote it.
TEST(QtPlugin, ReadsEveryPictureAsItsExportShowsIt) {
    const ScratchDirectory dir;
    for (const ReaderCase& c : shownCases()) {
        QByteArray bytes = arrayOf(c.bytes);
        QBuffer named(&bytes);
        QImageReader byName(&named, "pic");
        expectExported(byName, c, "named, from a stream");
        if (!c.known) continue;
        writeBytes(dir.path() / "PIC", c.bytes);
        QImageReader fromFile(QString::fromStdString((dir.path() / "PIC").string()));
        expectExported(fromFile, c, "from PIC");
        QBuffer stream(&bytes);
        QImageReader byContent(&stream);
        expectExported(byContent, c, "by content, from a stream");
    }
}

// A file that gives no picture is not read, even named as one; by content, no file but a
// picture is claimed, and a PNG still reads as one.
TEST(QtPlugin, RefusesWhatGivesNoPicture) {
    for (const ReaderCase& c : refusedCases()) {
        QByteArray bytes = arrayOf(c.bytes);
        QBuffer named(&bytes);
        QImageReader byName(&named, "pic");
        EXPECT_TRUE(byName.read().isNull()) << c.name;
        QBuffer stream(&bytes);
        QImageReader byContent(&stream);
        EXPECT_NE(byContent.format(), "pic") << c.name;
    }
    QByteArray png = arrayOf(
        pic::exportPicture(decodePicture(shownCases()[1].bytes), {}, pic::ImageFormat::Png));
    QBuffer stream(&png);
    QImageReader reader(&stream);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.read().size(), QSize(30, 30));
}

// Qt lists the format and its MIME type among those it reads.
TEST(QtPlugin, IsAFormatQtReads) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("pic"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-quildot-picture"));
}

} // namespace
} // namespace quildot::testing
