/*
 * Fills a page's annotation list from the entries of its /Annots array. The constructor resolves
 * each entry and passes it to createAnnot, which finds a maker function in a table keyed by the
 * /Subtype name. A maker returns a new annotation, one the form already holds, or null when the
 * entry must not be listed. Whatever comes back valid gets its page number and is kept as a shared
 * pointer, so the list may be only one of several owners.
 */
#include "annotations/Annots.h"

#include <algorithm>
#include <string_view>

#include "annotations/Annot.h"
#include "annotations/Annot3D.h"
#include "annotations/AnnotCaret.h"
#include "annotations/AnnotFileAttachment.h"
#include "annotations/AnnotFormServices.h"
#include "annotations/AnnotFreeText.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotLine.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotLink.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotMovie.h"
#include "annotations/AnnotRichMedia.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotSound.h"
#include "annotations/AnnotStamp.h"
#include "annotations/AnnotText.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/AnnotWidget.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"

namespace {

// Files that list one widget annotation over and over (hundreds of thousands of times) would otherwise make
// every reader of the page walk them all.
constexpr long maxAnnotShares = 100000;

using AnnotMaker = std::shared_ptr<Annot> (*)(PDFDoc *doc, Object &&dict, const Object &refObj);

// Gives each annotation class the same plain function signature, so that the table can hold them
// as function pointers. A class used here needs a constructor taking the document, the moved
// dictionary and the entry as stored.
template <typename T> std::shared_ptr<Annot> make(PDFDoc *doc, Object &&dict, const Object &refObj)
{
    return std::make_shared<T>(doc, std::move(dict), refObj);
}

// A popup with a parent is made by the markup annotation that names it, and is listed only through it.
std::shared_ptr<Annot> makePopup(PDFDoc *doc, Object &&dict, const Object &refObj)
{
    // Anything but null under /Parent counts, whatever its type. The null returned here makes the
    // constructor skip the entry.
    if (!dict.dictLookupFetched("Parent").isNullObject()) {
        return nullptr;
    }
    return make<AnnotPopup>(doc, std::move(dict), refObj);
}

// The page and the form share one widget annotation for a field's widget.
std::shared_ptr<Annot> makeWidget(PDFDoc *doc, Object &&dict, const Object &refObj)
{
    // The form is searched by reference, so a widget stored directly in the array cannot be
    // matched. Without form services, a form or a match, the page gets a widget of its own, which
    // has no field yet.
    AnnotFormServices *forms = getAnnotFormServices();
    if (forms && refObj.isRefObject()) {
        if (Form *form = forms->getForm(doc)) {
            if (std::shared_ptr<Annot> widget = forms->findWidgetAnnot(form, refObj.getRefValue())) {
                return widget;
            }
        }
    }
    return make<AnnotWidget>(doc, std::move(dict), refObj);
}

struct AnnotFactoryEntry
{
    std::string_view subtypeName;
    AnnotMaker make;
};

// By /Subtype name. The subtypes without a class of their own yet are plain annotations that draw their
// stored appearance.
constexpr AnnotFactoryEntry annotFactory[] = {
    {"Text", make<AnnotText>},
    {"Link", make<AnnotLink>},
    {"FreeText", make<AnnotFreeText>},
    {"Line", make<AnnotLine>},
    {"Square", make<AnnotGeometry>},
    {"Circle", make<AnnotGeometry>},
    {"Polygon", make<AnnotPolygon>},
    {"PolyLine", make<AnnotPolygon>},
    {"Highlight", make<AnnotTextMarkup>},
    {"Underline", make<AnnotTextMarkup>},
    {"Squiggly", make<AnnotTextMarkup>},
    {"StrikeOut", make<AnnotTextMarkup>},
    {"Stamp", make<AnnotStamp>},
    {"Caret", make<AnnotCaret>},
    {"Ink", make<AnnotInk>},
    {"Popup", makePopup},
    {"FileAttachment", make<AnnotFileAttachment>},
    {"Sound", make<AnnotSound>},
    {"Movie", make<AnnotMovie>},
    {"Widget", makeWidget},
    {"Screen", make<AnnotScreen>},
    {"PrinterMark", make<Annot>},
    {"TrapNet", make<Annot>},
    {"Watermark", make<Annot>},
    {"3D", make<Annot3D>},
    {"RichMedia", make<AnnotRichMedia>},
};

} // namespace

// Anything but an array leaves the list empty. A page number the document does not know becomes 0
// for the annotations, while the error message still shows the number given.
Annots::Annots(PDFDoc *docA, int page, Object *annotsObj) : doc(docA)
{
    if (!annotsObj->isArray()) {
        return;
    }
    const int pageNum = doc->getPage(page) ? page : 0;
    const Array *array = annotsObj->getArray();
    for (int i = 0; i < array->getLength(); ++i) {
        // get() follows a reference to the dictionary, while getNF() below hands over the entry
        // unresolved, which is how the annotation learns its own reference.
        Object dict = array->get(i);
        if (!dict.isDictObject()) {
            continue;
        }
        std::shared_ptr<Annot> annot = createAnnot(std::move(dict), array->getNF(i));
        if (!annot) {
            continue;
        }
        // Each repeated listing of one form widget puts another share of the same object into this
        // list, so its use count climbs by one per pass. Past the limit the loop ends, and the
        // annotations already appended stay.
        if (annot.use_count() > maxAnnotShares) {
            error(errSyntaxError, -1,
                  "Annotations likely malformed. Too many references. Stopping processing annots on page {0:d}", page);
            break;
        }
        if (annot->isOk()) {
            annot->setPage(pageNum, false);
            appendAnnot(std::move(annot));
        }
    }
}

Annots::~Annots() = default;

// The subtype is read before the dictionary is moved into the maker. A name the table lacks still
// gives a plain Annot, so unknown subtypes are listed too; only a missing or non-name /Subtype
// gives null here.
std::shared_ptr<Annot> Annots::createAnnot(Object &&dictObject, const Object &refObj)
{
    const Object subtype = dictObject.dictLookupFetched("Subtype");
    if (!subtype.isName()) {
        return nullptr;
    }
    const std::string_view name = subtype.getNameString();
    const auto *entry = std::find_if(std::begin(annotFactory), std::end(annotFactory),
                                     [&](const AnnotFactoryEntry &e) { return e.subtypeName == name; });
    const AnnotMaker maker = entry != std::end(annotFactory) ? entry->make : make<Annot>;
    return maker(doc, std::move(dictObject), refObj);
}

void Annots::appendAnnot(std::shared_ptr<Annot> annot)
{
    if (annot && annot->isOk()) {
        annots.push_back(std::move(annot));
    }
}

bool Annots::removeAnnot(const std::shared_ptr<Annot> &annot)
{
    // Compares object identity, not references or contents. Only the first occurrence goes, so a
    // widget listed twice is still listed once afterwards, and later annotations move down one
    // index.
    const auto it = std::find_if(annots.begin(), annots.end(),
                                 [&](const std::shared_ptr<Annot> &a) { return a.get() == annot.get(); });
    if (it == annots.end()) {
        return false;
    }
    annots.erase(it);
    return true;
}

std::shared_ptr<Annot> Annots::findAnnot(Ref ref) const
{
    for (const std::shared_ptr<Annot> &annot : annots) {
        if (annot->getRef() == ref) {
            return annot;
        }
    }
    return nullptr;
}
