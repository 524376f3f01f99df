#ifndef CORVANE_FRONTEND_QT6_ANNOTATIONPRIVATE_H
#define CORVANE_FRONTEND_QT6_ANNOTATIONPRIVATE_H

#include <memory>
#include <optional>
#include <vector>

#include <QSharedData>

#include "annotations/AnnotColor.h"
#include "document/PageAttrs.h"
#include "frontend-qt6/Annotation.h"
#include "objects/Object.h"

class Annot;
class AnnotPath;
class AnnotStampImageHelper;
class Page;

namespace Corvane {

class DocumentData;
class Link;

class AnnotationAppearancePrivate
{
public:
    explicit AnnotationAppearancePrivate(const Object &appearance) : appearance(appearance.copy()) {}
    Object appearance;
};

// The values behind one or more annotation handles. Detached, the fields hold the values; attached (nativeAnnot
// set) the values live in the core annotation and the fields are no longer read.
class AnnotationPrivate : public QSharedData
{
public:
    AnnotationPrivate();
    virtual ~AnnotationPrivate();
    AnnotationPrivate(const AnnotationPrivate &) = delete;
    AnnotationPrivate &operator=(const AnnotationPrivate &) = delete;

    // A new handle of the public class that shares this object.
    virtual std::unique_ptr<Annotation> createAlias() = 0;
    // Creates the core annotation on the page, binds this object to it and pushes the stored values into it;
    // empty for the kinds that cannot be created.
    virtual std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) = 0;

    static AnnotationPrivate *get(const Annotation *annotation) { return annotation->d_ptr; }

    // From the core annotation's user space to normalised page space.
    void nativeToNormalizedMatrix(double mtx[6]) const;
    QRectF fromPdfRectangle(const PDFRectangle &r) const;
    QPointF fromPdfPoint(double x, double y) const;
    // Through the inverse of nativeToNormalizedMatrix.
    void toPdfPoint(const QPointF &p, double *x, double *y) const;
    std::unique_ptr<AnnotPath> pointsToAnnotPath(const QList<QPointF> &list) const;
    // -1/-1 while detached or when the core annotation has no object.
    Ref nativeReference() const;
    // Screens and widgets only; null otherwise.
    std::unique_ptr<Link> nativeAdditionalAction(Annotation::AdditionalActionType type) const;

    // Right after binding: the base values go into the core annotation and the stored strings are let go.
    void pushBasePropertiesToNative();
    // Once the annotation is on its page: every write stamps the modification date, so the stored one goes last.
    void restoreModificationDate();
    // Binds a freshly created core annotation of the page.
    void bind(const std::shared_ptr<Annot> &annot, ::Page *page, DocumentData *doc);
    // The core rectangle of a new annotation: the stored boundary on the page.
    PDFRectangle newAnnotRect(::Page *destPage) const;

    // The annotations of the page wrapped in new attached handles: all subtypes for an empty filter, only the
    // replies to the annotation with object number parentId, or only those that reply to none for -1.
    static std::vector<std::unique_ptr<Annotation>> findAnnotations(::Page *page, DocumentData *doc,
                                                                    const QSet<Annotation::SubType> &subtypes,
                                                                    int parentId = -1);
    static void attachToPage(::Page *page, DocumentData *doc, Annotation *annotation);
    // Deletes the handle when the annotation was taken off the page.
    static void detachFromPage(::Page *page, Annotation *annotation);

    QString author;
    QString contents;
    QString uniqueName;
    QDateTime modificationDate;
    QDateTime creationDate;
    int flags = 0;
    QRectF boundary;
    Annotation::Style style;
    Annotation::Popup popup;
    int revisionScope = Annotation::NoReply;
    int revisionType = Annotation::NoState;
    std::vector<std::unique_ptr<Annotation>> revisions;
    std::shared_ptr<Annot> nativeAnnot;
    ::Page *corePage = nullptr;
    DocumentData *documentData = nullptr;
    Object appearance;
};

