#ifndef CORVANE_FRONTEND_QT6_PAGE_H
#define CORVANE_FRONTEND_QT6_PAGE_H

#include <QFlags>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Form.h"
#include "frontend-qt6/Link.h"

QT_BEGIN_NAMESPACE
class Object;
class QPainter;
QT_END_NAMESPACE

namespace Corvane {

class Document;
class DocumentData;
class FormField;
class PageData;
class TextBoxData;

// One word of a page's text with its box and the boxes of its characters, in points of the page as extracted,
// origin at the top left, y downwards.
class TextBox
{
public:
    // No character boxes, no next word, no space after, rotation 0.
    TextBox(const QString &text, const QRectF &bBox);
    ~TextBox();
    TextBox(const TextBox &) = delete;
    TextBox &operator=(const TextBox &) = delete;

    QString text() const;
    QRectF boundingBox() const;
    // The word that follows this one in the text's order; null for the last one. It belongs to the same list.
    TextBox *nextWord() const;
    // An empty rectangle for an index outside the word.
    QRectF charBoundingBox(int i) const;
    bool hasSpaceAfter() const;
    // Quarter turns, 0 to 3.
    int rotation() const;

private:
    friend class Page;
    TextBoxData *m_data;
};

class PageTransitionData;

// What a page transition dictionary holds: the parameter of PageTransition's constructor.
struct PageTransitionParams
{
    ::Object *dictObj;
};

// How a presentation moves to a page. A value: copies hold their own values and outlive the page.
class PageTransition
{
public:
    enum Type
    {
        Replace = 0,
        Split,
        Blinds,
        Box,
        Wipe,
        Dissolve,
        Glitter,
        Fly,
        Push,
        Cover,
        Uncover,
        Fade
    };

    enum Alignment
    {
        Horizontal = 0,
        Vertical
    };

    enum Direction
    {
        Inward = 0,
        Outward
    };

    explicit PageTransition(const PageTransitionParams &params);
    PageTransition(const PageTransition &other);
    PageTransition &operator=(const PageTransition &other);
    ~PageTransition();

    Type type() const;
    // In seconds.
    double durationReal() const;
    Alignment alignment() const;
    Direction direction() const;
    // The direction of motion, in degrees.
    int angle() const;
    // The starting or ending scale of a Fly transition.
    double scale() const;
    // Whether the area that flies in is rectangular and opaque.
    bool isRectangular() const;

private:
    PageTransitionData *data;
};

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

    enum TextLayout
    {
        PhysicalLayout = 0, // as the text is arranged on the page
        RawOrderLayout = 1, // in the order the content draws it
        ReadingOrder = 2
    };

    enum SearchDirection
    {
        FromTop = 0,
        NextResult = 1,    // after the match given
        PreviousResult = 2 // before the match given
    };

    enum SearchFlag
    {
        NoSearchFlags = 0x0,
        IgnoreCase = 0x1,
        WholeWords = 0x2,
        IgnoreDiacritics = 0x4,
        AcrossLines = 0x8 // a match may go on on the next line
    };
    Q_DECLARE_FLAGS(SearchFlags, SearchFlag)

    enum PageAction
    {
        Opening = 0,
        Closing = 1
    };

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
    // The page label; empty when the document gives its pages none.
    QString label() const;
    // Owned by the page; null when the page has no transition.
    PageTransition *transition() const;
    // The matrix (six numbers) from default user space to the device space of a rendering of the crop box at
    // these resolutions, with `rotate` degrees added to the page's rotation and y pointing down if upsideDown.
    void defaultCTM(double *CTM, double dpiX, double dpiY, int rotate, bool upsideDown) const;
    int index() const;

    //----- text, in points of the page turned by `rotate`, origin at the top left, y downwards
    //
    // Each call extracts the page's text anew. Calls on different pages may run on different threads at once.

    // The text of the area, or of the whole page for a null rectangle. ReadingOrder takes only the whole page:
    // with a rectangle it warns and gives an empty string.
    QString text(const QRectF &rect, TextLayout textLayout) const;
    QString text(const QRectF &rect) const;
    // One match: the first from the top, or the one after or before the match whose box the four numbers hold.
    // True and the match's box in them when there is one; false and the numbers untouched otherwise.
    bool search(const QString &text, double &sLeft, double &sTop, double &sRight, double &sBottom,
                SearchDirection direction, SearchFlags flags = NoSearchFlags, Rotation rotate = Rotate0) const;
    // Every match from the top; with AcrossLines a match that goes on on the next line gives a second
    // rectangle there.
    QList<QRectF> search(const QString &text, SearchFlags flags = NoSearchFlags, Rotation rotate = Rotate0) const;
    // The words of the page in reading order, each linked to the next; words outside the crop box count too.
    std::vector<std::unique_ptr<TextBox>> textList(Rotation rotate = Rotate0) const;
    // The same, polled with the closure while the page is read; an abort gives an empty list.
    std::vector<std::unique_ptr<TextBox>> textList(Rotation rotate, AbortQuery shouldAbortExtractionCallback,
                                                   const QVariant &closure) const;

    //----- actions and links, owned by the caller, who destroys them before the document

    // The action run when the page opens or closes; none when it has none.
    std::unique_ptr<Link> action(PageAction act) const;
    // The page's link annotations in their order, their areas in normalised page coordinates (0 to 1 across
    // the page as displayed, origin at the top left) from the annotation's first corner to its second, so that
    // the usual rectangle, given from its lower corner, has a negative height; links without a usable action are
    // left out.
    std::vector<std::unique_ptr<Link>> links() const;

    //----- annotations, owned by the caller, who destroys them before the document

    // New handles for the page's annotations, replies left out (they are the revisions of what they answer);
    // with a set, only those subtypes (an empty set: all).
    std::vector<std::unique_ptr<Annotation>> annotations() const;
    std::vector<std::unique_ptr<Annotation>> annotations(const QSet<Annotation::SubType> &subtypes) const;
    // Puts a new annotation on the page; the caller keeps the handle, which then reads and writes the document.
    // Null does nothing.
    void addAnnotation(Annotation *ann);
    // Takes the annotation off the page and deletes the handle; an annotation of another page stays as it is.
    // Null does nothing.
    void removeAnnotation(Annotation *ann);

    //----- form fields, owned by the caller, who destroys them before the document

    // One field for each form widget of the page, in the page's widget order, its standalone fields included.
    std::vector<std::unique_ptr<FormField>> formFields() const;

private:
    Page(DocumentData *document, int index);
    friend class Document;

    PageData *m_page;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Page::PainterFlags)
Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Page::SearchFlags)

#endif
