/*
 * Turns a page's core annotations into frontend objects, and ties a frontend annotation to a page
 * or removes it again. Listing takes each core annotation through a reply check, a subtype check
 * and the table factoryRows, whose row gives the filter value and the function that builds the
 * object; bind then links the new object to its core annotation. Attaching runs the other way: the
 * object's private part builds a core annotation, which is added to the page. A null nativeAnnot
 * marks an object that is not yet tied, and both attaching and detaching test it first.
 */
#include <array>

#include "annotations/Annot.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/Annots.h"
#include "base/Error.h"
#include "document/Page.h"
#include "frontend-qt6/AnnotationPrivate.h"

namespace Corvane {

namespace {

// A new frontend object for one core annotation, its kept values copied; null skips the annotation.
using MakeAnnotation = std::unique_ptr<Annotation> (*)(const Annot &annot, DocumentData *doc);

// The core subtype is the array index into factoryRows, so the rows must stay in the order of the
// core's numbering.
struct FactoryRow
{
    // The frontend subtype a filter must hold; 0 for the core kinds that get no frontend object.
    int filter;
    // Null in the rows whose filter is 0; findAnnotations tests both before it calls through the
    // pointer.
    MakeAnnotation make;
    // Made whatever the filter holds.
    bool always = false;
};

// The type is a template argument because MakeAnnotation is a plain function pointer with no room
// for it. The core annotation and the document go unused here, as bind supplies them afterwards.
template<TextAnnotation::TextType type>
std::unique_ptr<Annotation> makeText(const Annot &, DocumentData *)
{
    return std::make_unique<TextAnnotation>(type);
}

template<LineAnnotation::LineType type>
std::unique_ptr<Annotation> makeLine(const Annot &, DocumentData *)
{
    return std::make_unique<LineAnnotation>(type);
}

// Serves kinds that need no type up front. Square and Circle both become a GeomAnnotation, for
// instance, because geomType() reads the shape from the core annotation once it is bound.
template<class Kind>
std::unique_ptr<Annotation> makePlain(const Annot &, DocumentData *)
{
    return std::make_unique<Kind>();
}

// By core subtype.
constexpr std::array<FactoryRow, Annot::typeRichMedia + 1> factoryRows = {{
    {0, nullptr},                                                             // unknown
    {Annotation::Text, makeText<TextAnnotation::StickyNote>},                 // Text
    {Annotation::Link, makeLinkAnnotation},                                   // Link
    {Annotation::Text, makeText<TextAnnotation::InPlace>},                    // FreeText
    {Annotation::Line, makeLine<LineAnnotation::StraightLine>},               // Line
    {Annotation::Geom, makePlain<GeomAnnotation>},                            // Square
    {Annotation::Geom, makePlain<GeomAnnotation>},                            // Circle
    {Annotation::Line, makeLine<LineAnnotation::Polyline>},                   // Polygon
    {Annotation::Line, makeLine<LineAnnotation::Polyline>},                   // PolyLine
    {Annotation::Highlight, makePlain<HighlightAnnotation>},                  // Highlight
    {Annotation::Highlight, makePlain<HighlightAnnotation>},                  // Underline
    {Annotation::Highlight, makePlain<HighlightAnnotation>},                  // Squiggly
    {Annotation::Highlight, makePlain<HighlightAnnotation>},                  // StrikeOut
    {Annotation::Stamp, makePlain<StampAnnotation>},                          // Stamp
    {Annotation::Caret, makePlain<CaretAnnotation>},                          // Caret
    {Annotation::Ink, makePlain<InkAnnotation>},                              // Ink
    {0, nullptr},                                                             // Popup: shown with its parent
    {Annotation::FileAttachment, makeFileAttachmentAnnotation},               // FileAttachment
    {Annotation::Sound, makeSoundAnnotation},                                 // Sound
    {Annotation::Movie, makeMovieAnnotation},                                 // Movie
    {Annotation::Widget, makeWidgetAnnotation},                               // Widget
    {Annotation::Screen, makeScreenAnnotation},                               // Screen
    {0, nullptr},                                                             // PrinterMark
    {0, nullptr},                                                             // TrapNet
    {0, nullptr},                                                             // Watermark
    {0, nullptr},                                                             // 3D
    {Annotation::RichMedia, makeRichMediaAnnotation, true},                   // RichMedia
}};

// Names the kinds that are logged before they are skipped. Null sends the subtype on to the table,
// where the unknown and Popup rows have filter 0 and are dropped without a message.
const char *unsupportedName(int subtype)
{
    switch (subtype) {
    case Annot::typePrinterMark:
        return "PrinterMark";
    case Annot::typeTrapNet:
        return "TrapNet";
    case Annot::typeWatermark:
        return "Watermark";
    case Annot::type3D:
        return "3D";
    default:
        return nullptr;
    }
}

} // namespace

// A parentId of -1 lists the annotations that answer no other; another value is the object number
// of a parent and lists its replies. Annotations that are not markup cannot be replies, so they
// appear only for -1. The result follows the order of the core list, and is empty when the page
// has none.
std::vector<std::unique_ptr<Annotation>> AnnotationPrivate::findAnnotations(::Page *page, DocumentData *doc,
                                                                            const QSet<Annotation::SubType> &subtypes,
                                                                            int parentId)
{
    std::vector<std::unique_ptr<Annotation>> result;
    Annots *annots = page->getAnnots();
    if (!annots) {
        return result;
    }

    // Sized so that a SubType value is its own index. An empty filter set marks each kind as
    // wanted.
    std::array<bool, Annotation::RichMedia + 1> wanted{};
    for (int k = Annotation::Text; k <= Annotation::RichMedia; ++k) {
        wanted[static_cast<size_t>(k)] = subtypes.isEmpty() || subtypes.contains(static_cast<Annotation::SubType>(k));
    }

    for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
        if (!annot) {
            error(errInternal, -1, "Annot is null");
            continue;
        }

        // Replies are listed under the annotation they answer, not beside it.
        if (const auto *markup = dynamic_cast<const AnnotMarkup *>(annot.get())) {
            const int irt = markup->isInReplyTo() ? markup->getInReplyToRef().num : -1;
            if (irt != parentId) {
                continue;
            }
        } else if (parentId != -1) {
            continue;
        }

        const int subtype = annot->getType();
        if (const char *name = unsupportedName(subtype)) {
            error(errUnimplemented, -1, "Annotation {0:s} not supported", name);
            continue;
        }
        // Must come before the table lookup, which would otherwise read outside the array.
        if (subtype < 0 || subtype > Annot::typeRichMedia) {
            error(errUnimplemented, -1, "Annotation {0:d} not supported", subtype);
            continue;
        }
        const FactoryRow &row = factoryRows[static_cast<size_t>(subtype)];
        if (row.filter == 0 || (!row.always && !wanted[static_cast<size_t>(row.filter)]) || !row.make) {
            continue;
        }
        std::unique_ptr<Annotation> made = row.make(*annot, doc);
        if (!made) {
            continue;
        }
        get(made.get())->bind(annot, page, doc);
        result.push_back(std::move(made));
    }
    return result;
}

