#ifndef CORVANE_FRONTEND_QT6_QIODEVICEINSTREAM_H
#define CORVANE_FRONTEND_QT6_QIODEVICEINSTREAM_H

#include <memory>

#include "base/gtypes.h"
#include "objects/Object.h"
#include "objects/Stream.h"

class QIODevice;

namespace Corvane {

// The core's seekable byte source over a caller's device, which must be open for reading, seekable, and alive
// as long as this stream and every stream copied or cut from it; all of them share the device, so they are
// used by one thread at a time. The stream neither opens nor closes the device.
class QIODeviceInStream : public BaseSeekInputStream
{
public:
    QIODeviceInStream(QIODevice *deviceA, Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA);
    // Puts the device back where it was when the stream was last rewound.
    ~QIODeviceInStream() override;

    std::unique_ptr<BaseStream> copy() override;
    std::unique_ptr<Stream> makeSubStream(Goffset startA, bool limitedA, Goffset lengthA, Object &&dictA) override;

private:
    Goffset currentPos() const override;
    void setCurrentPos(Goffset offset) override;
    Goffset read(char *buffer, Goffset count) override;

    QIODevice *device;
};

} // namespace Corvane

#endif
