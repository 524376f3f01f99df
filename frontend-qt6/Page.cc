/*
 * Renders a page to an image or onto a caller's painter, and gives its size, orientation,
 * thumbnail, links, actions and annotations. The image overloads all end in the longest one, which
 * bundles the callbacks and chooses the raster or the painter backend by the document's setting.
 * Raster devices are borrowed from the document and given back, while a painter device lives for a
 * single rendering. Hints, paper colour and display profile come from the shared document data.
 * Pages are indexed from 0 here and numbered from 1 in the core, hence the added ones.
 */
#include "frontend-qt6/Page.h"

#include <algorithm>
#include <cstdlib>

#include <QGuiApplication>
#include <QPainter>

#include "annotations/Annot.h"
#include "annotations/AnnotLink.h"
#include "annotations/Annots.h"
#include "base/SaturatingCast.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/Link.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/LinkExtractorOutputDev.h"
#include "frontend-qt6/PageData.h"
#include "frontend-qt6/QImageDumpingQPainterOutputDev.h"
#include "frontend-qt6/Qt6DadazuOutputDev.h"

namespace Corvane {

namespace {

// The paper as the device's paper colour: R, G, B for XBGR8, which orders the bytes itself; for overprint
// preview the CMYK ink that gives the colour on white, the spots left clear.
DadazuColorMode paperForDevice(const QColor &color, bool overprintPreview, unsigned char *paper)
{
    const int red = color.red(), green = color.green(), blue = color.blue();
    std::fill(paper, paper + dadazuMaxColorComps, 0);
    if (!overprintPreview) {
        paper[0] = static_cast<unsigned char>(red);
        paper[1] = static_cast<unsigned char>(green);
        paper[2] = static_cast<unsigned char>(blue);
        return dadazuModeXBGR8;
    }
    // The brightest channel decides the black, and each colour ink takes what its channel lacks
    // from it. For 200, 150, 100 the maximum is 200, giving cyan 0, magenta 50, yellow 100 and
    // black 55; green is recovered as 255 - 55 - 50 = 150.
    const int m = std::max({red, green, blue});
    paper[0] = static_cast<unsigned char>(m - red);
    paper[1] = static_cast<unsigned char>(m - green);
    paper[2] = static_cast<unsigned char>(m - blue);
    paper[3] = static_cast<unsigned char>(255 - m);
    return dadazuModeDeviceN8;
}

DadazuThinLineMode thinLineMode(Document::RenderHints hints)
{
    // Solid wins when both thin-line hints are set.
    if (hints & Document::ThinLineSolid) {
        return dadazuThinLineSolid;
    }
    return hints & Document::ThinLineShape ? dadazuThinLineShape : dadazuThinLineDefault;
}

// HideAnnotations keeps the form fields: their widgets are the page's content to fill in, not notes on it.
// Annotations that have no class of their own yet say their subtype only in their dictionary.
bool onlyWidgets(Annot *annot, void * /*data*/)
{
    return annot->getType() == Annot::typeWidget ||
           annot->getAnnotObj().dictLookupFetched("Subtype").isNameEqual("Widget");
}

// Collects what the raster device depends on. The same settings are used to borrow a device and to
// give it back, so a new option that changes how a device is set up belongs in here.
RasterDeviceSettings rasterDeviceSettings(const DocumentData &document)
{
    const Document::RenderHints hints = document.hints;
    RasterDeviceSettings settings;
    settings.overprintPreview = hints & Document::OverprintPreview;
    settings.ignorePaperColor = hints & Document::IgnorePaperColor;
    // Needs overprintPreview set already, since that picks the colour mode; the call also fills
    // the paper components.
    settings.mode = paperForDevice(document.paperColor, settings.overprintPreview, settings.paper.data());
    settings.thinLine = thinLineMode(hints);
    settings.fontAntialias = hints & Document::TextAntialiasing;
    settings.vectorAntialias = hints & Document::VectorAntialiasing;
    settings.hinting = hints & Document::TextHinting;
    settings.slightHinting = hints & Document::TextSlightHinting;
    settings.displayProfile = document.displayProfile;
    return settings;
}

QImage renderWithRaster(DocumentData *document, int pageNum, double xres, double yres, int x, int y, int w, int h,
                        Page::Rotation rotate, const OutputDevCallbackHelper &callbacks)
{
    const RasterDeviceSettings settings = rasterDeviceSettings(*document);
    std::unique_ptr<Qt6DadazuOutputDev> dev = document->rasterDevices.borrow(settings, document->doc.get());
    // A borrowed device may have served an earlier rendering, so its callbacks and its abort flag
    // are set anew each time.
    dev->setCallbacks(callbacks.partialUpdate, callbacks.wantsPartialUpdate, callbacks.shouldAbort, callbacks.closure);
    dev->renderAborted = false;

    // The interpreter works on a copy of the cross-reference table, so that pages may render on several
    // threads while another reads the document.
    document->doc->displayPageSlice(dev.get(), pageNum, xres, yres, static_cast<int>(rotate) * 90, false, true, false,
                                    x, y, w, h, callbacks.shouldAbort ? Qt6DadazuOutputDev::abortTestNoting : nullptr,
                                    dev.get(), (document->hints & Document::HideAnnotations) ? onlyWidgets : nullptr,
                                    nullptr, true);
    // The image is taken before the device is given back, because the move leaves dev null.
    QImage image = dev->getXBGRImage(true);
    document->rasterDevices.giveBack(settings, std::move(dev));
    return image;
}

// Slight hinting has an effect only together with TextHinting; alone it still gives no hinting.
QFont::HintingPreference painterHinting(Document::RenderHints hints)
{
    if (!(hints & Document::TextHinting)) {
        return QFont::PreferNoHinting;
    }
    return hints & Document::TextSlightHinting ? QFont::PreferVerticalHinting : QFont::PreferFullHinting;
}

void drawWithPainter(DocumentData *document, QImageDumpingQPainterOutputDev &dev, QPainter *painter, int pageNum,
                     double xres, double yres, int x, int y, int w, int h, Page::Rotation rotate,
                     Page::PainterFlags flags)
{
    const Document::RenderHints hints = document->hints;
    // With NoSaveAndRestore the translation and render hints set below stay on the painter after
    // the call.
    const bool saveAndRestore = !(flags & Page::NoSaveAndRestore);
    if (saveAndRestore) {
        painter->save();
    }
    // The hints are only switched on here. Where the document lacks one, the painter keeps its own
    // setting, whichever that is.
    if (hints & Document::VectorAntialiasing) {
        painter->setRenderHint(QPainter::Antialiasing);
    }
    if (hints & Document::TextAntialiasing) {
        painter->setRenderHint(QPainter::TextAntialiasing);
    }
    // Moves the slice's corner to the painter's origin: a slice starting at x = 100 is shifted by
    // -100. The value -1 means no offset and must not shift the picture by one pixel.
    painter->translate(x == -1 ? 0 : -x, y == -1 ? 0 : -y);
    dev.startDoc(document->doc.get());
    // The conversion to the helper base has to happen before the pointer turns into void *. The
    // device has another base as well, so its own address may differ from that of the helper part,
    // which is what the callback casts back to.
    OutputDevCallbackHelper *abortData = &dev;
    // The abort test is passed only when a query was given, because shouldAbortCallback() calls
    // the stored function without checking it.
    document->doc->displayPageSlice(&dev, pageNum, xres, yres, static_cast<int>(rotate) * 90, false, true, false, x, y,
                                    w, h, dev.shouldAbort ? OutputDevCallbackHelper::shouldAbortCallback : nullptr,
                                    abortData, (hints & Document::HideAnnotations) ? onlyWidgets : nullptr, nullptr,
                                    true);
    if (saveAndRestore) {
        painter->restore();
    }
}

// Qt draws text with a painter only inside a QGuiApplication, and crashes without one.
bool canPaint()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication, so both cases are refused with a warning.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return true;
    }
    qWarning("The painter backend needs a QGuiApplication");
    return false;
}

