/*
 * Looks after the output device, the error state and the signing results that converters share. A
 * conversion starts with startConversion, which refuses a locked document and otherwise opens the
 * device, and ends with closeDevice, which reports whether the buffered bytes went out. The
 * ownsDevice flag decides whether the device is deleted or left to the caller.
 */
#include "frontend-qt6/Converter.h"

#include <QFile>
#include <QFileDevice>

#include "forms/CryptoSignBackend.h"
#include "frontend-qt6/ConverterPrivate.h"
#include "frontend-qt6/DocumentData.h"

namespace Corvane {

BaseConverterPrivate::~BaseConverterPrivate() = default;

QIODevice *BaseConverterPrivate::openDevice()
{
    if (!device) {
        device = new QFile(outputFileName);
        ownsDevice = true;
    }
    if (!device->isOpen() && !device->open(QIODevice::WriteOnly)) {
        // Clearing the pointer lets the next attempt build a new QFile from the current
        // outputFileName. A caller's device stays set.
        if (ownsDevice) {
            delete device;
            device = nullptr;
        }
        return nullptr;
    }
    return device;
}

QIODevice *BaseConverterPrivate::startConversion()
{
    lastError = BaseConverter::NoError;
    // Checked before opening, because opening a file with WriteOnly truncates it and a refused
    // conversion would otherwise empty existing output.
    if (doc->locked) {
        lastError = BaseConverter::FileLockedError;
        return nullptr;
    }
    QIODevice *opened = openDevice();
    if (!opened) {
        lastError = BaseConverter::OpenOutputError;
    }
    return opened;
}

bool BaseConverterPrivate::closeDevice()
{
    // A buffered file reports a full disk only when its buffer goes out.
    auto *file = qobject_cast<QFileDevice *>(device);
    // Flushing precedes the close because close() returns no result. Devices that are not files
    // count as flushed.
    const bool flushed = !file || !file->isOpen() || !file->isWritable() || file->flush();
    if (ownsDevice && device) {
        device->close();
        delete device;
        device = nullptr;
    }
    return flushed;
}

SigningErrorDetails signingErrorDetails(const CryptoSign::SigningErrorMessage &failure)
{
    SigningErrorDetails details;
    details.data = QString::fromUtf8(failure.message.text.data(), static_cast<qsizetype>(failure.message.text.size()));
    details.type = failure.message.textKind == 1 ? 1 : 0;
    return details;
}

int signingResultOfKind(int kind, int otherKinds)
{
    // The two numberings differ, so a kind cannot be cast to a result: kind 2 is
    // SigningWriteFailed, whose value is 5.
    switch (kind) {
    case 1:
        return SigningInternalError;
    case 2:
        return SigningWriteFailed;
    case 3:
        return SigningReservedSix;
    case 4:
        return SigningKeyMissing;
    case 5:
        return SigningReservedSeven;
    case 6:
        return SigningTypeUnsupported;
    default:
        return otherKinds;
    }
}

BaseConverter::BaseConverter(BaseConverterPrivate &dd) : d_ptr(&dd) {}

BaseConverter::~BaseConverter()
{
    delete d_ptr;
}

void BaseConverter::setOutputFileName(const QString &outputFileName)
{
    d_ptr->outputFileName = outputFileName;
}

void BaseConverter::setOutputDevice(QIODevice *device)
{
    d_ptr->device = device;
    d_ptr->ownsDevice = false;
}

BaseConverter::Error BaseConverter::lastError() const
{
    return d_ptr->lastError;
}

} // namespace Corvane
