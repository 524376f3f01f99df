/*
 * Implements the frontend classes for text, line, shape, highlight, stamp, ink and caret
 * annotations. Each object lives in two states: before it is tied to a page, getters and setters
 * work on fields kept in the private object; once nativeAnnot is set, they read and write the core
 * annotation, converting points and colours on the way. createNativeAnnot is the crossing point:
 * it builds the core annotation, binds it, then replays the kept fields through setters that now
 * take the native branch. Binding must therefore come before the replay.
 */
#include <QtDebug>

#include "annotations/AnnotCalloutLine.h"
#include "annotations/AnnotCaret.h"
#include "annotations/AnnotColor.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotLine.h"
#include "annotations/AnnotPath.h"
#include "annotations/AnnotQuadrilaterals.h"
#include "annotations/AnnotStamp.h"
#include "annotations/AnnotText.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/DefaultAppearance.h"
#include "base/Error.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/DocumentData.h"

namespace Corvane {

namespace {

// Gives the core annotation as the wanted class, or null when the object is untied or the core
// annotation is of another class. Callers rely on that null to fall back to a default value or to
// ignore a setting that the kind does not have.
template<class Core>
Core *nativeAs(const AnnotationPrivate *d)
{
    return d->nativeAnnot ? dynamic_cast<Core *>(d->nativeAnnot.get()) : nullptr;
}

// Relies on both enums using the same numbers. A value outside the range from square to slash
// becomes "none" instead of being cast to an enum value the core does not know.
AnnotLineEndingStyle coreEndingStyle(LineAnnotation::TermStyle style)
{
    const int s = style;
    return s >= annotLineEndingSquare && s <= annotLineEndingSlash ? static_cast<AnnotLineEndingStyle>(s)
                                                                   : annotLineEndingNone;
}

// Converts the path from PDF coordinates to frontend ones, in order. A null path gives an empty
// list, so an ink annotation keeps one entry per stroke even where a path is absent.
QList<QPointF> pathPoints(const AnnotationPrivate *d, const AnnotPath *path)
{
    QList<QPointF> points;
    if (!path) {
        return points;
    }
    for (const AnnotCoord &c : path->getCoords()) {
        points.append(d->fromPdfPoint(c.x, c.y));
    }
    return points;
}

} // namespace

//------------------------------------------------------------------------ TextAnnotation

TextAnnotation::TextAnnotation(TextType type) : Annotation(*new TextAnnotationPrivate(type)) {}
// Wraps a private object that already exists instead of making one. createAlias uses it, and so
// does the temporary q in createNativeAnnot, which lets private code run the public setters on
// itself.
TextAnnotation::TextAnnotation(TextAnnotationPrivate &dd) : Annotation(dd) {}
TextAnnotation::~TextAnnotation() = default;

Annotation::SubType TextAnnotation::subType() const
{
    return Text;
}

// The new frontend object shares this private object, so a change made through one is seen through
// the other.
std::unique_ptr<Annotation> TextAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new TextAnnotation(*this));
}

// Without a font this is the core's "undefined" size. QFont also reports -1 here when its size was
// set in pixels, which is the case the warnings about a negative size catch.
double TextAnnotationPrivate::fontPointSize() const
{
    return textFont ? textFont->pointSizeF() : AnnotFreeText::undefinedFontPtSize;
}

// The order matters: bind first, so that the setters on q write to the core annotation and not
// back into the same kept fields; then the base properties; and the default appearance last,
// because it looks at the contents of the core annotation to choose fonts.
std::shared_ptr<Annot> TextAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    std::shared_ptr<Annot> annot;
    if (textType == TextAnnotation::StickyNote) {
        annot = std::make_shared<AnnotText>(doc->doc.get(), rect);
    } else {
        if (fontPointSize() < 0) {
            qWarning("TextAnnotationPrivate::createNativeAnnot: font pointSize < 0");
        }
        annot = std::make_shared<AnnotFreeText>(doc->doc.get(), rect);
    }
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();

    // A second frontend object over this private object. For a sticky note, its callout, alignment
    // and intent setters find no AnnotFreeText and do nothing.
    TextAnnotation q(*this);
    if (textType == TextAnnotation::StickyNote) {
        static_cast<AnnotText *>(annot.get())->setIcon(textIcon.toStdString());
    }
    q.setInplaceAlign(inplaceAlign);
    q.setCalloutPoints(calloutPoints);
    q.setInplaceIntent(inplaceIntent);
    // From here on calloutPoints() reads the core annotation, so the kept list is no longer
    // needed. The font and colour stay, because applyDefaultAppearance builds from them each time.
    calloutPoints.clear();
    applyDefaultAppearance();
    return nativeAnnot;
}