QImage renderWithPainter(DocumentData *document, const Page &page, double xres, double yres, int x, int y, int w, int h,
                         Page::Rotation rotate, const OutputDevCallbackHelper &callbacks)
{
    if (!canPaint()) {
        return QImage();
    }
    const QSize size = page.pageSize();
    // A width or height of -1 means the whole page, converted from points at 72 to the inch: 595
    // points at 144 dpi become 1190 pixels.
    const int width = w == -1 ? saturatingRound<int>(xres * size.width() / 72.0) : w;
    const int height = h == -1 ? saturatingRound<int>(yres * size.height() / 72.0) : h;
    QImage image(width, height, QImage::Format_ARGB32);
    // Sizes that are not positive, or too large to allocate, give a null image, on which no
    // painter could work.
    if (image.isNull()) {
        return image;
    }
    // The paper is filled in first, as the page is then painted over it.
    image.fill(document->paperColor);
    QPainter painter(&image);
    QImageDumpingQPainterOutputDev dev(&painter, &image);
    dev.hintingPreference = painterHinting(document->hints);
    dev.setDisplayProfile(document->displayProfile);
    dev.setCallbacks(callbacks.partialUpdate, callbacks.wantsPartialUpdate, callbacks.shouldAbort, callbacks.closure);
    // The painter is local and ends right after this, so there is no state worth saving.
    drawWithPainter(document, dev, &painter, page.index() + 1, xres, yres, x, y, w, h, rotate, Page::NoSaveAndRestore);
    // Ended explicitly so that painting is finished before the image is handed out.
    painter.end();
    return image;
}

} // namespace

