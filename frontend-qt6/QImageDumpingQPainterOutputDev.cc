/*
 * Adds partial updates to the painter device: flushUpdates hands the image to the callback if
 * there is one and an update is wanted.
 */
#include "frontend-qt6/QImageDumpingQPainterOutputDev.h"

namespace Corvane {

QImageDumpingQPainterOutputDev::QImageDumpingQPainterOutputDev(QPainter *painter, QImage *imageA)
    : QPainterOutputDev(painter), image(imageA)
{
}

QImageDumpingQPainterOutputDev::~QImageDumpingQPainterOutputDev() = default;

void QImageDumpingQPainterOutputDev::flushUpdates()
{
    if (image && partialUpdateWanted()) {
        partialUpdate(*image, closure);
    }
}

} // namespace Corvane