// Rebuilds the whole appearance string from the kept font and colour, so both setters can call it
// after changing just one of them. It returns at once for an untied object or a sticky note, which
// is why the callers need no check of their own.
void TextAnnotationPrivate::applyDefaultAppearance()
{
    auto *freeText = nativeAs<AnnotFreeText>(this);
    if (!freeText) {
        return;
    }
    const double size = fontPointSize();
    if (size < 0) {
        qWarning("TextAnnotationPrivate::createNativeAnnot: font pointSize < 0");
    }
    // Placeholder name that stays in use when no font is set, when there is no form, or when the
    // font could not be added to the form's resources.
    std::string fontName = "Invalid_font";
    // The form is asked for only when a font is set, since its default resources are where the
    // font name is looked up.
    Form *form = textFont ? documentData->doc->getCatalog()->getCreateForm() : nullptr;
    if (form) {
        const std::string family = textFont->family().toStdString();
        const std::string styleName = textFont->styleName().toStdString();
        // An existing resource is reused first; a new font is added only when the lookup comes
        // back empty. Without this order, repeated calls with one font could add it again.
        fontName = form->findFontInDefaultResources(family, styleName);
        if (fontName.empty()) {
            fontName = form->addFontToDefaultResources(family, styleName).fontName;
        }
        if (!fontName.empty()) {
            // The text may need further fonts for characters the chosen one lacks.
            form->ensureFontsForAllCharacters(nativeAnnot->getContents(), fontName);
        } else {
            fontName = "Invalid_font";
        }
    }
    freeText->setDefaultAppearance(DefaultAppearance(fontName, size, annotColorFromQColor(textColor)));
}

// When tied, the class of core annotation decides: Text is a sticky note, and anything else counts
// as in-place text.
TextAnnotation::TextType TextAnnotation::textType() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->textType;
    }
    return d->nativeAnnot->getType() == Annot::typeText ? StickyNote : InPlace;
}

// Sticky notes and in-place text use different core classes, so the type is fixed once the core
// annotation exists. A later call only warns.
void TextAnnotation::setTextType(TextType type)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->textType = type;
        return;
    }
    qWarning("You can't change the type of a TextAnnotation that is already in a page");
}

// In-place text has no icon: once tied it gives a null string, and setTextIcon leaves it
// unchanged.
QString TextAnnotation::textIcon() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->textIcon;
    }
    const auto *text = nativeAs<AnnotText>(d);
    return text ? QString::fromStdString(text->getIcon()) : QString();
}

void TextAnnotation::setTextIcon(const QString &icon)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->textIcon = icon;
        return;
    }
    if (auto *text = nativeAs<AnnotText>(d)) {
        text->setIcon(icon.toStdString());
    }
}

// A font set through setTextFont wins, even when tied. Otherwise just the size comes back from the
// core's default appearance, put into a default QFont; family and style are not recovered.
QFont TextAnnotation::textFont() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (d->textFont) {
        return *d->textFont;
    }
    double size = AnnotFreeText::undefinedFontPtSize;
    if (const auto *freeText = nativeAs<AnnotFreeText>(d)) {
        const std::unique_ptr<DefaultAppearance> da = freeText->getDefaultAppearance();
        if (da && da->getFontPtSize() > 0) {
            size = da->getFontPtSize();
        }
    }
    QFont font;
    font.setPointSizeF(size);
    return font;
}

// The early return holds only for an untied object. A tied one is written again even with an equal
// font, because the font check then has to run against the present contents, which may have gained
// new characters.
void TextAnnotation::setTextFont(const QFont &font)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot && d->textFont && *d->textFont == font) {
        return;
    }
    d->textFont = font;
    d->applyDefaultAppearance();
}

QColor TextAnnotation::textColor() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->textColor;
    }
    if (const auto *freeText = nativeAs<AnnotFreeText>(d)) {
        const std::unique_ptr<DefaultAppearance> da = freeText->getDefaultAppearance();
        return da ? qColorFromAnnotColor(da->getFontColor()) : QColor();
    }
    return QColor();
}

// Keeps the colour in the private object in both states, since applyDefaultAppearance reads it
// from there and not from the core annotation.
void TextAnnotation::setTextColor(const QColor &color)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot && color == d->textColor) {
        return;
    }
    d->textColor = color;
    d->applyDefaultAppearance();
}

// The numbers are 0 for left, 1 for centred and 2 for right. Tied annotations without quadding,
// such as sticky notes, give 0.
int TextAnnotation::inplaceAlign() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->inplaceAlign;
    }
    if (const auto *freeText = nativeAs<AnnotFreeText>(d)) {
        switch (freeText->getQuadding()) {
        case VariableTextQuadding::centered:
            return 1;
        case VariableTextQuadding::rightJustified:
            return 2;
        default:
            return 0;
        }
    }
    return 0;
}

// Values other than 1 and 2 become left-justified when written to the core. A 3 kept in an untied
// object is thus still read back as 3, but turns into 0 once the object is tied.
void TextAnnotation::setInplaceAlign(int align)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->inplaceAlign = align;
        return;
    }
    if (auto *freeText = nativeAs<AnnotFreeText>(d)) {
        freeText->setQuadding(align == 2   ? VariableTextQuadding::rightJustified
                              : align == 1 ? VariableTextQuadding::centered
                                           : VariableTextQuadding::leftJustified);
    }
}

// A tied annotation gives no points without a callout line, two for a plain line and three for a
// line with a knee. The third point exists only in AnnotCalloutMultiLine, hence the cast.
QList<QPointF> TextAnnotation::calloutPoints() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->calloutPoints;
    }
    QList<QPointF> points;
    const auto *freeText = nativeAs<AnnotFreeText>(d);
    const AnnotCalloutLine *line = freeText ? freeText->getCalloutLine() : nullptr;
    if (!line) {
        return points;
    }
    points.append(d->fromPdfPoint(line->getX1(), line->getY1()));
    points.append(d->fromPdfPoint(line->getX2(), line->getY2()));
    if (const auto *multi = dynamic_cast<const AnnotCalloutMultiLine *>(line)) {
        points.append(d->fromPdfPoint(multi->getX3(), multi->getY3()));
    }
    return points;
}