// Works only on an untied annotation; a second call logs an error and changes nothing.
// createNativeAnnot binds the object and moves its kept values into the core annotation before the
// page receives it.
void AnnotationPrivate::attachToPage(::Page *page, DocumentData *doc, Annotation *annotation)
{
    AnnotationPrivate *d = get(annotation);
    if (d->nativeAnnot) {
        error(errIO, -1, "Annotation is already tied");
        return;
    }
    const std::shared_ptr<Annot> native = d->createNativeAnnot(page, doc);
    if (!native) {
        error(errUnimplemented, -1, "Annotation of this kind cannot be added to a page");
        return;
    }
    // A copy is handed over, so the kept appearance object is not given away.
    if (d->appearance.isStream()) {
        native->setNewAppearance(d->appearance.copy());
    }
    if (!page->addAnnot(native)) {
        error(errIO, -1, "Annotation could not be added to the page");
        return;
    }
    d->restoreModificationDate();
}

// On success the frontend object is deleted, so the caller's pointer is dead afterwards. After
// either error the object is untouched and still the caller's.
void AnnotationPrivate::detachFromPage(::Page *page, Annotation *annotation)
{
    AnnotationPrivate *d = get(annotation);
    if (!d->nativeAnnot) {
        error(errIO, -1, "Annotation is not tied");
        return;
    }
    if (d->corePage != page) {
        error(errIO, -1, "Annotation doesn't belong to the specified page");
        return;
    }
    page->removeAnnot(d->nativeAnnot);
    delete annotation;
}

} // namespace Corvane
