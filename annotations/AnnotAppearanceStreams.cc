/*
 * Looks up the streams of an annotation's /AP dictionary and deletes them from the document when
 * nothing else uses them. Lookups leave references unresolved, because a stream is identified by
 * its reference both for callers and when testing for sharing. Deletion runs from removeAllStreams
 * through removeStateStreams to removeStream, which searches every page before it removes the
 * object. On each page it checks first the loaded annotations, then the raw entries that the
 * loaded list does not cover.
 */
#include "annotations/AnnotAppearanceStreams.h"

#include <algorithm>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/Annots.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// getStream indexes this with AnnotAppearanceType, so the order must match that enum.
constexpr const char *appearanceKeys[] = {"N", "R", "D"};

} // namespace

AnnotAppearanceStreams::AnnotAppearanceStreams(PDFDoc *docA, const Object *dict) : doc(docA), appearDict(dict->copy())
{
}

AnnotAppearanceStreams::~AnnotAppearanceStreams() = default;

Object AnnotAppearanceStreams::getStream(AnnotAppearanceType type, const char *state) const
{
    // The range check also guards the index into appearanceKeys.
    if (!appearDict.isDictObject() || type < appearNormal || type > appearDown) {
        return Object();
    }
    const Dict *dict = appearDict.getDictPtr();
    const Object *entry = &dict->lookupNF(appearanceKeys[type]);
    // With only /N present, a request for the rollover or down appearance gets the normal one.
    if (type != appearNormal && entry->isNullObject()) {
        entry = &dict->lookupNF("N");
    }
    if (entry->isDictObject()) {
        return state ? entry->getDictPtr()->lookupNF(state).copy() : Object(objNull);
    }
    // A reference may lead to a stream or to a dictionary of states, and only fetching it tells
    // which. For a stream the reference itself is returned, not the fetched object.
    if (entry->isRefObject()) {
        const Object fetched = entry->fetch(doc->getXRef());
        if (fetched.isDictObject()) {
            return state ? fetched.getDictPtr()->lookupNF(state).copy() : Object(objNull);
        }
        return entry->copy();
    }
    return Object();
}

std::optional<std::string> AnnotAppearanceStreams::getStateKey(int i) const
{
    if (!appearDict.isDictObject()) {
        return std::nullopt;
    }
    // Resolves a reference, so states kept in an indirect dictionary are found too.
    const Object normal = appearDict.dictLookupFetched("N");
    if (!normal.isDictObject() || i < 0 || i >= normal.dictGetLength()) {
        return std::nullopt;
    }
    return std::string(normal.dictGetKey(i));
}

int AnnotAppearanceStreams::getNumStates() const
{
    if (!appearDict.isDictObject()) {
        return 0;
    }
    const Object normal = appearDict.dictLookupFetched("N");
    return normal.isDictObject() ? normal.dictGetLength() : 0;
}

// Compares the values as stored; a direct value has no reference and so cannot match.
bool AnnotAppearanceStreams::appearanceEntryReferencesStream(const Object &entry, Ref refToStream)
{
    if (entry.isRefObject()) {
        return entry.getRefValue() == refToStream;
    }
    if (entry.isDictObject()) {
        const Dict *states = entry.getDictPtr();
        for (int i = 0; i < states->getLength(); ++i) {
            const Object &value = states->getValNF(i);
            if (value.isRefObject() && value.getRefValue() == refToStream) {
                return true;
            }
        }
    }
    return false;
}

bool AnnotAppearanceStreams::referencesStream(Ref refToStream) const
{
    if (!appearDict.isDictObject()) {
        return false;
    }
    for (const char *key : appearanceKeys) {
        if (appearanceEntryReferencesStream(appearDict.getDictPtr()->lookupNF(key), refToStream)) {
            return true;
        }
    }
    return false;
}