// An index out of range gives a default QPointF, which is (0, 0) and cannot be told from a real
// point there. Check calloutPoints() when the difference matters.
QPointF TextAnnotation::calloutPoint(int id) const
{
    const QList<QPointF> points = calloutPoints();
    return id >= 0 && id < points.size() ? points[id] : QPointF();
}

// An untied object keeps any list; the count is checked only when it reaches the core. There, an
// empty list removes the callout, two or three points replace it, and another count logs an error
// and leaves the old callout in place.
void TextAnnotation::setCalloutPoints(const QList<QPointF> &points)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->calloutPoints = points;
        return;
    }
    auto *freeText = nativeAs<AnnotFreeText>(d);
    if (!freeText) {
        return;
    }
    const qsizetype count = points.size();
    if (count == 0) {
        freeText->setCalloutLine(nullptr);
        return;
    }
    // Also guards the arrays below, which hold three points at most.
    if (count != 2 && count != 3) {
        error(errSyntaxError, -1, "Expected zero, two or three points for callout");
        return;
    }
    double x[3], y[3];
    for (qsizetype i = 0; i < count; ++i) {
        d->toPdfPoint(points[i], &x[i], &y[i]);
    }
    if (count == 2) {
        freeText->setCalloutLine(std::make_unique<AnnotCalloutLine>(x[0], y[0], x[1], y[1]));
    } else {
        freeText->setCalloutLine(std::make_unique<AnnotCalloutMultiLine>(x[0], y[0], x[1], y[1], x[2], y[2]));
    }
}

// The cast relies on the frontend and core enums having the same numbers. A tied annotation that
// is not free text gives PlainFreeText.
TextAnnotation::InplaceIntent TextAnnotation::inplaceIntent() const
{
    const auto *d = static_cast<const TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->inplaceIntent;
    }
    const auto *freeText = nativeAs<AnnotFreeText>(d);
    return freeText ? static_cast<InplaceIntent>(freeText->getIntent()) : PlainFreeText;
}

// When tied, a value outside the core's range is dropped and the earlier intent remains.
void TextAnnotation::setInplaceIntent(InplaceIntent intent)
{
    auto *d = static_cast<TextAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->inplaceIntent = intent;
        return;
    }
    auto *freeText = nativeAs<AnnotFreeText>(d);
    const int value = intent;
    // A value outside the three intents names none of them.
    if (freeText && value >= AnnotFreeText::intentFreeText && value <= AnnotFreeText::intentFreeTextTypeWriter) {
        freeText->setIntent(static_cast<AnnotFreeText::AnnotFreeTextIntent>(value));
    }
}

//------------------------------------------------------------------------ LineAnnotation

LineAnnotation::LineAnnotation(LineType type) : Annotation(*new LineAnnotationPrivate(type)) {}
LineAnnotation::LineAnnotation(LineAnnotationPrivate &dd) : Annotation(dd) {}
LineAnnotation::~LineAnnotation() = default;

Annotation::SubType LineAnnotation::subType() const
{
    return Line;
}

std::unique_ptr<Annotation> LineAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new LineAnnotation(*this));
}

// Straight lines and polylines need different core classes, so lineType is used up here, and
// lineClosed picks the polygon subtype. That subtype must be right before setLineIntent runs,
// because it chooses the closed or open dimension intent from it.
std::shared_ptr<Annot> LineAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    std::shared_ptr<Annot> annot;
    if (lineType == LineAnnotation::StraightLine) {
        annot = std::make_shared<AnnotLine>(doc->doc.get(), rect);
    } else {
        annot = std::make_shared<AnnotPolygon>(doc->doc.get(), rect,
                                               lineClosed ? Annot::typePolygon : Annot::typePolyLine);
    }
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();

    LineAnnotation q(*this);
    // Each setter below now reaches the core annotation. The two style calls work as a pair: the
    // first writes the start and keeps the core's end, the second writes the end and reads back
    // the start just stored.
    q.setLinePoints(linePoints);
    q.setLineStartStyle(lineStartStyle);
    q.setLineEndStyle(lineEndStyle);
    q.setLineInnerColor(lineInnerColor);
    q.setLineLeadingForwardPoint(lineLeadingForwardPoint);
    q.setLineLeadingBackPoint(lineLeadingBackPoint);
    q.setLineShowCaption(lineShowCaption);
    q.setLineIntent(lineIntent);
    linePoints.clear();
    return nativeAnnot;
}

LineAnnotation::LineType LineAnnotation::lineType() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineType;
    }
    return d->nativeAnnot->getType() == Annot::typeLine ? StraightLine : Polyline;
}

// As with text, the two types are different core classes, so a tied object cannot switch. Opening
// or closing a polyline is possible, through setLineClosed.
void LineAnnotation::setLineType(LineType type)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineType = type;
        return;
    }
    qWarning("You can't change the type of a LineAnnotation that is already in a page");
}

// A straight line gives exactly two points when tied; a polygon or polyline gives its vertices in
// stored order. A core annotation of another class gives an empty list.
QList<QPointF> LineAnnotation::linePoints() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->linePoints;
    }
    if (const auto *line = nativeAs<AnnotLine>(d)) {
        return {d->fromPdfPoint(line->getX1(), line->getY1()), d->fromPdfPoint(line->getX2(), line->getY2())};
    }
    const auto *polygon = nativeAs<AnnotPolygon>(d);
    return polygon ? pathPoints(d, polygon->getVertices()) : QList<QPointF>();
}