Page::Page(DocumentData *document, int index) : m_page(new PageData)
{
    m_page->parentDoc = document;
    m_page->page = document->doc->getPage(index + 1);
    m_page->index = index;
}

Page::~Page()
{
    delete m_page;
}

QImage Page::renderToImage(double xres, double yres, int x, int y, int w, int h, Rotation rotate) const
{
    return renderToImage(xres, yres, x, y, w, h, rotate, nullptr, nullptr, nullptr, QVariant());
}

QImage Page::renderToImage(double xres, double yres, int x, int y, int w, int h, Rotation rotate,
                           PartialUpdateFunction partialUpdate, PartialUpdateQuery wantsPartialUpdate,
                           const QVariant &closure) const
{
    return renderToImage(xres, yres, x, y, w, h, rotate, partialUpdate, wantsPartialUpdate, nullptr, closure);
}

QImage Page::renderToImage(double xres, double yres, int x, int y, int w, int h, Rotation rotate,
                           PartialUpdateFunction partialUpdate, PartialUpdateQuery wantsPartialUpdate,
                           AbortQuery shouldAbort, const QVariant &closure) const
{
    DocumentData *document = m_page->parentDoc;
    OutputDevCallbackHelper callbacks;
    callbacks.setCallbacks(partialUpdate, wantsPartialUpdate, shouldAbort, closure);
    // Stays null if the backend is neither of the two below.
    QImage image;
    switch (document->backend) {
    case Document::DadazuBackend:
        image = renderWithRaster(document, m_page->index + 1, xres, yres, x, y, w, h, rotate, callbacks);
        break;
    case Document::QPainterBackend:
        image = renderWithPainter(document, *this, xres, yres, x, y, w, h, rotate, callbacks);
        break;
    }
    // The query is asked once more after rendering, so that a picture cut short is not taken for a
    // finished one. A complete picture is dropped too if the answer is yes by now.
    if (shouldAbort && shouldAbort(closure)) {
        return QImage();
    }
    return image;
}

bool Page::renderToPainter(QPainter *painter, double xres, double yres, int x, int y, int w, int h, Rotation rotate,
                           PainterFlags flags) const
{
    DocumentData *document = m_page->parentDoc;
    // Nothing is drawn when this returns false. The raster backend is refused because it cannot
    // draw onto a painter given from outside.
    if (!painter || document->backend != Document::QPainterBackend || !canPaint()) {
        return false;
    }
    // There is no image behind this device and no callbacks are set on it, so this way of
    // rendering has neither partial updates nor an abort test.
    QImageDumpingQPainterOutputDev dev(painter, nullptr);
    dev.hintingPreference = painterHinting(document->hints);
    drawWithPainter(document, dev, painter, m_page->index + 1, xres, yres, x, y, w, h, rotate, flags);
    return true;
}

