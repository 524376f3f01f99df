/*
 * Implements the frontend's annotation objects, which live in two states. Until nativeAnnot is
 * set, setters store into the private record and getters read it back; afterwards the same calls
 * convert to and from the core PDF annotation. bind() makes the switch, and
 * pushBasePropertiesToNative() then carries the stored values over through those same setters.
 * Positions are fractions of the displayed page, with y growing downwards, and cross to PDF
 * coordinates through one matrix and its inverse. Style and Popup are value types whose records
 * are shared between copies until one of them changes.
 */
#include "frontend-qt6/Annotation.h"

#include <cmath>

#include <QTransform>
#include <QtDebug>

#include "annotations/Annot.h"
#include "annotations/AnnotBorder.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotPath.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotText.h"
#include "annotations/AnnotWidget.h"
#include "base/DateInfo.h"
#include "base/Error.h"
#include "document/Link.h"
#include "document/Page.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/PageData.h"
#include "graphics/GfxState.h"

namespace Corvane {

namespace {

// x = (d·(X - e) - c·(Y - f)) / det, y = (a·(Y - f) - b·(X - e)) / det; zeros and a warning for a singular one.
void invertPoint(const double m[6], double X, double Y, double *x, double *y)
{
    // On an unrotated page of 600 by 800 the matrix is {1/600, 0, 0, -1/800, 0, 1} and det is
    // -1/480000. The point (0.5, 0.25) then gives x = (-1/800 · 0.5) / det = 300 and y = (1/600 ·
    // -0.75) / det = 600.
    const double det = m[0] * m[3] - m[1] * m[2];
    // A page without width or height gives a matrix of infinities, as singular as one of zero determinant.
    if (det == 0 || !std::isfinite(det)) {
        qWarning("Tried to invert singular matrix, something won't work");
        *x = 0;
        *y = 0;
        // The caller gets no error value: a box built from two such points collapses onto the PDF
        // origin.
        return;
    }
    *x = (m[3] * (X - m[4]) - m[2] * (Y - m[5])) / det;
    *y = (m[0] * (Y - m[5]) - m[1] * (X - m[4])) / det;
}

// The PDF text string of a unique name: plain ASCII keeps its bytes, anything else goes as UTF-16BE behind its
// mark, so that readers of the text string get the same name back.
std::unique_ptr<GooString> uniqueNameString(const QString &name)
{
    // One character above 0x7f is enough to send the whole name as UTF-16. An empty name counts as
    // ASCII and gives an empty string, not null.
    bool ascii = true;
    for (const QChar c : name) {
        if (c.unicode() > 0x7f) {
            ascii = false;
            break;
        }
    }
    return ascii ? std::make_unique<GooString>(name.toStdString()) : QStringToUnicodeGooString(name);
}

std::unique_ptr<GooString> dateString(const QDateTime &date)
{
    // Null stands for no date. A valid date keeps whole seconds only; its milliseconds are
    // dropped.
    if (!date.isValid()) {
        return nullptr;
    }
    const time_t t = static_cast<time_t>(date.toSecsSinceEpoch());
    return timeToDateString(&t);
}

QDateTime dateOf(const GooString *s)
{
    return s ? convertDate(s->c_str()) : QDateTime();
}

} // namespace

//------------------------------------------------------------------------ conversions

std::unique_ptr<AnnotColor> annotColorFromQColor(const QColor &color)
{
    // Null means no colour. Partial alpha is not carried over: a colour at alpha 128 gives the
    // same components as an opaque one, and opacity travels separately in the Style.
    if (!color.isValid() || color.alpha() == 0) {
        return nullptr;
    }
    // HSL and HSV colours are stored as RGB, through the component getters of QColor.
    switch (color.spec()) {
    case QColor::Rgb:
    case QColor::Hsl:
    case QColor::Hsv:
        return std::make_unique<AnnotColor>(color.redF(), color.greenF(), color.blueF());
    case QColor::Cmyk:
        return std::make_unique<AnnotColor>(color.cyanF(), color.magentaF(), color.yellowF(), color.blackF());
    default:
        return nullptr;
    }
}

QColor qColorFromAnnotColor(const AnnotColor *color)
{
    QColor result;
    if (!color) {
        return result;
    }
    const double *v = color->getValues();
    // The number of components tells the colour space: none for transparent, 1 for grey, 3 for
    // RGB, 4 for CMYK. A missing colour gives an invalid QColor and an empty one gives
    // transparent; annotColorFromQColor() turns both back into null. Grey comes back from a round
    // trip as RGB.
    switch (color->getCount()) {
    case 0:
        result = Qt::transparent;
        break;
    case 1:
        result.setRgbF(static_cast<float>(v[0]), static_cast<float>(v[0]), static_cast<float>(v[0]), 1);
        break;
    case 3:
        result.setRgbF(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1);
        break;
    case 4:
        result.setCmykF(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                        static_cast<float>(v[3]), 1);
        break;
    default:
        break;
    }
    return result;
}

unsigned int toCoreAnnotFlags(Annotation::Flags flags)
{
    // Printing is inverted between the two sides, so no flags at all give just flagPrint. Hidden
    // sets both core bits, and fromCoreAnnotFlags() accepts either. The shift relies on these five
    // enum values sitting two places below their PDF bits; renumbering the enum would break it.
    const unsigned int f = static_cast<unsigned int>(flags.toInt());
    const unsigned int print = Annot::flagPrint;
    const unsigned int hidden = Annot::flagHidden | Annot::flagNoView;
    return ((f & Annotation::NoPrint) ? 0u : print) | ((f & Annotation::Hidden) ? hidden : 0u) | ((f & Annotation::NoZoom) << 2) |
           ((f & Annotation::NoRotate) << 2) | ((f & Annotation::ReadOnly) << 2) | ((f & Annotation::Locked) << 2) |
           ((f & Annotation::ToggleNoView) << 2);
}

Annotation::Flags fromCoreAnnotFlags(unsigned int c)
{
    // Not an exact inverse of toCoreAnnotFlags(), since several PDF bits fold into one frontend
    // flag or spread over two. For example 0x44, read-only and printable, becomes ReadOnly with
    // Locked and would be written back as 0xC4.
    Annotation::Flags f;
    if (c & 0x1) { // Invisible
        f |= Annotation::Hidden;
        f |= Annotation::NoPrint;
    }
    if (c & (Annot::flagHidden | Annot::flagNoView)) {
        f |= Annotation::Hidden;
    }
    if (!(c & Annot::flagPrint)) {
        f |= Annotation::NoPrint;
    }
    if (c & Annot::flagNoZoom) {
        f |= Annotation::NoZoom;
    }
    if (c & Annot::flagNoRotate) {
        f |= Annotation::NoRotate;
    }
    if (c & 0x40) { // ReadOnly
        f |= Annotation::ReadOnly;
        f |= Annotation::Locked;
    }
    if (c & 0x80) {
        f |= Annotation::Locked;
    }
    if (c & 0x100) {
        f |= Annotation::ToggleNoView;
    }
    if (c & 0x200) { // LockedContents
        f |= Annotation::ReadOnly;
    }
    return f;
}

void pageNormalizationMatrix(::Page *page, int rotation, double mtx[6])
{
    const PDFRectangle *crop = page->getCropBox();
    // At 72 dpi one PDF unit is one pixel, and the last argument puts the origin at the top left.
    // Dividing by the page's size then gives fractions: on a 600 by 800 page the point (300, 600)
    // maps to (0.5, 0.25).
    const GfxState state(72.0, 72.0, crop, rotation, true);
    const double *ctm = state.getCTM();
    double w = crop->x2 - crop->x1;
    double h = crop->y2 - crop->y1;
    // A page turned by a quarter is displayed as wide as its crop box is high, so the divisors
    // change places.
    if (rotation == 90 || rotation == 270) {
        std::swap(w, h);
    }
    mtx[0] = ctm[0] / w;
    mtx[1] = ctm[1] / h;
    mtx[2] = ctm[2] / w;
    mtx[3] = ctm[3] / h;
    mtx[4] = ctm[4] / w;
    mtx[5] = ctm[5] / h;
}

PDFRectangle normalizedRectToPdfRect(::Page *page, const QRectF &rect, Annotation::Flags flags)
{
    const int rotation = page->getRotate();
    double m[6];
    pageNormalizationMatrix(page, rotation, m);
    double x1, y1, x2, y2;
    invertPoint(m, rect.left(), rect.top(), &x1, &y1);
    invertPoint(m, rect.left() + rect.width(), rect.top() + rect.height(), &x2, &y2);
    // The flip of y and the page's rotation change which corner has the smaller coordinates, so
    // the two are sorted. Width and height below are therefore measured along the PDF axes, not as
    // displayed.
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    const double width = maxX - minX, height = maxY - minY;
    if (!(flags & Annotation::NoRotate) || rotation == 0) {
        return PDFRectangle(minX, minY, maxX, maxY);
    }
    // The box of a no-rotate annotation keeps its size on the unrotated page and hangs from the corner that is
    // its top left as displayed.
    if (rotation == 90) {
        // The displayed top left is (minX, minY) here. A box from (100, 200) to (140, 300) is
        // shown 100 wide and 40 high, and becomes (100, 160) to (200, 200): 100 wide and 40 high
        // on the unrotated page, with its upper left corner at (100, 200).
        return PDFRectangle(minX, minY - width, minX + height, minY);
    }
    // Upside down, the displayed top left is (maxX, minY), and width and height keep their roles.
    if (rotation == 180) {
        return PDFRectangle(maxX, minY - height, maxX + width, minY);
    }
    // Left for 270, where the displayed top left is (maxX, maxY) and the sides change places
    // again.
    return PDFRectangle(maxX, maxY - width, maxX + height, maxY);
}

//------------------------------------------------------------------------ Style and Popup

class Annotation::StylePrivate : public QSharedData
{
public:
    // Invalid until set, which annotColorFromQColor() turns into no colour.
    QColor color;
    double opacity = 1.0;
    double width = 1.0;
    Annotation::LineStyle lineStyle = Annotation::Solid;
    double xCorners = 0;
    double yCorners = 0;
    // A single 3 means 3 units on and 3 off, the default dash pattern of PDF.
    QList<double> dashArray{3.0};
    Annotation::LineEffect lineEffect = Annotation::Cloudy;
    double effectIntensity = 1.0;
};

// The record is shared between copies and copied on the first change through one that shares it.
template<class Record>
void shareRecord(Record *&mine, Record *other)
{
    if (mine == other) {
        return;
    }
    // The new record is held before the old one is let go. deref() gives false once the count
    // reaches zero, meaning this was the last holder.
    other->ref.ref();
    if (!mine->ref.deref()) {
        delete mine;
    }
    mine = other;
}

template<class Record>
void detachRecord(Record *&mine)
{
    // A count of 1 means no other copy can see the change, so the record is written in place.
    if (mine->ref.loadRelaxed() == 1) {
        return;
    }
    auto *copy = new Record(*mine);
    // The copy belongs to this handle alone, so its count is set to 1 outright. It is made before
    // the old record is released, because another holder may delete that record at once. The
    // others may also let go after the check above, so deref() still decides who deletes it.
    copy->ref.storeRelaxed(1);
    if (!mine->ref.deref()) {
        delete mine;
    }
    mine = copy;
}

Annotation::Style::Style() : d(new StylePrivate)
{
    // QSharedData starts at zero; each handle adds its own reference.
    d->ref.ref();
}

Annotation::Style::Style(const Style &other) : d(other.d)
{
    d->ref.ref();
}

Annotation::Style &Annotation::Style::operator=(const Style &other)
{
    shareRecord(d, other.d);
    return *this;
}

Annotation::Style::~Style()
{
    if (!d->ref.deref()) {
        delete d;
    }
}

void Annotation::Style::detach()
{
    detachRecord(d);
}

QColor Annotation::Style::color() const
{
    return d->color;
}
void Annotation::Style::setColor(const QColor &color)
{
    // Each setter of Style detaches before it writes, so copies made earlier keep their old value.
    detach();
    d->color = color;
}
double Annotation::Style::opacity() const
{
    return d->opacity;
}
void Annotation::Style::setOpacity(double opacity)
{
    detach();
    d->opacity = opacity;
}
double Annotation::Style::width() const
{
    return d->width;
}
void Annotation::Style::setWidth(double width)
{
    detach();
    d->width = width;
}
Annotation::LineStyle Annotation::Style::lineStyle() const
{
    return d->lineStyle;
}
void Annotation::Style::setLineStyle(LineStyle style)
{
    detach();
    d->lineStyle = style;
}
double Annotation::Style::xCorners() const
{
    return d->xCorners;
}
void Annotation::Style::setXCorners(double radius)
{
    detach();
    d->xCorners = radius;
}
double Annotation::Style::yCorners() const
{
    return d->yCorners;
}
void Annotation::Style::setYCorners(double radius)
{
    detach();
    d->yCorners = radius;
}
const QList<double> &Annotation::Style::dashArray() const
{
    // The reference points into the shared record. Copy the list if the style may be changed,
    // assigned to or destroyed while it is in use.
    return d->dashArray;
}
void Annotation::Style::setDashArray(const QList<double> &array)
{
    detach();
    d->dashArray = array;
}
Annotation::LineEffect Annotation::Style::lineEffect() const
{
    return d->lineEffect;
}
void Annotation::Style::setLineEffect(LineEffect effect)
{
    detach();
    d->lineEffect = effect;
}
double Annotation::Style::effectIntensity() const
{
    return d->effectIntensity;
}
void Annotation::Style::setEffectIntensity(double intens)
{
    detach();
    d->effectIntensity = intens;
}

class Annotation::PopupPrivate : public QSharedData
{
public:
    // -1 means there is no popup window; Annotation::popup() reports the same value for an
    // annotation without one. From 0 up it is a set of bits.
    int flags = -1;
    QRectF geometry;
    QString title;
    QString summary;
    QString text;
};

Annotation::Popup::Popup() : d(new PopupPrivate)
{
    d->ref.ref();
}

Annotation::Popup::Popup(const Popup &other) : d(other.d)
{
    d->ref.ref();
}

Annotation::Popup &Annotation::Popup::operator=(const Popup &other)
{
    shareRecord(d, other.d);
    return *this;
}

Annotation::Popup::~Popup()
{
    if (!d->ref.deref()) {
        delete d;
    }
}

void Annotation::Popup::detach()
{
    detachRecord(d);
}

int Annotation::Popup::flags() const
{
    return d->flags;
}
void Annotation::Popup::setFlags(int flags)
{
    // As in Style, the record is made this handle's own before the write.
    detach();
    d->flags = flags;
}
QRectF Annotation::Popup::geometry() const
{
    return d->geometry;
}
void Annotation::Popup::setGeometry(const QRectF &geom)
{
    detach();
    d->geometry = geom;
}
QString Annotation::Popup::title() const
{
    return d->title;
}
void Annotation::Popup::setTitle(const QString &title)
{
    detach();
    d->title = title;
}
QString Annotation::Popup::summary() const
{
    return d->summary;
}
void Annotation::Popup::setSummary(const QString &summary)
{
    detach();
    d->summary = summary;
}
QString Annotation::Popup::text() const
{
    return d->text;
}
void Annotation::Popup::setText(const QString &text)
{
    detach();
    d->text = text;
}

//------------------------------------------------------------------------ AnnotationAppearance

AnnotationAppearance::AnnotationAppearance(AnnotationAppearancePrivate *annotationAppearancePrivate)
    : d(annotationAppearancePrivate)
{
}

AnnotationAppearance::~AnnotationAppearance()
{
    // The record handed to the constructor belongs to this object from then on.
    delete d;
}

//------------------------------------------------------------------------ AnnotationPrivate

AnnotationPrivate::AnnotationPrivate() = default;

AnnotationPrivate::~AnnotationPrivate() = default;

void AnnotationPrivate::nativeToNormalizedMatrix(double mtx[6]) const
{
    // Reads both the page and the core annotation, so bind() must have run.
    const int rotation = corePage->getRotate();
    pageNormalizationMatrix(corePage, rotation, mtx);
    if (rotation == 0 || !(nativeAnnot->getFlags() & Annot::flagNoRotate)) {
        return;
    }
    // A no-rotate annotation stays upright on a turned page: it turns back about its top-left corner.
    const double x0 = nativeAnnot->getXMin();
    // PDF's y grows upwards, so the top edge is the larger value. This is the corner from which
    // normalizedRectToPdfRect() hangs such a box; using another one here would shift the box when
    // it is read back.
    const double y0 = nativeAnnot->getYMax();
    // QTransform applies the latest operation to a point first: the corner moves to the origin,
    // the point turns, the corner moves back, and the page matrix comes last. The corner itself
    // stays where the page matrix alone would put it.
    QTransform t(mtx[0], mtx[1], mtx[2], mtx[3], mtx[4], mtx[5]);
    t.translate(x0, y0);
    t.rotate(rotation);
    t.translate(-x0, -y0);
    mtx[0] = t.m11();
    mtx[1] = t.m12();
    mtx[2] = t.m21();
    mtx[3] = t.m22();
    mtx[4] = t.dx();
    mtx[5] = t.dy();
}

QPointF AnnotationPrivate::fromPdfPoint(double x, double y) const
{
    double m[6];
    nativeToNormalizedMatrix(m);
    return QPointF(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
}

QRectF AnnotationPrivate::fromPdfRectangle(const PDFRectangle &r) const
{
    // Two opposite corners are enough, but the flip of y swaps top and bottom. On a 600 by 800
    // page (60, 80) to (120, 160) gives (0.1, 0.9) and (0.2, 0.8), hence a box at (0.1, 0.8)
    // measuring 0.1 by 0.1.
    const QPointF a = fromPdfPoint(r.x1, r.y1);
    const QPointF b = fromPdfPoint(r.x2, r.y2);
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

void AnnotationPrivate::toPdfPoint(const QPointF &p, double *x, double *y) const
{
    double m[6];
    nativeToNormalizedMatrix(m);
    invertPoint(m, p.x(), p.y(), x, y);
}

std::unique_ptr<AnnotPath> AnnotationPrivate::pointsToAnnotPath(const QList<QPointF> &list) const
{
    // The matrix is the same for the whole list, so it is built once and not through toPdfPoint()
    // for each point. An empty list gives a path without points.
    double m[6];
    nativeToNormalizedMatrix(m);
    std::vector<AnnotCoord> coords(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        AnnotCoord &c = coords[static_cast<size_t>(i)];
        invertPoint(m, list[i].x(), list[i].y(), &c.x, &c.y);
    }
    return std::make_unique<AnnotPath>(std::move(coords));
}

Ref AnnotationPrivate::nativeReference() const
{
    if (!nativeAnnot) {
        // Marks an annotation that is not yet in a document.
        return Ref{-1, -1};
    }
    return nativeAnnot->getRef();
}

std::unique_ptr<Link> AnnotationPrivate::nativeAdditionalAction(Annotation::AdditionalActionType type) const
{
    if (!nativeAnnot) {
        return nullptr;
    }
    const auto coreType = static_cast<Annot::AdditionalActionsType>(toCoreAdditionalActionType(type));
    std::unique_ptr<::LinkAction> action;
    // Only screen and widget annotations are asked for additional actions; another kind ends in
    // null, just like a missing action.
    if (auto *screen = dynamic_cast<AnnotScreen *>(nativeAnnot.get())) {
        action = screen->getAdditionalAction(coreType);
    } else if (auto *widget = dynamic_cast<AnnotWidget *>(nativeAnnot.get())) {
        action = widget->getAdditionalAction(coreType);
    }
    if (!action) {
        return nullptr;
    }
    // The core action is owned by this function and destroyed on return, after the conversion. The
    // link is given an empty area.
    return PageData::convertLinkActionToLink(action.get(), documentData, QRectF());
}

void AnnotationPrivate::bind(const std::shared_ptr<Annot> &annot, ::Page *page, DocumentData *doc)
{
    // From here on the accessors use the core annotation and no longer the stored fields, whose
    // values are not transferred by this call. The annotation is held by shared ownership, but the
    // page and the document are plain pointers and must outlive this record.
    nativeAnnot = annot;
    corePage = page;
    documentData = doc;
}

PDFRectangle AnnotationPrivate::newAnnotRect(::Page *destPage) const
{
    // Needs only the stored boundary and flags and the page passed in, so it works before bind().
    // The flags matter because NoRotate changes the shape of the box.
    return normalizedRectToPdfRect(destPage, boundary, Annotation::Flags::fromInt(flags));
}

void AnnotationPrivate::pushBasePropertiesToNative()
{
    // The setters belong to the public class, so the record calls them through a temporary object.
    // nativeAnnot must already be set: they then write to the core annotation, not back into these
    // same fields.
    std::unique_ptr<Annotation> q = createAlias();
    q->setAuthor(author);
    q->setContents(contents);
    nativeAnnot->setName(uniqueNameString(uniqueName).get());
    q->setModificationDate(modificationDate);
    q->setCreationDate(creationDate);
    nativeAnnot->setFlags(toCoreAnnotFlags(Annotation::Flags::fromInt(flags)));
    q->setStyle(style);
    q->setPopup(popup);

    // The document holds these now.
    if (!author.isEmpty()) {
        author.clear();
    }
    if (!contents.isEmpty()) {
        contents.clear();
    }
    if (!uniqueName.isEmpty()) {
        uniqueName.clear();
    }
    // From now on revisions() looks them up on the page.
    revisions.clear();
}

void AnnotationPrivate::restoreModificationDate()
{
    // Writing to a core annotation can stamp it as modified now, and this puts the stored date
    // back after such writes. It works after pushBasePropertiesToNative() because that keeps
    // modificationDate. Without a valid stored date the stamp stays.
    if (modificationDate.isValid()) {
        nativeAnnot->setModified(dateString(modificationDate));
    }
}

//------------------------------------------------------------------------ Annotation

Annotation::Annotation(AnnotationPrivate &dd) : d_ptr(&dd)
{
    // Several Annotation objects can stand on one record, and the last one destroyed deletes it.
    d_ptr->ref.ref();
}

Annotation::~Annotation()
{
    if (!d_ptr->ref.deref()) {
        delete d_ptr;
    }
}

QString Annotation::author() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return d->author;
    }
    // The author is kept in the label of markup annotations; other kinds give an empty string, and
    // setAuthor() leaves them unchanged.
    const auto *markup = dynamic_cast<const AnnotMarkup *>(d->nativeAnnot.get());
    return markup ? UnicodeParsedString(markup->getLabel()) : QString();
}

void Annotation::setAuthor(const QString &author)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->author = author;
        return;
    }
    if (auto *markup = dynamic_cast<AnnotMarkup *>(d->nativeAnnot.get())) {
        markup->setLabel(QStringToUnicodeGooString(author));
    }
}

