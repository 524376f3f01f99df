/*
 * Passes the core's output calls on to a QIODevice: put, write and printf all end in writeBytes,
 * which compares what the device took with what was asked and keeps the lasting failed flag.
 */
#include "frontend-qt6/QIODeviceOutStream.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <QIODevice>

namespace Corvane {

QIODeviceOutStream::QIODeviceOutStream(QIODevice *deviceA) : device(deviceA) {}

QIODeviceOutStream::~QIODeviceOutStream() = default;

void QIODeviceOutStream::close() {}

Goffset QIODeviceOutStream::getPos()
{
    return device->pos();
}

void QIODeviceOutStream::writeBytes(const char *data, qint64 size)
{
    // QIODevice::write returns -1 on an error or a smaller count, so one comparison catches both.
    // An empty write is no failure.
    if (!failed && size > 0 && device->write(data, size) != size) {
        failed = true;
    }
}

void QIODeviceOutStream::put(char c)
{
    writeBytes(&c, 1);
}

void QIODeviceOutStream::write(std::span<const unsigned char> data)
{
    writeBytes(reinterpret_cast<const char *>(data.data()), static_cast<qint64>(data.size()));
}

// Measured first, so that text of any length arrives whole and in one write.
void QIODeviceOutStream::printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Reading a va_list uses it up, so the measuring pass gets a copy and args stays whole for the
    // second pass.
    va_list measureArgs;
    va_copy(measureArgs, args);
    const int size = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (size > 0) {
        // One extra byte holds the terminating zero, which is not sent: "abc" needs four bytes and
        // writes three.
        std::vector<char> text(static_cast<size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        writeBytes(text.data(), size);
    }
    va_end(args);
}

} // namespace Corvane