// A tied straight line takes exactly two points; with one or three, say, it logs an error and
// keeps its old ends. Polygons and polylines take a list of whatever length. An untied object
// keeps the list unchecked until it is tied.
void LineAnnotation::setLinePoints(const QList<QPointF> &points)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->linePoints = points;
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        if (points.size() != 2) {
            error(errSyntaxError, -1, "Expected two points for a straight line");
            return;
        }
        double x1, y1, x2, y2;
        d->toPdfPoint(points.first(), &x1, &y1);
        d->toPdfPoint(points.last(), &x2, &y2);
        line->setVertices(x1, y1, x2, y2);
    } else if (auto *polygon = nativeAs<AnnotPolygon>(d)) {
        // The path is a temporary that is destroyed at the end of this statement.
        polygon->setVertices(*d->pointsToAnnotPath(points));
    }
}

// The direct cast is the reverse of coreEndingStyle and depends on the same shared numbering.
LineAnnotation::TermStyle LineAnnotation::lineStartStyle() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineStartStyle;
    }
    if (const auto *line = nativeAs<AnnotLine>(d)) {
        return static_cast<TermStyle>(line->getStartStyle());
    }
    const auto *polygon = nativeAs<AnnotPolygon>(d);
    return polygon ? static_cast<TermStyle>(polygon->getStartStyle()) : None;
}

LineAnnotation::TermStyle LineAnnotation::lineEndStyle() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineEndStyle;
    }
    if (const auto *line = nativeAs<AnnotLine>(d)) {
        return static_cast<TermStyle>(line->getEndStyle());
    }
    const auto *polygon = nativeAs<AnnotPolygon>(d);
    return polygon ? static_cast<TermStyle>(polygon->getEndStyle()) : None;
}

namespace {

// The core sets both ends in one call, so changing one means passing the other as it stands. A
// null pointer marks the end to keep, whose style is read through q. Needs a tied object, since q
// would otherwise return the kept field and there would be nothing to write to.
void setEndings(AnnotationPrivate *d, const LineAnnotation &q, const LineAnnotation::TermStyle *start,
                const LineAnnotation::TermStyle *end)
{
    const AnnotLineEndingStyle s = coreEndingStyle(start ? *start : q.lineStartStyle());
    const AnnotLineEndingStyle e = coreEndingStyle(end ? *end : q.lineEndStyle());
    if (auto *line = nativeAs<AnnotLine>(d)) {
        line->setStartEndStyle(s, e);
    } else if (auto *polygon = nativeAs<AnnotPolygon>(d)) {
        polygon->setStartEndStyle(s, e);
    }
}

} // namespace

void LineAnnotation::setLineStartStyle(TermStyle style)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineStartStyle = style;
        return;
    }
    setEndings(d, *this, &style, nullptr);
}

void LineAnnotation::setLineEndStyle(TermStyle style)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineEndStyle = style;
        return;
    }
    setEndings(d, *this, nullptr, &style);
}

bool LineAnnotation::isLineClosed() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineClosed;
    }
    return d->nativeAnnot->getType() == Annot::typePolygon;
}

// Has no effect on a tied straight line, which has no closed form. For the polygon class it swaps
// the core subtype between Polygon and PolyLine in place, keeping the vertices as they are.
void LineAnnotation::setLineClosed(bool closed)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineClosed = closed;
        return;
    }
    auto *polygon = nativeAs<AnnotPolygon>(d);
    if (!polygon) {
        return;
    }
    // A dimension intent names the closed or open form: it follows the change.
    if (closed) {
        polygon->setType(Annot::typePolygon);
        // Only the matching dimension intent is swapped, so a cloud intent survives the change.
        if (polygon->getIntent() == AnnotPolygon::polylineDimension) {
            polygon->setIntent(AnnotPolygon::polygonDimension);
        }
    } else {
        polygon->setType(Annot::typePolyLine);
        if (polygon->getIntent() == AnnotPolygon::polygonDimension) {
            polygon->setIntent(AnnotPolygon::polylineDimension);
        }
    }
}

QColor LineAnnotation::lineInnerColor() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineInnerColor;
    }
    if (const auto *line = nativeAs<AnnotLine>(d)) {
        return qColorFromAnnotColor(line->getInteriorColor());
    }
    const auto *polygon = nativeAs<AnnotPolygon>(d);
    return polygon ? qColorFromAnnotColor(polygon->getInteriorColor()) : QColor();
}

// The two core classes are written differently: lines go through the setColorOrRemove helper,
// which gets the setter as a member pointer, while polygons receive the converted colour directly.
void LineAnnotation::setLineInnerColor(const QColor &color)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineInnerColor = color;
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        setColorOrRemove(line, &AnnotLine::setInteriorColor, annotColorFromQColor(color));
    } else if (auto *polygon = nativeAs<AnnotPolygon>(d)) {
        polygon->setInteriorColor(annotColorFromQColor(color));
    }
}

// Leader lines belong to straight lines alone: a tied polygon or polyline gives 0 here, and the
// setter ignores it. The back point and the caption follow the same pattern.
double LineAnnotation::lineLeadingForwardPoint() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineLeadingForwardPoint;
    }
    const auto *line = nativeAs<AnnotLine>(d);
    return line ? line->getLeaderLineLength() : 0;
}

