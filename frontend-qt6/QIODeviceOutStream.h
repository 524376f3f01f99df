#ifndef CORVANE_FRONTEND_QT6_QIODEVICEOUTSTREAM_H
#define CORVANE_FRONTEND_QT6_QIODEVICEOUTSTREAM_H

#include <span>

#include <QtGlobal>

#include "base/gtypes.h"
#include "objects/Stream.h"

class QIODevice;

namespace Corvane {

// The core's output sink over a caller's device, open for writing and alive as long as the stream, which
// neither opens nor closes it. A write the device refuses or takes only in part is remembered for good (the
// output is incomplete from there on) and nothing more is written.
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
    bool writeFailed() const override { return failed; }

private:
    void writeBytes(const char *data, qint64 size);

    QIODevice *device;
    bool failed = false;
};

} // namespace Corvane

#endif
