#ifndef CORVANE_FRONTEND_QT6_QIODEVICEOUTSTREAM_H
#define CORVANE_FRONTEND_QT6_QIODEVICEOUTSTREAM_H

#include <span>

#include "base/gtypes.h"
#include "objects/Stream.h"

class QIODevice;

namespace Corvane {

// The core's output sink over a caller's device, open for writing and alive as long as the stream, which
// neither opens nor closes it. The writers of the core have no way to learn of a failed write: the device's
// own error state tells.
class QIODeviceOutStream : public OutStream
{
public:
    explicit QIODeviceOutStream(QIODevice *deviceA);
    ~QIODeviceOutStream() override;

    // The device stays open.
    void close() override;
    Goffset getPos() override;
    void put(char c) override;
    void write(std::span<const unsigned char> data) override;
    void printf(const char *format, ...) override __attribute__((format(printf, 2, 3)));

private:
    QIODevice *device;
};

} // namespace Corvane

#endif