void LineAnnotation::setLineLeadingForwardPoint(double point)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineLeadingForwardPoint = point;
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        line->setLeaderLineLength(point);
    }
}

double LineAnnotation::lineLeadingBackPoint() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineLeadingBackPoint;
    }
    const auto *line = nativeAs<AnnotLine>(d);
    return line ? line->getLeaderLineExtension() : 0;
}

void LineAnnotation::setLineLeadingBackPoint(double point)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineLeadingBackPoint = point;
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        line->setLeaderLineExtension(point);
    }
}

bool LineAnnotation::lineShowCaption() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineShowCaption;
    }
    const auto *line = nativeAs<AnnotLine>(d);
    return line && line->getCaption();
}

void LineAnnotation::setLineShowCaption(bool show)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineShowCaption = show;
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        line->setCaption(show);
    }
}

// The frontend's numbers for line intents lie one above the core's, hence the + 1. A polygon gives
// PolygonCloud or Dimension and never NoIntent, even if no intent was ever set through this class.
LineAnnotation::LineIntent LineAnnotation::lineIntent() const
{
    const auto *d = static_cast<const LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->lineIntent;
    }
    if (const auto *line = nativeAs<AnnotLine>(d)) {
        return static_cast<LineIntent>(line->getIntent() + 1);
    }
    const auto *polygon = nativeAs<AnnotPolygon>(d);
    if (!polygon) {
        return NoIntent;
    }
    return polygon->getIntent() == AnnotPolygon::polygonCloud ? PolygonCloud : Dimension;
}

// NoIntent cannot clear an intent on a tied annotation; the call leaves the core value alone. On a
// straight line, PolygonCloud ends up as a dimension, so lineIntent() does not give back what was
// set.
void LineAnnotation::setLineIntent(LineIntent intent)
{
    auto *d = static_cast<LineAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->lineIntent = intent;
        return;
    }
    if (intent == NoIntent) {
        return;
    }
    if (auto *line = nativeAs<AnnotLine>(d)) {
        // The core line knows two intents: arrows, and dimensions for every higher value.
        line->setIntent(intent == Arrow ? AnnotLine::intentLineArrow : AnnotLine::intentLineDimension);
    } else if (auto *polygon = nativeAs<AnnotPolygon>(d)) {
        if (intent == PolygonCloud) {
            polygon->setIntent(AnnotPolygon::polygonCloud);
        } else {
            // The intent has to agree with the subtype, closed or open. setLineClosed keeps the
            // two in step when the subtype changes later.
            polygon->setIntent(polygon->getType() == Annot::typePolygon ? AnnotPolygon::polygonDimension
                                                                         : AnnotPolygon::polylineDimension);
        }
    }
}

//------------------------------------------------------------------------ GeomAnnotation

GeomAnnotation::GeomAnnotation() : Annotation(*new GeomAnnotationPrivate) {}
GeomAnnotation::GeomAnnotation(GeomAnnotationPrivate &dd) : Annotation(dd) {}
GeomAnnotation::~GeomAnnotation() = default;

Annotation::SubType GeomAnnotation::subType() const
{
    return Geom;
}

std::unique_ptr<Annotation> GeomAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new GeomAnnotation(*this));
}

// Anything but Square is created as a circle, the same rule that setGeomType applies.
std::shared_ptr<Annot> GeomAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    auto annot = std::make_shared<AnnotGeometry>(doc->doc.get(), rect,
                                                 geomType != GeomAnnotation::Square ? Annot::typeCircle
                                                                                    : Annot::typeSquare);
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();
    GeomAnnotation q(*this);
    q.setGeomInnerColor(geomInnerColor);
    return nativeAnnot;
}

GeomAnnotation::GeomType GeomAnnotation::geomType() const
{
    const auto *d = static_cast<const GeomAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->geomType;
    }
    return d->nativeAnnot->getType() == Annot::typeSquare ? Square : Circle;
}

// Works on a tied annotation too, unlike the text and line types, because one core class covers
// both shapes and only its subtype has to change.
void GeomAnnotation::setGeomType(GeomType type)
{
    auto *d = static_cast<GeomAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->geomType = type;
        return;
    }
    if (auto *geom = nativeAs<AnnotGeometry>(d)) {
        geom->setType(type != Square ? Annot::typeCircle : Annot::typeSquare);
    }
}

QColor GeomAnnotation::geomInnerColor() const
{
    const auto *d = static_cast<const GeomAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->geomInnerColor;
    }
    const auto *geom = nativeAs<AnnotGeometry>(d);
    return geom ? qColorFromAnnotColor(geom->getInteriorColor()) : QColor();
}

void GeomAnnotation::setGeomInnerColor(const QColor &color)
{
    auto *d = static_cast<GeomAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->geomInnerColor = color;
        return;
    }
    if (auto *geom = nativeAs<AnnotGeometry>(d)) {
        geom->setInteriorColor(annotColorFromQColor(color));
    }
}

//------------------------------------------------------------------------ HighlightAnnotation

HighlightAnnotation::HighlightAnnotation() : Annotation(*new HighlightAnnotationPrivate) {}
HighlightAnnotation::HighlightAnnotation(HighlightAnnotationPrivate &dd) : Annotation(dd) {}
HighlightAnnotation::~HighlightAnnotation() = default;

