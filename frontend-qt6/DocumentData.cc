#include "frontend-qt6/DocumentData.h"

#include <QDebug>
#include <QIODevice>

#include "frontend-qt6/FontFolder.h"
#include "frontend-qt6/QIODeviceInStream.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace Corvane {

namespace {

// Process-wide and unguarded (see setDebugErrorFunction).
ErrorFunction errorSinkFunction = defaultDebugErrorFunction;
QVariant errorSinkClosure;

} // namespace

void defaultDebugErrorFunction(const QString &message, const QVariant & /*closure*/)
{
    qDebug().noquote() << message;
}

void setDebugErrorFunction(ErrorFunction function, const QVariant &closure)
{
    errorSinkFunction = function ? function : defaultDebugErrorFunction;
    errorSinkClosure = closure;
}

void routeCoreError(ErrorCategory /*category*/, Goffset position, const char *message)
{
    QString text = position < 0 ? QStringLiteral("Error: ")
                                : QStringLiteral("Error (%1): ").arg(static_cast<qlonglong>(position), 0, 10);
    text += QString::fromLatin1(message ? message : "");
    errorSinkFunction(text, errorSinkClosure);
}

std::optional<GooString> corePassword(const QByteArray &password)
{
    // constData is zero-terminated also for a null array.
    return GooString(password.constData());
}

DocumentData::DocumentData(const QString &filePathA, const std::optional<GooString> &ownerPassword,
                           const std::optional<GooString> &userPassword)
    : GlobalParamsIniter(routeCoreError)
{
    init();
    device = nullptr;
    filePath = filePathA;
    auto name = std::make_unique<GooString>(filePathA.toLocal8Bit().toStdString());
    doc = std::make_unique<PDFDoc>(std::move(name), ownerPassword, userPassword, xrefReconstructedNotice());
}

DocumentData::DocumentData(QIODevice *deviceA, const std::optional<GooString> &ownerPassword,
                           const std::optional<GooString> &userPassword)
    : GlobalParamsIniter(routeCoreError)
{
    device = deviceA;
    // The size is taken once: the core works with the length it was given. Without a device the stream is
    // empty, which the core reports without reading.
    auto str = std::make_unique<QIODeviceInStream>(device, 0, false, device ? device->size() : 0, Object(objNull));
    init();
    doc = std::make_unique<PDFDoc>(std::move(str), ownerPassword, userPassword, xrefReconstructedNotice());
}

DocumentData::DocumentData(const QByteArray &data, const std::optional<GooString> &ownerPassword,
                           const std::optional<GooString> &userPassword)
    : GlobalParamsIniter(routeCoreError)
{
    fileContents = data;
    fileContents.detach();
    auto str = std::make_unique<MemStream>(fileContents.constData(), 0, static_cast<Goffset>(fileContents.size()),
                                           Object(objNull));
    init();
    doc = std::make_unique<PDFDoc>(std::move(str), ownerPassword, userPassword, xrefReconstructedNotice());
}

DocumentData::~DocumentData()
{
    // The model and the embedded files refer to the core document's objects; the core document reads from
    // fileContents and puts the device back.
    delete optionalContentModel.data();
    embeddedFiles.clear();
    rasterDevices.clear();
    doc.reset();
}

void DocumentData::init()
{
    backend = Document::DadazuBackend;
    paperColor = Qt::white;
    hints = Document::RenderHints();
    xrefReconstructed = false;
    xrefReconstructedCallback = nullptr;
    prepareFontFolder();
}

void DocumentData::notifyXRefReconstructed()
{
    if (!xrefReconstructed) {
        xrefReconstructed = true;
    }
    if (xrefReconstructedCallback) {
        xrefReconstructedCallback();
    }
}

std::function<void()> DocumentData::xrefReconstructedNotice()
{
    return [this] { notifyXRefReconstructed(); };
}

} // namespace Corvane