QString Annotation::contents() const
{
    const AnnotationPrivate *d = d_ptr;
    return d->nativeAnnot ? UnicodeParsedString(d->nativeAnnot->getContents()) : d->contents;
}

void Annotation::setContents(const QString &contents)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->contents = contents;
        return;
    }
    d->nativeAnnot->setContents(QStringToUnicodeGooString(contents));
    // Applied only once the new contents are in the annotation.
    if (auto *text = dynamic_cast<TextAnnotationPrivate *>(d)) {
        text->applyDefaultAppearance();
    }
}

QString Annotation::uniqueName() const
{
    const AnnotationPrivate *d = d_ptr;
    return d->nativeAnnot ? UnicodeParsedString(d->nativeAnnot->getName()) : d->uniqueName;
}

void Annotation::setUniqueName(const QString &uniqueName)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->uniqueName = uniqueName;
        return;
    }
    d->nativeAnnot->setName(uniqueNameString(uniqueName).get());
}

QDateTime Annotation::modificationDate() const
{
    const AnnotationPrivate *d = d_ptr;
    return d->nativeAnnot ? dateOf(d->nativeAnnot->getModified()) : d->modificationDate;
}

void Annotation::setModificationDate(const QDateTime &date)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->modificationDate = date;
        return;
    }
    d->nativeAnnot->setModified(dateString(date));
}

