#ifndef CORVANE_FRONTEND_QT6_QIMAGEDUMPINGQPAINTEROUTPUTDEV_H
#define CORVANE_FRONTEND_QT6_QIMAGEDUMPINGQPAINTEROUTPUTDEV_H

#include <QImage>

#include "frontend-qt6/OutputDevCallbackHelper.h"
#include "frontend-qt6/QPainterOutputDev.h"

namespace Corvane {

// The painter device of the painter backend, with the caller's render callbacks: a partial update hands out
// the image being painted itself, valid only during the callback.
class QImageDumpingQPainterOutputDev : public QPainterOutputDev, public OutputDevCallbackHelper
{
public:
    // `imageA` is the image the painter paints on, or null when it paints on the caller's device.
    QImageDumpingQPainterOutputDev(QPainter *painter, QImage *imageA);
    ~QImageDumpingQPainterOutputDev() override;

    void flushUpdates() override;

private:
    QImage *image;
};

} // namespace Corvane

#endif