Annotation::SubType HighlightAnnotation::subType() const
{
    return Annotation::Highlight;
}

std::unique_ptr<Annotation> HighlightAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new HighlightAnnotation(*this));
}

namespace {

// An unknown value falls back to Highlight. It serves both creation and setHighlightType, so the
// two agree.
Annot::AnnotSubtype markupSubtype(int type)
{
    switch (type) {
    case HighlightAnnotation::Squiggly:
        return Annot::typeSquiggly;
    case HighlightAnnotation::Underline:
        return Annot::typeUnderline;
    case HighlightAnnotation::StrikeOut:
        return Annot::typeStrikeOut;
    default:
        return Annot::typeHighlight;
    }
}

} // namespace

// The markup subtype goes into the constructor, so only the quads are left to replay. They are
// converted to PDF coordinates by the setter, which needs bind to have run.
std::shared_ptr<Annot> HighlightAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    auto annot = std::make_shared<AnnotTextMarkup>(doc->doc.get(), rect, markupSubtype(highlightType));
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();
    HighlightAnnotation q(*this);
    q.setHighlightQuads(highlightQuads);
    highlightQuads.clear();
    return nativeAnnot;
}

// The fallback here is StrikeOut, not Highlight as in markupSubtype: with the other three subtypes
// named, it is the one that remains.
HighlightAnnotation::HighlightType HighlightAnnotation::highlightType() const
{
    const auto *d = static_cast<const HighlightAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->highlightType;
    }
    switch (d->nativeAnnot->getType()) {
    case Annot::typeHighlight:
        return Highlight;
    case Annot::typeSquiggly:
        return Squiggly;
    case Annot::typeUnderline:
        return Underline;
    default:
        return StrikeOut;
    }
}

void HighlightAnnotation::setHighlightType(HighlightType type)
{
    auto *d = static_cast<HighlightAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->highlightType = type;
        return;
    }
    if (auto *markup = nativeAs<AnnotTextMarkup>(d)) {
        markup->setType(markupSubtype(type));
    }
}

// Each quad is rebuilt from its corners alone. The core's fourth corner becomes points[2] and its
// third points[3]: a box with corners (0,0), (1,0), (0,1), (1,1) in core order comes out as (0,0),
// (1,0), (1,1), (0,1).
QList<HighlightAnnotation::Quad> HighlightAnnotation::highlightQuads() const
{
    const auto *d = static_cast<const HighlightAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->highlightQuads;
    }
    QList<Quad> quads;
    const auto *markup = nativeAs<AnnotTextMarkup>(d);
    const AnnotQuadrilaterals *core = markup ? markup->getQuadrilaterals() : nullptr;
    if (!core) {
        return quads;
    }
    // The core's corners run upper left, upper right, lower left, lower right; the frontend's go round the box.
    for (int i = 0; i < core->getQuadrilateralsLength(); ++i) {
        Quad q;
        q.points[0] = d->fromPdfPoint(core->getX1(i), core->getY1(i));
        q.points[1] = d->fromPdfPoint(core->getX2(i), core->getY2(i));
        q.points[2] = d->fromPdfPoint(core->getX4(i), core->getY4(i));
        q.points[3] = d->fromPdfPoint(core->getX3(i), core->getY3(i));
        // The core quad is read for its corners only, so the caps and softness get fixed values.
        // Whatever a caller stored in these fields before tying is not seen again afterwards.
        q.startCap = true;
        q.endCap = true;
        q.softness = 0.1;
        quads.append(q);
    }
    return quads;
}

// The reverse of highlightQuads(): corners 2 and 3 change places again, so a round trip keeps
// their order. An empty list replaces the core's quads with none. Caps and softness are not passed
// on.
void HighlightAnnotation::setHighlightQuads(const QList<Quad> &quads)
{
    auto *d = static_cast<HighlightAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->highlightQuads = quads;
        return;
    }
    auto *markup = nativeAs<AnnotTextMarkup>(d);
    if (!markup) {
        return;
    }
    const int count = static_cast<int>(quads.size());
    auto core = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Quad &q = quads[i];
        AnnotQuadrilaterals::AnnotQuadrilateral &c = core[static_cast<size_t>(i)];
        d->toPdfPoint(q.points[0], &c.x1, &c.y1);
        d->toPdfPoint(q.points[1], &c.x2, &c.y2);
        d->toPdfPoint(q.points[3], &c.x3, &c.y3);
        d->toPdfPoint(q.points[2], &c.x4, &c.y4);
    }
    // The array itself does not carry its length, so the count travels with it; ownership passes
    // to the core object.
    markup->setQuadrilaterals(AnnotQuadrilaterals(std::move(core), count));
}

//------------------------------------------------------------------------ StampAnnotation

StampAnnotation::StampAnnotation() : Annotation(*new StampAnnotationPrivate) {}
StampAnnotation::StampAnnotation(StampAnnotationPrivate &dd) : Annotation(dd) {}
StampAnnotation::~StampAnnotation() = default;

Annotation::SubType StampAnnotation::subType() const
{
    return Stamp;
}

std::unique_ptr<Annotation> StampAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new StampAnnotation(*this));
}

// The icon name is written straight to the core annotation. The image goes through the setter,
// which ignores a null image, so a stamp without a custom image gets only its icon.
std::shared_ptr<Annot> StampAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    auto annot = std::make_shared<AnnotStamp>(doc->doc.get(), rect);
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();
    annot->setIcon(stampIconName.toStdString());
    StampAnnotation q(*this);
    q.setStampCustomImage(stampCustomImage);
    stampIconName.clear();
    return nativeAnnot;
}

