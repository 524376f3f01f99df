/*
 * Prints chosen pages as PostScript to an output device. The setters only store values in the
 * private record; convert() reads them together, builds the core's PostScript writer from them and
 * displays the listed pages through it one after another. The writer's bytes come back through a
 * callback to the device, and a target record shared by the callback and convert() remembers a
 * failed write. That record is checked after each page and once more when the writer is gone and
 * the device closed.
 */
#include <memory>
#include <string_view>
#include <vector>

#include <QIODevice>

#include "annotations/Annot.h"
#include "document/PDFDoc.h"
#include "frontend-qt6/Converter.h"
#include "frontend-qt6/ConverterPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "postscript/PSOutputDev.h"

namespace Corvane {

namespace {

// The device behind the PostScript writer, and whether it has ever refused bytes: the writer cannot be told,
// so the converter asks afterwards. Once a write fails, nothing more is written.
struct PSOutputTarget
{
    // Borrowed from the converter and not closed through this record.
    QIODevice *device;
    bool failed = false;
};

void writeToDevice(void *stream, std::string_view data)
{
    auto *target = static_cast<PSOutputTarget *>(stream);
    if (target->failed || data.empty()) {
        return;
    }
    const auto size = static_cast<qint64>(data.size());
    // A short write counts as a failure just as an error does: if 100 bytes are offered and 60
    // taken, the rest is not retried and later calls return at once.
    if (target->device->write(data.data(), size) != size) {
        target->failed = true;
    }
}

// Form-field widgets are printed even without the other annotations: they carry the filled-in values.
bool annotDisplayDecision(Annot *annot, void *showAnnotations)
{
    // The pointer leads to a bool local to convert(), which must stay alive while pages are
    // displayed.
    return annot->getType() == Annot::typeWidget || *static_cast<bool *>(showAnnotations);
}

} // namespace

PSConverter::PSConverter(DocumentData *document) : BaseConverter(*new PSConverterPrivate(document)) {}

PSConverter::~PSConverter() = default;

PSConverterPrivate *PSConverter::d() const
{
    return static_cast<PSConverterPrivate *>(d_ptr);
}

void PSConverter::setPageList(const QList<int> &pageList)
{
    // The pages are displayed in the order of this list, and an empty list displays none.
    d()->pageList = pageList;
}

void PSConverter::setTitle(const QString &title)
{
    d()->title = title;
}

void PSConverter::setHDPI(double hDPI)
{
    d()->hDPI = hDPI;
}

void PSConverter::setVDPI(double vDPI)
{
    d()->vDPI = vDPI;
}

void PSConverter::setRotate(int rotate)
{
    d()->rotate = rotate;
}

void PSConverter::setPaperWidth(int paperWidth)
{
    d()->paperWidth = paperWidth;
}

void PSConverter::setPaperHeight(int paperHeight)
{
    d()->paperHeight = paperHeight;
}

void PSConverter::setRightMargin(int marginRight)
{
    d()->marginRight = marginRight;
}

void PSConverter::setBottomMargin(int marginBottom)
{
    d()->marginBottom = marginBottom;
}

void PSConverter::setLeftMargin(int marginLeft)
{
    d()->marginLeft = marginLeft;
}

void PSConverter::setTopMargin(int marginTop)
{
    d()->marginTop = marginTop;
}

void PSConverter::setStrictMargins(bool strictMargins)
{
    d()->opts.setFlag(KeepStrictMargins, strictMargins);
}

void PSConverter::setForceRasterize(bool forceRasterize)
{
    d()->opts.setFlag(RasterizeAll, forceRasterize);
}

void PSConverter::setForceOverprintPreview(bool forceOverprintPreview)
{
    d()->opts.setFlag(OverprintPreview, forceOverprintPreview);
}

void PSConverter::setPSOptions(PSOptions options)
{
    // Replaces the whole set, including flags changed by setStrictMargins(), setForceRasterize()
    // and setForceOverprintPreview(), so the last call wins.
    d()->opts = options;
}

PSConverter::PSOptions PSConverter::psOptions() const
{
    return d()->opts;
}

void PSConverter::setPageConvertedCallback(PageConvertedCallback callback, void *payload)
{
    d()->pageConvertedCallback = callback;
    // The payload is handed back untouched with each page number; it has to stay valid until
    // convert() returns.
    d()->pageConvertedPayload = payload;
}

bool PSConverter::convert()
{
    PSConverterPrivate *p = d();
    QIODevice *device = p->startConversion();
    if (!device) {
        return false;
    }

    // Held in a local because the writer gets a pointer into it. An empty title is passed as null.
    const QByteArray title = p->title.toLocal8Bit();
    const std::vector<int> pages(p->pageList.cbegin(), p->pageList.cend());
    // Declared before the writer, which keeps its address and still writes while being destroyed.
    PSOutputTarget target{device};
    // The margins become the edges of the printable area, measured from the lower left corner: on
    // paper of 595 by 842 with margins of 10, they are 10, 10, 585 and 832.
    auto psOut = std::make_unique<PSOutputDev>(
        &writeToDevice, &target, title.isEmpty() ? nullptr : title.constData(), p->doc->doc.get(), pages,
        p->opts.testFlag(WriteEps) ? psOutModeEPS : psOutModePS, p->paperWidth, p->paperHeight, false, false,
        p->marginLeft, p->marginBottom, p->paperWidth - p->marginRight, p->paperHeight - p->marginTop,
        p->opts.testFlag(RasterizeAll) ? psRasterizeAlways : psRasterizeWhenNeeded, false, nullptr, nullptr, psLevel2);
    // Overprint preview rasterizes always, even when RasterizeAll is not set.
    if (p->opts.testFlag(OverprintPreview)) {
        psOut->setForceRasterize(psRasterizeAlways);
        psOut->setOverprintSimulation(true);
    }
    // Without a paper size the factors would scale each page by its own size: with the default -1 and margins
    // of 10, 21 times.
    if (p->opts.testFlag(KeepStrictMargins) && p->paperWidth > 0 && p->paperHeight > 0) {
        // Shrinks the page to the space between the margins: a width of 600 with 30 on each side
        // gives 540 / 600 = 0.9. The cast keeps this from being an integer division, which would
        // give 0.
        psOut->setPageScaleX(static_cast<double>(p->paperWidth - p->marginLeft - p->marginRight) / p->paperWidth);
        psOut->setPageScaleY(static_cast<double>(p->paperHeight - p->marginBottom - p->marginTop) / p->paperHeight);
    }

    const bool ok = psOut->isOk();
    if (ok) {
        bool showAnnotations = !p->opts.testFlag(OmitAnnotations);
        for (const int page : pages) {
            p->doc->doc->displayPage(psOut.get(), page, p->hDPI, p->vDPI, p->rotate, false, true,
                                     p->opts.testFlag(DrawAsPrinted), nullptr, nullptr, &annotDisplayDecision,
                                     &showAnnotations, true);
            if (p->pageConvertedCallback) {
                p->pageConvertedCallback(page, p->pageConvertedPayload);
            }
            // Checked after the callback, so the page during which the write failed is still
            // reported before the loop ends.
            if (target.failed) {
                break;
            }
        }
    }
    // The trailer goes out as the device goes.
    psOut.reset();
    // Closing has to follow the reset, or the trailer would meet a closed device. The failure flag
    // is read only after both, so a trailer that could not be written also fails the conversion.
    const bool flushed = p->closeDevice();
    if (ok && (target.failed || !flushed)) {
        p->lastError = SaveFailedError;
        return false;
    }
    return ok;
}

} // namespace Corvane
