#ifndef CORVANE_FRONTEND_QT6_DOCUMENTDATA_H
#define CORVANE_FRONTEND_QT6_DOCUMENTDATA_H

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/gtypes.h"
#include "document/PDFDoc.h"
#include "fonts/GlobalParams.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/OptContentModel.h"
#include "frontend-qt6/Qt6DadazuOutputDev.h"
#include "graphics/GfxColorManagement.h"

class QIODevice;

namespace Corvane {

// The record behind one Document: the core document and the settings that rendering and the other frontend
// classes read. Being a configuration holder, the first live one creates the process-wide configuration
// (installing routeCoreError as the core's error callback) and the last one frees it.
class DocumentData : public GlobalParamsIniter
{
public:
    // The three sources; the core document exists afterwards in every case, also when it failed to open.
    DocumentData(const QString &filePathA, const std::optional<GooString> &ownerPassword,
                 const std::optional<GooString> &userPassword);
    DocumentData(QIODevice *deviceA, const std::optional<GooString> &ownerPassword,
                 const std::optional<GooString> &userPassword);
    DocumentData(const QByteArray &data, const std::optional<GooString> &ownerPassword,
                 const std::optional<GooString> &userPassword);
    ~DocumentData();
    DocumentData(const DocumentData &) = delete;
    DocumentData &operator=(const DocumentData &) = delete;

    // The defaults of the settings; also prepares the font folder where the platform ships one.
    void init();
    // Called by the core whenever it rebuilds the cross-reference table.
    void notifyXRefReconstructed();

    // The common tail of the loaders: a document around a record whose core document opened or failed only its
    // password check; none otherwise.
    static std::unique_ptr<Document> accept(std::unique_ptr<DocumentData> data);
    // The record behind a document, for the frontend's other classes.
    static DocumentData *of(const Document &document) { return document.m_doc; }

    // Lists the document's embedded files, in name-tree order, once it is open.
    void collectEmbeddedFiles();

    std::unique_ptr<PDFDoc> doc;
    // Declared after the core document, so that they go before it.
    std::vector<std::unique_ptr<EmbeddedFile>> embeddedFiles;
    // Null again by itself once the caller deletes the model.
    QPointer<OptContentModel> optionalContentModel;
    QString filePath;
    QIODevice *device = nullptr;
    // The document's own copy of loadFromData's bytes, which the core reads in place: it must not be shared
    // with the caller's array, whose changes would otherwise reach the core.
    QByteArray fileContents;
    bool locked = false;
    Document::RenderBackend backend = Document::DadazuBackend;
    QColor paperColor;
    Document::RenderHints hints;
    GfxLCMSProfilePtr rgbProfile;
    GfxLCMSProfilePtr displayProfile;
    bool xrefReconstructed = false;
    std::function<void()> xrefReconstructedCallback;
    // The raster devices between renders; emptied before the core document goes.
    RasterDevicePool rasterDevices;

private:
    std::function<void()> xrefReconstructedNotice();
};

// The core's error callback: formats one diagnostic and hands it to the installed sink.
void routeCoreError(ErrorCategory category, Goffset position, const char *message);
// The sink installed until setDebugErrorFunction names another: Qt's debug output.
void defaultDebugErrorFunction(const QString &message, const QVariant &closure);

// Both passwords always reach the core, each up to its first zero byte.
std::optional<GooString> corePassword(const QByteArray &password);

} // namespace Corvane

#endif