QDateTime Annotation::creationDate() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return d->creationDate;
    }
    const auto *markup = dynamic_cast<const AnnotMarkup *>(d->nativeAnnot.get());
    // Without a creation date of its own an annotation reports its modification date, so a valid
    // result does not prove that a creation date is stored.
    if (markup && markup->getDate()) {
        return dateOf(markup->getDate());
    }
    return dateOf(d->nativeAnnot->getModified());
}

void Annotation::setCreationDate(const QDateTime &date)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->creationDate = date;
        return;
    }
    // Only markup annotations have a creation date to write; for others the call changes nothing.
    if (auto *markup = dynamic_cast<AnnotMarkup *>(d->nativeAnnot.get())) {
        markup->setDate(dateString(date));
    }
}

Annotation::Flags Annotation::flags() const
{
    const AnnotationPrivate *d = d_ptr;
    return d->nativeAnnot ? fromCoreAnnotFlags(d->nativeAnnot->getFlags()) : Flags::fromInt(d->flags);
}

void Annotation::setFlags(Flags flags)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->flags = flags.toInt();
        return;
    }
    d->nativeAnnot->setFlags(toCoreAnnotFlags(flags));
}

QRectF Annotation::boundary() const
{
    const AnnotationPrivate *d = d_ptr;
    return d->nativeAnnot ? d->fromPdfRectangle(d->nativeAnnot->getRect()) : d->boundary;
}

