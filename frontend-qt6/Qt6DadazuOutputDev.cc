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
    // The finished page's bitmap leaves the device, so that a device kept for the next render starts that page
    // on a bitmap of its own. A partial image converts a copy: drawing goes on in the live bitmap, whose mode
    // must not change.
    const std::unique_ptr<DadazuBitmap> bitmap = takeImageData ? takeBitmap() : DadazuBitmap::copy(*getBitmap());
    const DadazuBitmap::ConversionMode mode =
        ignorePaperColor ? DadazuBitmap::conversionAlphaPremultiplied : DadazuBitmap::conversionOpaque;
    if (!bitmap->convertToXBGR(mode)) {
        return QImage();
    }
    return imageOverPixels(*bitmap, ignorePaperColor ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

bool Qt6DadazuOutputDev::abortTestNoting(void *data)
{
    auto *device = static_cast<Qt6DadazuOutputDev *>(data);
    if (!device->shouldAbort(device->closure)) {
        return false;
    }
    device->renderAborted = true;
    return true;
}

std::unique_ptr<Qt6DadazuOutputDev> RasterDevicePool::borrow(const RasterDeviceSettings &settings, PDFDoc *doc)
{
    {
        const std::scoped_lock locker(mutex);
        for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
            if (it->first == settings) {
                std::unique_ptr<Qt6DadazuOutputDev> device = std::move(it->second);
                idle.erase(std::next(it).base());
                return device;
            }
        }
    }
    auto device = std::make_unique<Qt6DadazuOutputDev>(settings.mode, 4,
                                                       settings.ignorePaperColor ? nullptr : settings.paper.data(),
                                                       true, settings.thinLine, settings.overprintPreview);
    device->ignorePaperColor = settings.ignorePaperColor;
    device->setFontAntialias(settings.fontAntialias);
    device->setVectorAntialias(settings.vectorAntialias);
    device->setFreeTypeHinting(settings.hinting, settings.slightHinting);
    device->setDisplayProfile(settings.displayProfile);
    device->startDoc(doc);
    return device;
}

void RasterDevicePool::giveBack(const RasterDeviceSettings &settings, std::unique_ptr<Qt6DadazuOutputDev> device)
{
    // The caller's closure is not kept alive by an idle device.
    device->setCallbacks(nullptr, nullptr, nullptr, QVariant());
    // Declared before the lock, so that the devices dropped go after it is released: freeing fonts takes a while.
    std::vector<Idle> dropped;
    const std::scoped_lock locker(mutex);
    if (device->renderAborted) {
        dropped.emplace_back(settings, std::move(device));
    }
    for (Idle &entry : idle) {
        if (!(entry.first == settings)) {
            dropped.push_back(std::move(entry));
        }
    }
    std::erase_if(idle, [](const Idle &entry) { return !entry.second; });
    if (device && idle.size() < maxIdle) {
        idle.emplace_back(settings, std::move(device));
    }
}

void RasterDevicePool::clear()
{
    std::vector<Idle> dropped;
    const std::scoped_lock locker(mutex);
    dropped.swap(idle);
}

} // namespace Corvane
