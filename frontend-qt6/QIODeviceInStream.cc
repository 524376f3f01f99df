/*
 * Lets the core read its bytes from a Qt device. The base class calls down to the small overrides
 * that query, move and read at the device's position. Copies and substreams receive the same
 * device pointer, so reading through one moves the position for the others.
 */
#include "frontend-qt6/QIODeviceInStream.h"

#include <QIODevice>

namespace Corvane {

QIODeviceInStream::QIODeviceInStream(QIODevice *deviceA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
    : BaseSeekInputStream(startA, limitedA, lengthA, std::move(dictA)), device(deviceA)
{
}

QIODeviceInStream::~QIODeviceInStream()
{
    // Called here because the base destructor could no longer reach this class's overrides.
    close();
}

std::unique_ptr<BaseStream> QIODeviceInStream::copy()
{
    return std::make_unique<QIODeviceInStream>(device, start, limited, length, dict.copy());
}

std::unique_ptr<Stream> QIODeviceInStream::makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA)
{
    return std::make_unique<QIODeviceInStream>(device, startA, limitedA, lengthA, std::move(dictA));
}

Goffset QIODeviceInStream::currentPos() const
{
    return device->pos();
}

void QIODeviceInStream::setCurrentPos(Goffset offset)
{
    device->seek(offset);
}

// Qt answers -1 on a failed read, which the buffer takes as the end of the data.
Goffset QIODeviceInStream::read(char *buffer, Goffset count)
{
    return device->read(buffer, count);
}

} // namespace Corvane