void Annotation::setBoundary(const QRectF &boundary)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->boundary = boundary;
        return;
    }
    // NoRotate decides how the box is turned back, and it is read from the annotation as it
    // stands. Flags that are to change must be set before the boundary.
    const PDFRectangle r =
        normalizedRectToPdfRect(d->corePage, boundary, fromCoreAnnotFlags(d->nativeAnnot->getFlags()));
    // The comparison is exact, so a box that differs only by rounding still counts as changed.
    const PDFRectangle &old = d->nativeAnnot->getRect();
    // An unchanged box is not written: writing stamps the annotation as modified and drops its appearance.
    if (r.x1 != old.x1 || r.y1 != old.y1 || r.x2 != old.x2 || r.y2 != old.y2) {
        d->nativeAnnot->setRect(r);
    }
}

Annotation::Style Annotation::style() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return d->style;
    }
    // Starts from the defaults of StylePrivate; what the annotation lacks keeps them, such as a
    // width of 1 when there is no border.
    Style s;
    const Annot *annot = d->nativeAnnot.get();
    s.setColor(qColorFromAnnotColor(annot->getColor()));
    if (const auto *markup = dynamic_cast<const AnnotMarkup *>(annot)) {
        s.setOpacity(markup->getOpacity());
    }
    if (const AnnotBorder *border = annot->getBorder()) {
        // Only the array form of a border has corner radii, and the cast depends on this test.
        if (border->getType() == AnnotBorder::typeArray) {
            const auto *array = static_cast<const AnnotBorderArray *>(border);
            s.setXCorners(array->getHorizontalCorner());
            s.setYCorners(array->getVerticalCorner());
        }
        s.setWidth(border->getWidth());
        // The core numbers its styles from 0 while LineStyle gives each its own bit: 0 becomes 1,
        // 1 becomes 2 and 2 becomes 4.
        s.setLineStyle(static_cast<LineStyle>(1 << border->getStyle()));
        const std::vector<double> &dash = border->getDash();
        s.setDashArray(QList<double>(dash.begin(), dash.end()));
    }
    // Border effects are read from geometry and free-text annotations; for the rest, and where no
    // effect is set, the Style defaults stay.
    const AnnotBorderEffectInfo *effect = nullptr;
    if (const auto *geom = dynamic_cast<const AnnotGeometry *>(annot)) {
        effect = geom->getBorderEffect();
    } else if (const auto *freeText = dynamic_cast<const AnnotFreeText *>(annot)) {
        effect = freeText->getBorderEffect();
    }
    if (effect) {
        s.setLineEffect(static_cast<LineEffect>(effect->getEffectType()));
        s.setEffectIntensity(effect->getIntensity());
    }
    return s;
}