// Brings the image to one of four layouts: 1-bit grey, 8-bit grey, 24-bit RGB, or 32-bit ARGB. It
// then copies out the samples without row padding, with alpha going to a separate mask. The object
// must be bound first, since the new image objects are made in documentData's document.
std::unique_ptr<AnnotStampImageHelper>
StampAnnotationPrivate::convertQImageToAnnotStampImageHelper(const QImage &qimg) const
{
    QImage img = qimg;
    ColorSpace colorSpace = ColorSpace::DeviceRGB;
    int bitsPerComponent = 8;
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // One bit per pixel can stand for black and white only if both table colours are grey; a
        // red and blue bitmap, for example, has to become RGB.
        if (img.allGray()) {
            // Image samples in a PDF start at the high bit of each byte, so the order with the low
            // bit first has to be turned round.
            if (img.format() == QImage::Format_MonoLSB) {
                img = img.convertToFormat(QImage::Format_Mono);
            }
            colorSpace = ColorSpace::DeviceGray;
            bitsPerComponent = 1;
        } else {
            img = img.convertToFormat(QImage::Format_RGB888);
        }
        break;
    case QImage::Format_RGB16:
    case QImage::Format_RGB666:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
        img = img.convertToFormat(QImage::Format_RGB888);
        break;
    case QImage::Format_RGB888:
    case QImage::Format_ARGB32:
        break;
    case QImage::Format_Grayscale8:
        colorSpace = ColorSpace::DeviceGray;
        break;
    // Reduced to 8 bits, as the copying code below has no branch for a depth of 16.
    case QImage::Format_Grayscale16:
        img = img.convertToFormat(QImage::Format_Grayscale8);
        colorSpace = ColorSpace::DeviceGray;
        break;
    default:
        // Byte-ordered RGBA formats too: their words are not 0xAARRGGBB, and premultiplied colours must be
        // divided out.
        img = img.convertToFormat(QImage::Format_ARGB32);
        break;
    }

    const int width = img.width();
    const int height = img.height();
    std::vector<char> data;
    std::vector<char> sMaskData;
    // Switches on the depth after conversion, not on the format the image came with.
    switch (img.depth()) {
    case 1: {
        if (width == 0) {
            break;
        }
        // Rows begin on a byte boundary, so the width is rounded up: 10 pixels take (10 + 7) / 8 =
        // 2 bytes, with the last 6 bits unused.
        const size_t rowBytes = static_cast<size_t>(std::max(1, (width + 7) / 8));
        // DeviceGray paints a 1 bit white; the bits index the colour table, so they flip when entry 0 is the
        // lighter colour.
        const QList<QRgb> table = img.colorTable();
        // With a table of white then black, the greys are 255 and 0, so a 0 bit means white and
        // the bits are flipped. A table of black then white is used as it is, and so is one with
        // fewer than two entries.
        const bool invert = table.size() >= 2 && qGray(table[0]) > qGray(table[1]);
        data.reserve(rowBytes * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const uchar *row = img.constScanLine(y);
            for (size_t i = 0; i < rowBytes; ++i) {
                data.push_back(static_cast<char>(invert ? static_cast<uchar>(~row[i]) : row[i]));
            }
        }
        break;
    }
    case 8:
    case 24: {
        // Scan lines are padded to whole words: only the pixels of each row are samples.
        const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(img.depth() / 8);
        data.reserve(rowBytes * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const char *>(img.constScanLine(y));
            data.insert(data.end(), row, row + rowBytes);
        }
        break;
    }
    // A PDF image holds no alpha among its colour samples, so one pixel is split into three bytes
    // of colour and one byte of mask. The mask is made even for a fully opaque image.
    case 32: {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        data.reserve(pixels * 3);
        sMaskData.reserve(pixels);
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                // QRgb is read as a whole word and taken apart by qRed and its siblings, so the
                // result does not depend on the machine's byte order.
                const QRgb p = row[x];
                data.push_back(static_cast<char>(qRed(p)));
                data.push_back(static_cast<char>(qGreen(p)));
                data.push_back(static_cast<char>(qBlue(p)));
                sMaskData.push_back(static_cast<char>(qAlpha(p)));
            }
        }
        break;
    }
    default:
        break;
    }

    PDFDoc *pdfDoc = documentData->doc.get();
    // Only the 32-bit branch fills the mask, so grey and RGB images, and ones without pixels, go
    // out without one.
    if (sMaskData.empty()) {
        return std::make_unique<AnnotStampImageHelper>(pdfDoc, width, height, colorSpace, bitsPerComponent,
                                                       std::move(data));
    }
    // The mask has to be built first, because the colour image is given a reference to it.
    AnnotStampImageHelper sMask(pdfDoc, width, height, ColorSpace::DeviceGray, 8, std::move(sMaskData));
    return std::make_unique<AnnotStampImageHelper>(pdfDoc, width, height, colorSpace, bitsPerComponent,
                                                   std::move(data), sMask.getRef());
}

QString StampAnnotation::stampIconName() const
{
    const auto *d = static_cast<const StampAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->stampIconName;
    }
    const auto *stamp = nativeAs<AnnotStamp>(d);
    return stamp ? QString::fromStdString(stamp->getIcon()) : QString();
}

