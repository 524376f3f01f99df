#ifndef CORVANE_FRONTEND_QT6_PAGE_H
#define CORVANE_FRONTEND_QT6_PAGE_H

#include <QFlags>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace Corvane {

class Document;
class DocumentData;
class PageData;

// One page of an open document, made by Document::page and owned by the caller, who destroys it before the
// document. A page belongs to one thread at a time; pages of one document may render on different threads.
class Page
{
public:
    // An extra rotation of the page, clockwise, in quarter turns.
    enum Rotation
    {
        Rotate0 = 0,
        Rotate90 = 1,
        Rotate180 = 2,
        Rotate270 = 3
    };

    // How the page's own rotation turns it.
    enum Orientation
    {
        Landscape = 0, // 90 degrees
        Portrait = 1,  // none
        Seascape = 2,  // 270 degrees
        UpsideDown = 3 // 180 degrees
    };

    // Callbacks of a rendering, each called on the rendering thread in the middle of it with the closure given.
    // The image drawn so far: an independent copy from the raster backend, the image being painted itself
    // (valid only during the call) from the painter backend.
    using PartialUpdateFunction = void (*)(const QImage &image, const QVariant &closure);
    // Whether a partial update is wanted now; asked every 20000 operators and
    // whenever a content stream of the page ends.
    using PartialUpdateQuery = bool (*)(const QVariant &closure);
    // Whether to stop; polled while drawing, and once more afterwards, where true gives a null image.
    using AbortQuery = bool (*)(const QVariant &closure);

    enum PainterFlag
    {
        // The painter's state is neither saved before drawing nor restored afterwards.
        NoSaveAndRestore = 0x1
    };
    Q_DECLARE_FLAGS(PainterFlags, PainterFlag)

    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // The page drawn at xres × yres dots per inch, turned by `rotate` on top of its own rotation, through the
    // document's render backend and settings. x, y, w and h choose a slice in pixels of the rendered page; a
    // negative w or h draws the whole page. A null image when nothing could be drawn.
    QImage renderToImage(double xres = 72.0, double yres = 72.0, int x = -1, int y = -1, int w = -1, int h = -1,
                         Rotation rotate = Rotate0) const;
    QImage renderToImage(double xres, double yres, int x, int y, int w, int h, Rotation rotate,
                         PartialUpdateFunction partialUpdate, PartialUpdateQuery wantsPartialUpdate,
                         const QVariant &closure) const;
    QImage renderToImage(double xres, double yres, int x, int y, int w, int h, Rotation rotate,
                         PartialUpdateFunction partialUpdate, PartialUpdateQuery wantsPartialUpdate,
                         AbortQuery shouldAbort, const QVariant &closure) const;

    // Draws the page on the caller's painter as renderToImage would into an image, the painter moved by
    // (-x, -y) first (a coordinate of -1 moves by 0); the painter stays active. False, drawing nothing, when
    // the painter is null or the document does not render through QPainterBackend.
    bool renderToPainter(QPainter *painter, double xres = 72.0, double yres = 72.0, int x = -1, int y = -1, int w = -1,
                         int h = -1, Rotation rotate = Rotate0, PainterFlags flags = PainterFlags()) const;

    // The crop box in points, width and height exchanged for a page turned by 90 or 270 degrees.
    QSizeF pageSizeF() const;
    // The same, each side rounded to the nearest integer.
    QSize pageSize() const;
    Orientation orientation() const;
    // The page's display duration in seconds in a presentation; -1 when it has none.
    double duration() const;
    // The embedded thumbnail, or a null image.
    QImage thumbnail() const;
    // The matrix (six numbers) from default user space to the device space of a rendering of the crop box at
    // these resolutions, with `rotate` degrees added to the page's rotation and y pointing down if upsideDown.
    void defaultCTM(double *CTM, double dpiX, double dpiY, int rotate, bool upsideDown) const;
    int index() const;

private:
    Page(DocumentData *document, int index);
    friend class Document;

    PageData *m_page;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Page::PainterFlags)

#endif