void Annotation::setStyle(const Style &style)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->style = style;
        return;
    }
    setColorOrRemove(d->nativeAnnot.get(), &Annot::setColor, annotColorFromQColor(style.color()));
    if (auto *markup = dynamic_cast<AnnotMarkup *>(d->nativeAnnot.get())) {
        markup->setOpacity(style.opacity());
    }
    // A new border replaces the previous one whole. It is of the array type, the one from which
    // style() reads the corners back.
    auto border = std::make_unique<AnnotBorderArray>();
    border->setWidth(style.width());
    border->setHorizontalCorner(style.xCorners());
    border->setVerticalCorner(style.yCorners());
    d->nativeAnnot->setBorder(std::move(border));
}

Annotation::Popup Annotation::popup() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return d->popup;
    }
    Popup w;
    const Annot *annot = d->nativeAnnot.get();
    // Stays -1 while no window is found. Otherwise bit 1 means hidden or closed, 2 fixed size and
    // 4 fixed rotation: a closed popup with flagNoZoom gives 1 + 2 = 3.
    int flags = -1;
    if (const auto *markup = dynamic_cast<const AnnotMarkup *>(annot)) {
        w.setSummary(UnicodeParsedString(markup->getSubject()));
        if (const std::shared_ptr<AnnotPopup> &popup = markup->getPopup()) {
            const unsigned int pf = popup->getFlags();
            flags = 0;
            // 0x1 is PDF's Invisible bit. A popup that is merely closed is reported just like a
            // hidden one.
            if ((pf & (0x1 | Annot::flagHidden | Annot::flagNoView)) || !popup->getOpen()) {
                flags |= 1;
            }
            if (pf & Annot::flagNoZoom) {
                flags |= 2;
            }
            if (pf & Annot::flagNoRotate) {
                flags |= 4;
            }
            w.setGeometry(d->fromPdfRectangle(popup->getRect()));
        }
    }
    if (const auto *text = dynamic_cast<const AnnotText *>(annot)) {
        // A text annotation has an open state of its own, so it reports a window even without a
        // popup, placed at its own boundary. Where both exist, either one being closed sets bit 1.
        if (flags == -1) {
            w.setGeometry(boundary());
            flags = 0;
        }
        if (!text->getOpen()) {
            flags |= 1;
        }
    }
    w.setFlags(flags);
    return w;
}