QSizeF Page::pageSizeF() const
{
    const ::Page *page = m_page->page;
    const int rotate = page->getRotate();
    // A quarter turn either way swaps the sides: a crop box of 595 by 842 rotated by 90 is
    // reported as 842 by 595.
    if (rotate == 90 || rotate == 270) {
        return QSizeF(page->getCropHeight(), page->getCropWidth());
    }
    return QSizeF(page->getCropWidth(), page->getCropHeight());
}

// Rounds to whole points, so 595.28 by 841.89 becomes 595 by 842. The painter backend derives its
// default image size from this rounded value.
QSize Page::pageSize() const
{
    const QSizeF size = pageSizeF();
    return QSize(saturatingRound<int>(size.width()), saturatingRound<int>(size.height()));
}

Page::Orientation Page::orientation() const
{
    switch (m_page->page->getRotate()) {
    case 90:
        return Landscape;
    case 180:
        return UpsideDown;
    case 270:
        return Seascape;
    default:
        return Portrait;
    }
}

double Page::duration() const
{
    return m_page->page->getDuration();
}

QImage Page::thumbnail() const
{
    unsigned char *data = nullptr;
    int width = 0, height = 0, rowStride = 0;
    if (!m_page->page->loadThumb(&data, &width, &height, &rowStride)) {
        return QImage();
    }
    // The first QImage only wraps the core's buffer without owning it, so the deep copy must be
    // made before the buffer is freed. The stride is passed because a row need not be exactly
    // three bytes per pixel long.
    QImage copy = QImage(data, width, height, rowStride, QImage::Format_RGB888).copy();
    std::free(data);
    return copy;
}

void Page::defaultCTM(double *CTM, double dpiX, double dpiY, int rotate, bool upsideDown) const
{
    m_page->page->getDefaultCTM(CTM, dpiX, dpiY, rotate, false, upsideDown);
}

int Page::index() const
{
    return m_page->index;
}

std::unique_ptr<Link> Page::action(PageAction act) const
{
    // Only the two page events are known here; another value gives null instead of being taken for
    // closing.
    if (act != Opening && act != Closing) {
        return nullptr;
    }
    const std::unique_ptr<::LinkAction> action =
        m_page->page->getAdditionalAction(act == Opening ? ::Page::actionOpenPage : ::Page::actionClosePage);
    // The core's action is owned by this method and released on return. The rectangle is empty
    // because a page action has no clickable area.
    return m_page->convertLinkActionToLink(action.get(), QRectF());
}

std::vector<std::unique_ptr<Link>> Page::links() const
{
    // The links are gathered by a device: the core reports them to it page-wise, and afterwards it
    // hands over the result.
    LinkExtractorOutputDev dev(m_page);
    m_page->parentDoc->doc->processLinks(&dev, m_page->index + 1);
    return dev.links();
}

std::vector<std::unique_ptr<Annotation>> Page::annotations() const
{
    // Passes an empty set of subtypes, so the other overload called with an empty set gives the
    // same result.
    return AnnotationPrivate::findAnnotations(m_page->page, m_page->parentDoc, QSet<Annotation::SubType>());
}

std::vector<std::unique_ptr<Annotation>> Page::annotations(const QSet<Annotation::SubType> &subtypes) const
{
    return AnnotationPrivate::findAnnotations(m_page->page, m_page->parentDoc, subtypes);
}

// A null annotation is ignored. Otherwise the document goes along with the page, which
// removeAnnotation() does not need.
void Page::addAnnotation(Annotation *ann)
{
    if (!ann) {
        return;
    }
    AnnotationPrivate::attachToPage(m_page->page, m_page->parentDoc, ann);
}

void Page::removeAnnotation(Annotation *ann)
{
    if (!ann) {
        return;
    }
    AnnotationPrivate::detachFromPage(m_page->page, ann);
}

} // namespace Corvane