// When untied, the name is kept for createNativeAnnot to write. When tied, it goes straight to the
// core stamp, and stampIconName() reads it back from there.
void StampAnnotation::setStampIconName(const QString &name)
{
    auto *d = static_cast<StampAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->stampIconName = name;
        return;
    }
    if (auto *stamp = nativeAs<AnnotStamp>(d)) {
        stamp->setIcon(name.toStdString());
    }
}

// A null image is ignored, so this cannot be used to take an image away again.
void StampAnnotation::setStampCustomImage(const QImage &image)
{
    if (image.isNull()) {
        return;
    }
    auto *d = static_cast<StampAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        // A deep copy, because a QImage can be built over a buffer it does not own, and that
        // buffer might be gone by the time the annotation is tied.
        d->stampCustomImage = image.copy();
        return;
    }
    if (auto *stamp = nativeAs<AnnotStamp>(d)) {
        stamp->setCustomImage(d->convertQImageToAnnotStampImageHelper(image));
    }
}

//------------------------------------------------------------------------ InkAnnotation

InkAnnotation::InkAnnotation() : Annotation(*new InkAnnotationPrivate) {}
InkAnnotation::InkAnnotation(InkAnnotationPrivate &dd) : Annotation(dd) {}
InkAnnotation::~InkAnnotation() = default;

Annotation::SubType InkAnnotation::subType() const
{
    return Ink;
}

std::unique_ptr<Annotation> InkAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new InkAnnotation(*this));
}

// The strokes are replayed after bind, as their points need converting for the page. The kept list
// is then dropped, and inkPaths() reads from the core.
std::shared_ptr<Annot> InkAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    auto annot = std::make_shared<AnnotInk>(doc->doc.get(), rect);
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();
    InkAnnotation q(*this);
    q.setInkPaths(inkPaths);
    inkPaths.clear();
    return nativeAnnot;
}

// One inner list per stroke, in the core's order. Points are converted back on each call, so keep
// the result instead of asking again in a loop.
QList<QList<QPointF>> InkAnnotation::inkPaths() const
{
    const auto *d = static_cast<const InkAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->inkPaths;
    }
    QList<QList<QPointF>> paths;
    if (const auto *ink = nativeAs<AnnotInk>(d)) {
        for (const std::unique_ptr<AnnotPath> &path : ink->getInkList()) {
            paths.append(pathPoints(d, path.get()));
        }
    }
    return paths;
}

// Replaces the whole set of strokes; to add one, read inkPaths(), append to it and set it again.
// An empty list leaves the annotation with no strokes.
void InkAnnotation::setInkPaths(const QList<QList<QPointF>> &paths)
{
    auto *d = static_cast<InkAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->inkPaths = paths;
        return;
    }
    auto *ink = nativeAs<AnnotInk>(d);
    if (!ink) {
        return;
    }
    std::vector<std::unique_ptr<AnnotPath>> corePaths;
    corePaths.reserve(static_cast<size_t>(paths.size()));
    for (const QList<QPointF> &path : paths) {
        corePaths.push_back(d->pointsToAnnotPath(path));
    }
    // Passed without a move, so the paths still belong to the local vector and are freed when this
    // method ends.
    ink->setInkList(corePaths);
}

//------------------------------------------------------------------------ CaretAnnotation

CaretAnnotation::CaretAnnotation() : Annotation(*new CaretAnnotationPrivate) {}
CaretAnnotation::CaretAnnotation(CaretAnnotationPrivate &dd) : Annotation(dd) {}
CaretAnnotation::~CaretAnnotation() = default;

Annotation::SubType CaretAnnotation::subType() const
{
    return Caret;
}

std::unique_ptr<Annotation> CaretAnnotationPrivate::createAlias()
{
    return std::unique_ptr<Annotation>(new CaretAnnotation(*this));
}

// The symbol is set on the core annotation directly, so no temporary frontend object is needed
// here.
std::shared_ptr<Annot> CaretAnnotationPrivate::createNativeAnnot(::Page *destPage, DocumentData *doc)
{
    const PDFRectangle rect = newAnnotRect(destPage);
    auto annot = std::make_shared<AnnotCaret>(doc->doc.get(), rect);
    bind(annot, destPage, doc);
    pushBasePropertiesToNative();
    annot->setSymbol(caretSymbol == CaretAnnotation::Paragraph ? AnnotCaret::symbolP : AnnotCaret::symbolNone);
    return nativeAnnot;
}

// A core symbol other than P, or a core annotation of another class, reads as NoSymbol. The setter
// mirrors this by writing symbolNone for each value but Paragraph.
CaretAnnotation::CaretSymbol CaretAnnotation::caretSymbol() const
{
    const auto *d = static_cast<const CaretAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        return d->caretSymbol;
    }
    const auto *caret = nativeAs<AnnotCaret>(d);
    return caret && caret->getSymbol() == AnnotCaret::symbolP ? Paragraph : NoSymbol;
}

void CaretAnnotation::setCaretSymbol(CaretSymbol symbol)
{
    auto *d = static_cast<CaretAnnotationPrivate *>(d_ptr);
    if (!d->nativeAnnot) {
        d->caretSymbol = symbol;
        return;
    }
    if (auto *caret = nativeAs<AnnotCaret>(d)) {
        caret->setSymbol(symbol == Paragraph ? AnnotCaret::symbolP : AnnotCaret::symbolNone);
    }
}

} // namespace Corvane