class TextAnnotationPrivate : public AnnotationPrivate
{
public:
    explicit TextAnnotationPrivate(TextAnnotation::TextType type) : textType(type) {}
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;
    // The free text's /DA from the stored font and colour, the font found in or added to the form's resources.
    void applyDefaultAppearance();
    double fontPointSize() const;

    TextAnnotation::TextType textType;
    QString textIcon = QStringLiteral("Note");
    std::optional<QFont> textFont;
    QColor textColor = Qt::black;
    int inplaceAlign = 0;
    QList<QPointF> calloutPoints;
    TextAnnotation::InplaceIntent inplaceIntent = TextAnnotation::PlainFreeText;
};

class LineAnnotationPrivate : public AnnotationPrivate
{
public:
    explicit LineAnnotationPrivate(LineAnnotation::LineType type) : lineType(type) {}
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    QList<QPointF> linePoints;
    LineAnnotation::TermStyle lineStartStyle = LineAnnotation::None;
    LineAnnotation::TermStyle lineEndStyle = LineAnnotation::None;
    bool lineClosed = false;
    bool lineShowCaption = false;
    LineAnnotation::LineType lineType;
    QColor lineInnerColor;
    double lineLeadingForwardPoint = 0;
    double lineLeadingBackPoint = 0;
    LineAnnotation::LineIntent lineIntent = LineAnnotation::NoIntent;
};

class GeomAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    GeomAnnotation::GeomType geomType = GeomAnnotation::Square;
    QColor geomInnerColor;
};

class HighlightAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    HighlightAnnotation::HighlightType highlightType = HighlightAnnotation::Highlight;
    QList<HighlightAnnotation::Quad> highlightQuads;
};

class StampAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;
    // The image as a new image object of the document, with a soft mask for images that carry alpha.
    std::unique_ptr<AnnotStampImageHelper> convertQImageToAnnotStampImageHelper(const QImage &qimg) const;

    QString stampIconName = QStringLiteral("Draft");
    QImage stampCustomImage;
};

class InkAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    QList<QList<QPointF>> inkPaths;
};

class CaretAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override;
    std::shared_ptr<Annot> createNativeAnnot(::Page *destPage, DocumentData *doc) override;

    CaretAnnotation::CaretSymbol caretSymbol = CaretAnnotation::NoSymbol;
};

// The factory's objects of the kinds that are only read from documents, their values copied from the core
// annotation; null skips it (a screen without a rendition action).
std::unique_ptr<Annotation> makeLinkAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeFileAttachmentAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeSoundAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeMovieAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeScreenAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeWidgetAnnotation(const Annot &annot, DocumentData *doc);
std::unique_ptr<Annotation> makeRichMediaAnnotation(const Annot &annot, DocumentData *doc);

// From the page's user space to normalised page space for a page shown with that rotation.
void pageNormalizationMatrix(::Page *page, int rotation, double mtx[6]);
// The core rectangle of a normalised one; a no-rotate box on a rotated page keeps its unrotated size.
PDFRectangle normalizedRectToPdfRect(::Page *page, const QRectF &rect, Annotation::Flags flags);
// None for a transparent or invalid colour.
std::unique_ptr<AnnotColor> annotColorFromQColor(const QColor &color);
QColor qColorFromAnnotColor(const AnnotColor *color);
// Sets a colour through a core setter that leaves the dictionary's entry behind for none: an empty colour removes
// the entry first, so that the file does not keep the colour the annotation no longer has.
template<class Core>
void setColorOrRemove(Core *annot, void (Core::*setter)(std::unique_ptr<AnnotColor> &&),
                      std::unique_ptr<AnnotColor> &&color)
{
    if (!color) {
        (annot->*setter)(std::make_unique<AnnotColor>());
    }
    (annot->*setter)(std::move(color));
}
// The core /F of the frontend's flags (never 0: an empty set prints) and back.
unsigned int toCoreAnnotFlags(Annotation::Flags flags);
Annotation::Flags fromCoreAnnotFlags(unsigned int flags);

} // namespace Corvane

#endif