void Annotation::setPopup(const Popup &popup)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        d->popup = popup;
        return;
    }
    qWarning("Annotation::setPopup implementation when the pdf annotation exists not yet complete");
}

Annotation::RevisionScope Annotation::revisionScope() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return static_cast<RevisionScope>(d->revisionScope);
    }
    const auto *markup = dynamic_cast<const AnnotMarkup *>(d->nativeAnnot.get());
    // Once in a document the scope is derived from the reply link alone; an annotation that
    // replies to nothing has none.
    if (markup && markup->isInReplyTo()) {
        return markup->getReplyTo() == AnnotMarkup::replyTypeGroup ? Group : Reply;
    }
    return NoReply;
}

Annotation::RevisionType Annotation::revisionType() const
{
    const AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        return static_cast<RevisionType>(d->revisionType);
    }
    const auto *text = dynamic_cast<const AnnotText *>(d->nativeAnnot.get());
    // PDF records a review state as a text annotation that replies to the one it concerns. A text
    // annotation that is no reply, or a reply without one of these states, therefore gives
    // NoState.
    if (text && text->isInReplyTo()) {
        switch (text->getState()) {
        case AnnotText::stateMarked:
            return Marked;
        case AnnotText::stateUnmarked:
            return Unmarked;
        case AnnotText::stateAccepted:
            return Accepted;
        case AnnotText::stateRejected:
            return Rejected;
        case AnnotText::stateCancelled:
            return Cancelled;
        case AnnotText::stateCompleted:
            return Completed;
        default:
            break;
        }
    }
    return NoState;
}

