#ifndef CORVANE_FRONTEND_QT6_QT6DADAZUOUTPUTDEV_H
#define CORVANE_FRONTEND_QT6_QT6DADAZUOUTPUTDEV_H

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
};

} // namespace Corvane

#endif