// Any use found on any page ends the search with the stream kept. Each call walks the whole
// document, so the cost grows with the number of pages for every stream removed.
void AnnotAppearanceStreams::removeStream(Ref refToStream) const
{
    const int numPages = doc->getNumPages();
    for (int pageNum = 1; pageNum <= numPages; ++pageNum) {
        Page *page = doc->getPage(pageNum);
        Annots *annots = page ? page->getAnnots() : nullptr;
        if (!annots) {
            // The annotations of a page that cannot be read may use the stream too: deleting it could leave
            // them a dangling reference, so it stays. No later page can change that.
            error(errSyntaxError, -1, "Failed check for shared annotation stream at page {0:d}", pageNum);
            return;
        }
        std::vector<Ref> listed;
        listed.reserve(annots->getAnnots().size());
        for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
            const AnnotAppearanceStreams *other = annot->getAppearStreams();
            // This object is skipped because its own dictionary still names the stream and would
            // block every removal.
            if (other && other != this && other->referencesStream(refToStream)) {
                return;
            }
            // Only annotations with a reference can be recognised later among the page's raw
            // entries.
            if (annot->getHasRef()) {
                listed.push_back(annot->getRef());
            }
        }
        // unlistedEntryReferencesStream looks these up by binary search, which needs them sorted.
        std::sort(listed.begin(), listed.end());
        if (unlistedEntryReferencesStream(page, listed, refToStream)) {
            return;
        }
    }
    // Reached only when every page could be read and none of the checks found another use.
    doc->getXRef()->removeIndirectObject(refToStream);
}

bool AnnotAppearanceStreams::unlistedEntryReferencesStream(Page *page, const std::vector<Ref> &listed,
                                                           Ref refToStream) const
{
    // The list leaves out entries without a subtype, with a bad rectangle and popups their parents own, but the
    // file keeps them and their appearances: a stream they use must stay. The listed ones were checked through
    // their own appearance dictionaries, which may already have dropped the stream.
    const Object entries = page->getAnnotsObject(doc->getXRef());
    if (!entries.isArray()) {
        return false;
    }
    for (int i = 0; i < entries.arrayGetLength(); ++i) {
        // Taken unfetched, since the reference is what tells whether the entry was already
        // checked.
        const Object &entry = entries.getArrayItemUnfetched(i);
        if (entry.isRefObject() && std::binary_search(listed.begin(), listed.end(), entry.getRefValue())) {
            continue;
        }
        const Object dict = entry.fetch(doc->getXRef());
        if (!dict.isDictObject()) {
            continue;
        }
        // The dictionary itself is resolved, but its entries are read unfetched below so that
        // their references can be compared.
        const Object appearance = dict.dictLookupFetched("AP");
        if (!appearance.isDictObject()) {
            continue;
        }
        for (const char *key : appearanceKeys) {
            if (appearanceEntryReferencesStream(appearance.getDictPtr()->lookupNF(key), refToStream)) {
                return true;
            }
        }
    }
    return false;
}

// An entry is either one reference or a dictionary with a value for each state. Direct values are
// passed over, as they have no object number to remove.
void AnnotAppearanceStreams::removeStateStreams(const Object &entry) const
{
    if (entry.isRefObject()) {
        removeStream(entry.getRefValue());
    } else if (entry.isDictObject()) {
        const Dict *states = entry.getDictPtr();
        for (int i = 0; i < states->getLength(); ++i) {
            const Object &value = states->getValNF(i);
            if (value.isRefObject()) {
                removeStream(value.getRefValue());
            }
        }
    }
}

// Leaves appearDict unchanged, so afterwards it may still name objects that are gone; it should
// not be used to draw from then on.
void AnnotAppearanceStreams::removeAllStreams() const
{
    if (!appearDict.isDictObject()) {
        return;
    }
    for (const char *key : appearanceKeys) {
        // Copied: removing a stream may reach other annotations' dictionaries, never this one's entries.
        const Object entry = appearDict.getDictPtr()->lookupNF(key).copy();
        removeStateStreams(entry);
    }
}