std::vector<std::unique_ptr<Annotation>> Annotation::revisions() const
{
    const AnnotationPrivate *d = d_ptr;
    std::vector<std::unique_ptr<Annotation>> result;
    if (!d->nativeAnnot) {
        for (const std::unique_ptr<Annotation> &r : d->revisions) {
            // The caller gets further objects for the stored revisions, and the list itself keeps
            // its own.
            result.push_back(AnnotationPrivate::get(r.get())->createAlias());
        }
        return result;
    }
    // Replies name their parent by object reference, so an annotation without one cannot have any.
    if (!d->nativeAnnot->getHasRef()) {
        return result;
    }
    // The object number selects the annotations on this page that reply to this one.
    return AnnotationPrivate::findAnnotations(d->corePage, d->documentData, {}, d->nativeAnnot->getRef().num);
}

std::unique_ptr<AnnotationAppearance> Annotation::annotationAppearance() const
{
    const AnnotationPrivate *d = d_ptr;
    const Object appearance = d->nativeAnnot ? d->nativeAnnot->getAppearance() : Object();
    // The new record passes to the appearance object, whose destructor deletes it.
    return std::make_unique<AnnotationAppearance>(new AnnotationAppearancePrivate(appearance));
}

void Annotation::setAnnotationAppearance(const AnnotationAppearance &annotationAppearance)
{
    AnnotationPrivate *d = d_ptr;
    if (!d->nativeAnnot) {
        // A copy is taken in both states, so the caller's appearance object keeps its own and can
        // be used again.
        d->appearance = annotationAppearance.d->appearance.copy();
        return;
    }
    d->nativeAnnot->setNewAppearance(annotationAppearance.d->appearance.copy());
}

} // namespace Corvane
