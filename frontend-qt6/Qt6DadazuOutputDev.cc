#include "frontend-qt6/Qt6DadazuOutputDev.h"

#include <memory>

#include "raster/DadazuBitmap.h"
#include "raster/DadazuPlanes.h"

namespace Corvane {

namespace {

// A page's pixels go back to the raster planes when its image lets them go: a viewer that drops a page's image
// after showing it then renders the next page into memory already faulted in.
struct TakenPixels
{
    unsigned char *block;
    size_t bytes;
};

void releasePixels(void *info)
{
    const std::unique_ptr<TakenPixels> taken(static_cast<TakenPixels *>(info));
    returnDisownedDadazuPlane(DadazuPlaneKind::color, taken->block, taken->bytes);
}

// XBGR8 rows are B, G, R, X bytes padded to 4: on a little-endian machine that is exactly a 32-bit QImage.
QImage imageOverPixels(DadazuBitmap &bitmap, QImage::Format format)
{
    const int width = bitmap.getWidth(), height = bitmap.getHeight(), rowSize = bitmap.getRowSize();
    const size_t bytes = bitmap.getDataBytes();
    unsigned char *pixels = bitmap.takeData();
    if (!pixels) {
        return QImage();
    }
    auto *taken = new TakenPixels{pixels, bytes};
    QImage image(pixels, width, height, rowSize, format, releasePixels, taken);
    if (image.isNull()) {
        releasePixels(taken);
    }
    return image;
}

} // namespace

Qt6DadazuOutputDev::Qt6DadazuOutputDev(DadazuColorMode colorModeA, int bitmapRowPadA, const unsigned char *paperColorA,
                                       bool bitmapTopDownA, DadazuThinLineMode thinLineMode, bool overprintPreviewA)
    : DadazuOutputDev(colorModeA, bitmapRowPadA, paperColorA, bitmapTopDownA, thinLineMode, overprintPreviewA)
{
}

Qt6DadazuOutputDev::~Qt6DadazuOutputDev() = default;

void Qt6DadazuOutputDev::flushUpdates()
{
    if (partialUpdateWanted()) {
        const QImage image = getXBGRImage(false);
        partialUpdate(image, closure);
    }
}

QImage Qt6DadazuOutputDev::getXBGRImage(bool takeImageData)
{
    DadazuBitmap *live = getBitmap();
    // The copy is the partial image's own: drawing goes on in the live bitmap, whose mode must not change.
    std::unique_ptr<DadazuBitmap> copy;
    DadazuBitmap *bitmap = live;
    if (!takeImageData) {
        copy = DadazuBitmap::copy(*live);
        bitmap = copy.get();
    }
    const DadazuBitmap::ConversionMode mode =
        ignorePaperColor ? DadazuBitmap::conversionAlphaPremultiplied : DadazuBitmap::conversionOpaque;
    if (!bitmap->convertToXBGR(mode)) {
        return QImage();
    }
    return imageOverPixels(*bitmap, ignorePaperColor ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace Corvane
