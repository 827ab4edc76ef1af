#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace quildot::qt {

// Reads a picture file into a QImage as quildot-pic's plain export shows it: RGBA with 8 bits a
// sample, one pixel a cell, every pixel opaque. A file that Load makes empty or that ends the
// editor is not read (read() returns false).
class PictureImageHandler : public QImageIOHandler {
public:
    // Whether the device's next bytes start as a picture does (the rule of its MIME type). The
    // device is left where it was.
    static bool canRead(QIODevice* device);

    bool canRead() const override;
    bool read(QImage* image) override;
    // Size, from the first records without reading the picture; ImageFormat.
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;
};

// The plugin Qt finds in its imageformats folder: the format "pic", the MIME type
// image/x-quildot-picture, and a picture known by content where no format is given.
class PictureImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "quildot.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device,
                            const QByteArray& format = QByteArray()) const override;
};

} // namespace quildot::qt
