#ifndef CORVANE_FRONTEND_QT6_QT6DADAZUOUTPUTDEV_H
#define CORVANE_FRONTEND_QT6_QT6DADAZUOUTPUTDEV_H

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QImage>

#include "frontend-qt6/OutputDevCallbackHelper.h"
#include "raster/DadazuOutputDev.h"

namespace Corvane {

// The raster device of renderToImage: the core's rasteriser, drawing into XBGR8 (or DeviceN8 for overprint
// preview), whose finished bitmap becomes the QImage without a copy, and which offers the picture drawn so far
// to the caller whenever the interpreter flushes.
class Qt6DadazuOutputDev : public DadazuOutputDev, public OutputDevCallbackHelper
{
public:
    Qt6DadazuOutputDev(DadazuColorMode colorModeA, int bitmapRowPadA, const unsigned char *paperColorA,
                       bool bitmapTopDownA, DadazuThinLineMode thinLineMode, bool overprintPreviewA);
    ~Qt6DadazuOutputDev() override;

    void flushUpdates() override;
    void processLink(AnnotLink * /*link*/) override {}

    // The page drawn so far. Taking the buffer over converts the device's bitmap in place and leaves it without
    // pixels (for the finished page); otherwise a converted copy is made and the bitmap is left as it was.
    QImage getXBGRImage(bool takeImageData);

    bool ignorePaperColor = false;
    // Set by abortTestNoting when the caller stopped the page: its drawing may have been left half done.
    bool renderAborted = false;

    // The caller's abort test as the core's, data being the device; remembers a stop in renderAborted.
    static bool abortTestNoting(void *data);
};

// Everything a raster device of renderToImage is built or set up with: two renders with equal settings may share
// one device.
struct RasterDeviceSettings
{
    DadazuColorMode mode = dadazuModeXBGR8;
    std::array<unsigned char, dadazuMaxColorComps> paper {};
    bool ignorePaperColor = false;
    DadazuThinLineMode thinLine = dadazuThinLineDefault;
    bool overprintPreview = false;
    bool fontAntialias = false;
    bool vectorAntialias = false;
    bool hinting = false;
    bool slightHinting = false;
    GfxLCMSProfilePtr displayProfile;

    bool operator==(const RasterDeviceSettings &) const = default;
};

// A document's idle raster devices, so that a render finds the fonts its pages share already loaded, decoded
// and their glyphs cached, as one device rendering page after page does. A render borrows a device for its own
// thread and gives it back afterwards; only devices of the document's current settings are kept, and at most
// maxIdle of them, which bounds the memory held between renders by that many font engines with their caches.
class RasterDevicePool
{
public:
    static constexpr size_t maxIdle = 4;

    // An idle device of these settings, or a new one started on the document.
    std::unique_ptr<Qt6DadazuOutputDev> borrow(const RasterDeviceSettings &settings, PDFDoc *doc);
    // Keeps the device for the next render unless its page was stopped half done; the idle devices of other
    // settings go, since the document no longer renders with them.
    void giveBack(const RasterDeviceSettings &settings, std::unique_ptr<Qt6DadazuOutputDev> device);
    // Drops every idle device; they refer to the core document and must go before it.
    void clear();

private:
    using Idle = std::pair<RasterDeviceSettings, std::unique_ptr<Qt6DadazuOutputDev>>;
    std::mutex mutex;
    std::vector<Idle> idle;
};

} // namespace Corvane

#endif
