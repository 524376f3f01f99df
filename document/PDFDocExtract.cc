// Single-page extraction: the objects one page reaches, found by walking from the trailer, the document
// information, the form, the catalog, the resources, the page and its annotations, written with a new catalog,
// page tree node and page as a file of their own.

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/SecurityHandler.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// A shared object reached for the tenth time is not walked again: documents whose objects are referred to by
// many others (a font on every page) would otherwise cost a walk per reference.
constexpr int maxDescents = 9;

bool isUnfollowedKey(const char *key)
{
    static constexpr const char *keys[] = {"P", "Root", "Pages", "Parent", "Annots", "AcroForm"};
    for (const char *k : keys) {
        if (!std::strcmp(key, k)) {
            return true;
        }
    }
    return false;
}

// The entries that would carry the reader of the one-page file off to the rest of the document.
void removeDocumentWideEntries(Dict *dict)
{
    dict->remove("OpenAction");
    dict->remove("Outlines");
    dict->remove("StructTreeRoot");
}

void setBox(Dict *dict, const char *key, const PDFRectangle &box, XRef *xref)
{
    auto values = std::make_unique<Array>(xref);
    values->add(Object(box.x1));
    values->add(Object(box.y1));
    values->add(Object(box.x2));
    values->add(Object(box.y2));
    dict->set(key, Object(std::move(values)));
}

void setExplicitBoxes(Dict *page, int rotate, const PDFRectangle &mediaBox, const PDFRectangle *cropBox, XRef *xref)
{
    for (const char *key : {"MediaBox", "CropBox", "ArtBox", "BleedBox", "TrimBox", "Rotate"}) {
        page->remove(key);
    }
    setBox(page, "MediaBox", mediaBox, xref);
    if (cropBox) {
        setBox(page, "CropBox", *cropBox, xref);
    }
    setBox(page, "TrimBox", mediaBox, xref);
    page->set("Rotate", Object(rotate));
}

// The private copy of an object that an extraction keeps in its new table, in the entry of the object's
// number; none when the object is to be read from the document. The new table is the extraction's own, so the
// copies reach nothing but its output.
Object privateCopy(XRef *newTable, int m)
{
    if (m < 0 || m >= newTable->getEntryCount()) {
        return Object(objNull);
    }
    const XRefEntry *e = newTable->getEntry(m);
    return e->obj.isNullObject() ? Object(objNull) : e->obj.copy();
}

void storePrivateCopy(XRef *newTable, int m, const Object &obj)
{
    if (m < 0) {
        return;
    }
    // A number not reached yet gets a free entry to hold the copy: only entries in use are written.
    if (m >= newTable->getEntryCount() && !newTable->add(m, 0, 0, false)) {
        return;
    }
    newTable->getEntry(m)->obj = obj.copy();
}

// The marking walk over the objects of a page. Objects nest and refer to each other without a bound (a chain of
// a hundred thousand references in a hostile file), so the walk keeps its own stack of pending work instead of
// recursing; the work is done in the order a recursive walk would do it, so that the marks and the visit counts
// come out the same.
class PageMarker
{
public:
    PageMarker(XRef *sourceA, XRef *newTableA, XRef *countTableA, unsigned int numOffsetA, int oldRefNumA,
               int newRefNumA)
        : source(sourceA), newTable(newTableA), countTable(countTableA), numOffset(numOffsetA),
          oldRefNum(oldRefNumA), newRefNum(newRefNumA)
    {
    }

    bool markEntries(Dict *dict, std::set<Dict *> *set)
    {
        std::vector<Task> out;
        expandEntries(dict, borrowed(set), &out);
        return run(&out);
    }
    bool markDictionary(Dict *dict, std::set<Dict *> *set)
    {
        std::vector<Task> out;
        out.push_back(Task{Kind::dictionary, Object(objNull), dict, borrowed(set), {}});
        return run(&out);
    }
    bool markObject(Object *obj, std::set<Dict *> *set)
    {
        std::vector<Task> out;
        out.push_back(Task{Kind::object, obj->copy(), nullptr, borrowed(set), {}});
        return run(&out);
    }
    bool markAnnotations(Object *annots, std::set<Dict *> *set)
    {
        std::vector<Task> out;
        const bool modified = expandAnnotations(annots, borrowed(set), &out);
        (void)run(&out);
        return modified;
    }
    void markAcroForm(Object *acroForm);

private:
    // The dictionaries met on the way down one object, with the objects that hold them: a dictionary freed
    // while the walk goes on could lend its address to another and make it look met.
    struct Visited
    {
        std::set<Dict *> own;
        std::set<Dict *> *dicts = &own;
        std::vector<Object> holders;
    };
    using DictSet = std::shared_ptr<Visited>;

    enum class Kind
    {
        entries,     // the entries of `dict`, as markPageObjects walks them
        dictionary,  // `dict` as markDictionary walks it
        object,      // `obj` as markObject walks it
        annotations, // the annotation array `obj`, its result not consulted
        number,      // `ref` marked without descending
        barrier      // the end of a walk whose failure does not end the walk that started it
    };

    struct Task
    {
        Kind kind;
        Object obj; // the value walked, or the holder that keeps `dict` alive
        Dict *dict;
        DictSet set;
        Ref ref;
    };

    enum class RefMark
    {
        failed,
        done,
        descend
    };

    // A set given by the caller, whose dictionaries the caller keeps alive.
    static DictSet borrowed(std::set<Dict *> *set)
    {
        if (!set) {
            return nullptr;
        }
        auto visited = std::make_shared<Visited>();
        visited->dicts = set;
        return visited;
    }

    bool run(std::vector<Task> *initial);
    bool step(Task &task);
    void expandEntries(Dict *dict, const DictSet &set, std::vector<Task> *out);
    void expandDictionary(Object &&holder, Dict *dict, DictSet set, std::vector<Task> *out);
    bool expandObject(Object &&obj, const DictSet &set, std::vector<Task> *out);
    bool expandAnnotations(Object *annots, const DictSet &set, std::vector<Task> *out);
    RefMark markRef(Ref ref);
    Object fetch(Ref ref);
    // The number of `ref` in the new table; -1 when the offset carries it past the int range.
    int numberIn(Ref ref) const
    {
        const unsigned long long shifted = static_cast<unsigned long long>(ref.num) + numOffset;
        return ref.num < 0 || shifted > INT_MAX ? -1 : static_cast<int>(shifted);
    }
    bool isInSource(Ref ref) const
    {
        return ref.num >= 0 && ref.num < source->getEntryCount() &&
               source->getEntry(ref.num)->type != xrefEntryFree;
    }
    static Task barrier() { return Task{Kind::barrier, Object(objNull), nullptr, nullptr, {}}; }

    // Pushes work given in the order it is to be done.
    void push(std::vector<Task> *work)
    {
        for (auto it = work->rbegin(); it != work->rend(); ++it) {
            stack.push_back(std::move(*it));
        }
        work->clear();
    }

    XRef *source;
    XRef *newTable;
    XRef *countTable;
    unsigned int numOffset;
    int oldRefNum;
    int newRefNum;
    std::vector<Task> stack;
};

bool PageMarker::run(std::vector<Task> *initial)
{
    push(initial);
    while (!stack.empty()) {
        Task task = std::move(stack.back());
        stack.pop_back();
        if (step(task)) {
            continue;
        }
        // A failure ends the walk up to the innermost one whose result is not consulted.
        while (!stack.empty() && stack.back().kind != Kind::barrier) {
            stack.pop_back();
        }
        if (stack.empty()) {
            return false;
        }
        stack.pop_back();
    }
    return true;
}

bool PageMarker::step(Task &task)
{
    std::vector<Task> out;
    bool ok = true;
    switch (task.kind) {
    case Kind::entries:
        expandEntries(task.dict, task.set, &out);
        break;
    case Kind::dictionary:
        expandDictionary(std::move(task.obj), task.dict, std::move(task.set), &out);
        break;
    case Kind::object:
        ok = expandObject(std::move(task.obj), task.set, &out);
        break;
    case Kind::annotations:
        (void)expandAnnotations(&task.obj, task.set, &out);
        break;
    case Kind::number:
        ok = markRef(task.ref) != RefMark::failed;
        break;
    case Kind::barrier:
        break;
    }
    push(&out);
    return ok;
}

void PageMarker::expandEntries(Dict *dict, const DictSet &set, std::vector<Task> *out)
{
    removeDocumentWideEntries(dict);
    for (int i = 0; i < dict->getLength(); ++i) {
        if (!isUnfollowedKey(dict->getKey(i))) {
            out->push_back(Task{Kind::object, dict->getValNF(i).copy(), nullptr, set, {}});
        }
    }
}

void PageMarker::expandDictionary(Object &&holder, Dict *dict, DictSet set, std::vector<Task> *out)
{
    if (!set) {
        set = std::make_shared<Visited>();
    }
    if (!set->dicts->insert(dict).second) {
        error(errSyntaxWarning, -1, "PDFDoc::markDictionary: Found recursive dicts");
        return;
    }
    if (!holder.isNullObject()) {
        set->holders.push_back(std::move(holder));
    }
    for (int i = 0; i < dict->getLength(); ++i) {
        const Object &value = dict->getValNF(i);
        if (!std::strcmp(dict->getKey(i), "Annots") && !value.isNullObject()) {
            out->push_back(Task{Kind::annotations, value.copy(), nullptr, set, {}});
            out->push_back(barrier());
        } else {
            out->push_back(Task{Kind::object, value.copy(), nullptr, set, {}});
        }
    }
}

bool PageMarker::expandObject(Object &&obj, const DictSet &set, std::vector<Task> *out)
{
    switch (obj.getType()) {
    case objArray: {
        const Array *array = obj.getArray();
        for (int i = 0; i < array->getLength(); ++i) {
            out->push_back(Task{Kind::object, array->getNF(i).copy(), nullptr, set, {}});
        }
        return true;
    }
    case objDict: {
        Dict *dict = obj.getDictPtr();
        out->push_back(Task{Kind::dictionary, std::move(obj), dict, set, {}});
        return true;
    }
    case objStream: {
        Dict *dict = obj.getStream()->getDict();
        out->push_back(Task{Kind::dictionary, std::move(obj), dict, set, {}});
        return true;
    }
    case objRef: {
        const Ref ref = obj.getRefValue();
        const RefMark mark = markRef(ref);
        if (mark == RefMark::descend) {
            out->push_back(Task{Kind::object, fetch(ref), nullptr, nullptr, {}});
        }
        return mark != RefMark::failed;
    }
    default:
        return true;
    }
}

PageMarker::RefMark PageMarker::markRef(Ref ref)
{
    if (ref.num < 0) {
        return RefMark::done;
    }
    const int m = numberIn(ref);
    if (m < 0) {
        return RefMark::failed;
    }
    const bool listed = m < newTable->getEntryCount() && newTable->getEntry(m)->type != xrefEntryFree;
    if (!listed) {
        if (ref.num >= source->getEntryCount()) {
            return RefMark::done;
        }
        const XRefEntryType sourceType = source->getEntry(ref.num)->type;
        if (sourceType == xrefEntryFree) {
            return RefMark::done;
        }
        // Entering the number must not drop a private copy already kept for it.
        Object copy = privateCopy(newTable, m);
        if (!newTable->add(m, ref.gen, 0, true)) {
            return RefMark::failed;
        }
        XRefEntry *e = newTable->getEntry(m);
        e->obj = std::move(copy);
        if (sourceType == xrefEntryCompressed) {
            e->type = xrefEntryCompressed;
        }
    }
    if (m >= countTable->getEntryCount() || countTable->getEntry(m)->type == xrefEntryFree) {
        return countTable->add(m, 1, 0, true) ? RefMark::descend : RefMark::failed;
    }
    XRefEntry *count = countTable->getEntry(m);
    const int before = count->gen;
    if (count->gen < INT_MAX) {
        ++count->gen;
    }
    return before >= maxDescents ? RefMark::done : RefMark::descend;
}

Object PageMarker::fetch(Ref ref)
{
    Object copy = privateCopy(newTable, numberIn(ref));
    return copy.isNullObject() ? source->fetch(ref) : std::move(copy);
}

bool PageMarker::expandAnnotations(Object *annots, const DictSet &set, std::vector<Task> *out)
{
    bool modified = false;
    Object resolved = annots->isRefObject() ? fetch(annots->getRefValue()) : annots->copy();
    if (resolved.isArray()) {
        // The pruning happens on a copy: the array may be shared with the document's other readers.
        Object pruned(resolved.getArray()->copy(source));
        Array *array = pruned.getArray();
        std::vector<std::vector<Task>> walks;
        for (int i = array->getLength() - 1; i >= 0; --i) {
            const Object elem = array->getNF(i).copy();
            Object annot = elem.isRefObject() ? fetch(elem.getRefValue()) : elem.copy();
            bool skipped = false;
            std::vector<Task> walk;
            if (annot.isDictObject()) {
                const Object type = annot.dictLookupFetched("Type");
                const Object subtype = annot.dictLookupFetched("Subtype");
                if (type.isNullObject() && subtype.isNullObject()) {
                    // Not an annotation: neither followed nor copied.
                    skipped = true;
                } else {
                    Object copy(annot.getDictPtr()->copy(source));
                    const Object &owner = copy.dictLookupUnfetched("P");
                    if (type.isNameEqual("Annot") && owner.isRefObject()) {
                        const Ref ownerRef = owner.getRefValue();
                        if (ownerRef.num == oldRefNum) {
                            if (elem.isRefObject()) {
                                copy.setDictEntry("P", Object(Ref{newRefNum, 0}));
                            }
                        } else if (ownerRef.num == newRefNum) {
                            skipped = true;
                        } else {
                            const Object ownerObj = fetch(ownerRef);
                            if (!ownerObj.isDictObject() || ownerObj.dictIs("Page")) {
                                array->remove(i);
                                modified = true;
                            }
                            skipped = true;
                        }
                    }
                    if (!skipped) {
                        // Kept before the walk: an annotation reached again through its own objects (a pop-up's
                        // Parent) reads with its new P and does not lead back to the source page.
                        if (elem.isRefObject()) {
                            storePrivateCopy(newTable, numberIn(elem.getRefValue()), copy);
                        }
                        Dict *dict = copy.getDictPtr();
                        walk.push_back(Task{Kind::entries, std::move(copy), dict, set, {}});
                        walk.push_back(barrier());
                    }
                }
            }
            if (!skipped && elem.isRefObject()) {
                walk.push_back(Task{Kind::number, Object(objNull), nullptr, nullptr, elem.getRefValue()});
            }
            walks.push_back(std::move(walk));
        }
        for (std::vector<Task> &walk : walks) {
            for (Task &task : walk) {
                out->push_back(std::move(task));
            }
        }
        if (annots->isRefObject()) {
            if (modified) {
                storePrivateCopy(newTable, numberIn(annots->getRefValue()), pruned);
            }
        } else if (modified) {
            *annots = std::move(pruned);
        }
    }
    if (annots->isRefObject() && isInSource(annots->getRefValue())) {
        out->push_back(Task{Kind::number, Object(objNull), nullptr, nullptr, annots->getRefValue()});
    }
    return modified;
}

void PageMarker::markAcroForm(Object *acroForm)
{
    Object resolved = acroForm->isRefObject() ? fetch(acroForm->getRefValue()) : acroForm->copy();
    bool fieldsModified = false;
    Object formCopy;
    if (resolved.isDictObject()) {
        formCopy = Object(resolved.getDictPtr()->copy(source));
        Dict *form = formCopy.getDictPtr();
        std::vector<Task> out;
        // Each value is walked on its own: a failure in one does not stop the others.
        for (int i = 0; i < form->getLength(); ++i) {
            if (!std::strcmp(form->getKey(i), "Fields")) {
                Object fields = form->getValNF(i).copy();
                fieldsModified = expandAnnotations(&fields, nullptr, &out);
                if (fieldsModified && fields.isArray()) {
                    form->set("Fields", std::move(fields));
                }
            } else {
                out.push_back(Task{Kind::object, form->getValNF(i).copy(), nullptr, nullptr, {}});
            }
            out.push_back(barrier());
        }
        (void)run(&out);
    }
    if (acroForm->isRefObject()) {
        if (isInSource(acroForm->getRefValue())) {
            std::vector<Task> out;
            out.push_back(Task{Kind::number, Object(objNull), nullptr, nullptr, acroForm->getRefValue()});
            if (run(&out) && fieldsModified) {
                storePrivateCopy(newTable, numberIn(acroForm->getRefValue()), formCopy);
            }
        }
    } else if (fieldsModified) {
        *acroForm = std::move(formCopy);
    }
}

} // namespace

//------------------------------------------------------------------------
// The walkers
//------------------------------------------------------------------------

bool PDFDoc::markPageObjects(Dict *dict, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                             int newRefNum, std::set<Dict *> *alreadyMarkedDicts)
{
    std::scoped_lock tableLock(*xref);
    return PageMarker(xref.get(), newTable, countTable, numOffset, oldRefNum, newRefNum)
        .markEntries(dict, alreadyMarkedDicts);
}

bool PDFDoc::markDictionary(Dict *dict, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                            int newRefNum, std::set<Dict *> *alreadyMarkedDicts)
{
    std::scoped_lock tableLock(*xref);
    return PageMarker(xref.get(), newTable, countTable, numOffset, oldRefNum, newRefNum)
        .markDictionary(dict, alreadyMarkedDicts);
}

bool PDFDoc::markObject(Object *obj, XRef *newTable, XRef *countTable, unsigned int numOffset, int oldRefNum,
                        int newRefNum, std::set<Dict *> *alreadyMarkedDicts)
{
    std::scoped_lock tableLock(*xref);
    return PageMarker(xref.get(), newTable, countTable, numOffset, oldRefNum, newRefNum)
        .markObject(obj, alreadyMarkedDicts);
}

bool PDFDoc::markAnnotations(Object *annots, XRef *newTable, XRef *countTable, unsigned int numOffset,
                             int oldRefNum, int newRefNum, std::set<Dict *> *alreadyMarkedDicts)
{
    std::scoped_lock tableLock(*xref);
    return PageMarker(xref.get(), newTable, countTable, numOffset, oldRefNum, newRefNum)
        .markAnnotations(annots, alreadyMarkedDicts);
}

void PDFDoc::markAcroForm(Object *acroForm, XRef *newTable, XRef *countTable, unsigned int numOffset,
                          int oldRefNum, int newRefNum)
{
    std::scoped_lock tableLock(*xref);
    PageMarker(xref.get(), newTable, countTable, numOffset, oldRefNum, newRefNum).markAcroForm(acroForm);
}

//------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------

int PDFDoc::writePageObjects(OutStream *outStr, XRef *newTable, unsigned int numOffset, bool combine)
{
    std::scoped_lock tableLock(*xref);
    unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;
    newTable->getEncryptionParameters(&fileKey, &encAlgorithm, &keyLength);

    int written = 0;
    for (int m = static_cast<int>(std::min<unsigned int>(numOffset, INT_MAX)); m < newTable->getEntryCount(); ++m) {
        const XRefEntry *e = newTable->getEntry(m);
        if (e->type == xrefEntryFree) {
            continue;
        }
        const int gen = e->gen;
        const bool clear = e->getFlag(XRefEntry::Unencrypted);
        Object obj = e->obj.isNullObject() ? xref->fetch(m - static_cast<int>(numOffset), gen) : e->obj.copy();
        const Goffset offset = outStr->getPos();
        outStr->printf("%i %i obj\r\n", m, gen);
        if (combine) {
            writeObject(&obj, outStr, xref.get(), numOffset, nullptr, cryptRC4, 0, Ref{0, 0}, nullptr);
        } else {
            writeObject(&obj, outStr, xref.get(), 0, clear ? nullptr : fileKey, encAlgorithm, keyLength, Ref{m, gen},
                        nullptr);
        }
        outStr->printf("\r\nendobj\r\n");
        newTable->add(m, gen, offset, true);
        ++written;
    }
    return written;
}

namespace {

// The parameters with which the three new objects are written: the source table and the new table's key.
struct NewObjectWriter
{
    OutStream *outStr;
    XRef *source;
    const unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;

    void entry(const char *key, const Object &value, Ref ref) const
    {
        outStr->printf("/%s ", PDFDoc::sanitizedName(key).c_str());
        Object copy = value.copy();
        PDFDoc::writeObject(&copy, outStr, source, 0, fileKey, encAlgorithm, keyLength, ref, nullptr);
    }

    void catalog(int n, Dict *catalogDict) const
    {
        const Ref ref{n + 1, 0};
        outStr->printf("%d 0 obj\n", n + 1);
        outStr->printf("<< /Type /Catalog /Pages %d 0 R", n + 2);
        for (int i = 0; i < catalogDict->getLength(); ++i) {
            const char *key = catalogDict->getKey(i);
            if (!std::strcmp(key, "Type") || !std::strcmp(key, "Pages")) {
                continue;
            }
            if (i > 0) {
                outStr->printf(" ");
            }
            entry(key, catalogDict->getValNF(i), ref);
        }
        outStr->printf(">>\nendobj\n");
    }

    void pageTree(int n, const Object &resources) const
    {
        outStr->printf("%d 0 obj\n", n + 2);
        outStr->printf("<< /Type /Pages /Kids [ %d 0 R ] /Count 1 ", n + 3);
        if (resources.isDictObject()) {
            entry("Resources", resources, Ref{n + 2, 0});
        }
        outStr->printf(">>\n");
        outStr->printf("endobj\n");
    }

    void page(int n, Dict *pageDict) const
    {
        outStr->printf("%d 0 obj\n", n + 3);
        outStr->printf("<< ");
        for (int i = 0; i < pageDict->getLength(); ++i) {
            const char *key = pageDict->getKey(i);
            if (i > 0) {
                outStr->printf(" ");
            }
            if (!std::strcmp(key, "Parent")) {
                outStr->printf("/Parent %d 0 R", n + 2);
            } else {
                entry(key, pageDict->getValNF(i), Ref{n + 3, 0});
            }
        }
        outStr->printf(" >>\nendobj\n");
    }
};

} // namespace

//------------------------------------------------------------------------
// Extraction
//------------------------------------------------------------------------

bool PDFDoc::replacePageDict(int pageNo, int rotate, const PDFRectangle &mediaBox, const PDFRectangle *cropBox) const
{
    const Ref *pageRef = catalog ? catalog->getPageRef(pageNo) : nullptr;
    if (!pageRef) {
        return false;
    }
    Object page = xref->fetch(*pageRef);
    if (!page.isDictObject()) {
        return false;
    }
    setExplicitBoxes(page.getDictPtr(), rotate, mediaBox, cropBox, xref.get());
    xref->setModifiedObject(&page, *pageRef);
    return true;
}

int PDFDoc::savePageAs(const std::string &name, int pageNo)
{
    if (!canSave()) {
        return errFileIO;
    }
    if (changedOnDisk()) {
        return errFileChangedSinceOpen;
    }
    std::scoped_lock tableLock(*xref);
    const int numPages = getNumPages();
    Page *page = pageNo >= 1 && pageNo <= numPages ? catalog->getPage(pageNo) : nullptr;
    const Ref *pageRef = page ? catalog->getPageRef(pageNo) : nullptr;
    if (!page || !pageRef) {
        error(errInternal, -1, "Illegal pageNo: {0:d}({1:d})", pageNo, numPages);
        return errOpenFile;
    }
    // The boxes made explicit on a copy of the page: the document keeps its own page object.
    Object pageObj = xref->fetch(*pageRef);
    if (pageObj.isDictObject()) {
        pageObj = Object(pageObj.getDictPtr()->copy(xref.get()));
        setExplicitBoxes(pageObj.getDictPtr(), page->getRotate(), *page->getMediaBox(),
                         page->isCropped() ? page->getCropBox() : nullptr, xref.get());
    }
    return saveToFile(name, [&](OutStream *outStr) { return writePage(outStr, name, *pageRef, &pageObj, page); });
}

int PDFDoc::writePage(OutStream *outStr, const std::string &name, Ref pageRef, Object *pageObj, Page *page)
{
    const int n = xref->getEntryCount();
    xref->scanSpecialFlags();

    Object *sourceTrailer = xref->getTrailerDict();
    XRef newTable(sourceTrailer);
    if (secHdlr && !secHdlr->isUnencrypted()) {
        newTable.setEncryption(secHdlr->getPermissionBits(), secHdlr->isOwnerPasswordAccepted(),
                               secHdlr->getFileKeyBytes(), secHdlr->getFileKeyLength(),
                               secHdlr->getEncryptionVersion(), secHdlr->getEncryptionRevision(),
                               secHdlr->getCipherAlgorithm(), secHdlr->isMetadataEncrypted());
    }
    XRef countTable;
    PageMarker marker(xref.get(), &newTable, &countTable, 0, pageRef.num, n + 3);

    if (sourceTrailer->isDictObject()) {
        Object trailer(sourceTrailer->getDictPtr()->copy(xref.get()));
        marker.markEntries(trailer.getDictPtr(), nullptr);
    }
    newTable.add(0, 65535, 0, false);

    int major;
    int minor;
    rewriteVersion(&major, &minor);
    writeHeader(outStr, major, minor);

    Object info = xref->getDocInfo();
    if (info.isDictObject()) {
        Object infoCopy(info.getDictPtr()->copy(xref.get()));
        marker.markEntries(infoCopy.getDictPtr(), nullptr);
        const Object infoRef = xref->getDocInfoNF();
        if (infoRef.isRefObject() && infoRef.getRefNumber() >= 0) {
            const Ref ref = infoRef.getRefValue();
            const bool compressed =
                ref.num < n && xref->getEntry(ref.num)->type == xrefEntryCompressed;
            // The copy without the removed entries is what the file gets under Info's number.
            newTable.add(ref, 0, true);
            XRefEntry *e = newTable.getEntry(ref.num);
            e->obj = infoCopy.copy();
            if (compressed) {
                e->type = xrefEntryCompressed;
            }
        }
    }

    Object catalogObj = xref->getCatalog();
    if (!catalogObj.isDictObject()) {
        error(errSyntaxError, -1, "XRef's Catalog is not a dictionary");
        return errOpenFile;
    }
    Object catalogCopy(catalogObj.getDictPtr()->copy(xref.get()));
    Dict *catalogDict = catalogCopy.getDictPtr();
    Object pages = catalogDict->lookup("Pages");
    if (!pages.isDictObject()) {
        error(errSyntaxError, -1, "Catalog Pages is not a dictionary");
        return errOpenFile;
    }

    Object acroForm = catalogDict->lookupNF("AcroForm").copy();
    if (!acroForm.isNullObject()) {
        marker.markAcroForm(&acroForm);
        if (!acroForm.isRefObject()) {
            catalogDict->set("AcroForm", std::move(acroForm));
        }
    }

    Object resources = pages.dictLookupFetched("Resources");
    if (resources.isDictObject()) {
        resources = Object(resources.getDictPtr()->copy(xref.get()));
        marker.markEntries(resources.getDictPtr(), nullptr);
    }

    if (!marker.markEntries(catalogDict, nullptr)) {
        error(errSyntaxError, -1, "markPageObjects failed");
        return errDamaged;
    }

    if (!pageObj->isDictObject()) {
        error(errSyntaxError, -1, "page is not a dictionary");
        return errOpenFile;
    }
    Dict *pageDict = pageObj->getDictPtr();
    // A page without resources of its own takes those it inherits, which may come from a node below the root:
    // the new page tree node must hold those, not the root's.
    if (!pageDict->hasKey("Resources")) {
        Object *inherited = page->getResourceDictObject();
        if (inherited->isDictObject()) {
            resources = Object(inherited->getDictPtr()->copy(xref.get()));
            marker.markEntries(resources.getDictPtr(), nullptr);
        }
    }

    (void)marker.markEntries(pageDict, nullptr);
    Object annots = pageDict->lookupNF("Annots").copy();
    if (!annots.isNullObject()) {
        if (marker.markAnnotations(&annots, nullptr) && annots.isArray()) {
            pageDict->set("Annots", std::move(annots));
        }
    }
    // The page's own number is copied only when something else refers to it; it then gets the explicit boxes.
    if (pageRef.num >= 0 && pageRef.num < newTable.getEntryCount() &&
        newTable.getEntry(pageRef.num)->type != xrefEntryFree && privateCopy(&newTable, pageRef.num).isNullObject()) {
        newTable.getEntry(pageRef.num)->obj = pageObj->copy();
    }

    newTable.markUnencrypted();
    writePageObjects(outStr, &newTable, 0, false);

    unsigned char *fileKey;
    CryptAlgorithm encAlgorithm;
    int keyLength;
    newTable.getEncryptionParameters(&fileKey, &encAlgorithm, &keyLength);
    const NewObjectWriter writer{outStr, xref.get(), fileKey, encAlgorithm, keyLength};

    newTable.add(n + 1, 0, outStr->getPos(), true);
    writer.catalog(n, catalogDict);
    newTable.add(n + 2, 0, outStr->getPos(), true);
    writer.pageTree(n, resources);
    newTable.add(n + 3, 0, outStr->getPos(), true);
    writer.page(n, pageDict);

    const Goffset xrefOffset = outStr->getPos();
    Ref rootRef{n + 1, 0};
    Object trailer = createTrailerDict(n + 4, false, 0, &rootRef, xref.get(), name.c_str(), xrefOffset);
    writeXRefTableTrailer(std::move(trailer), &newTable, false, xrefOffset, outStr, xref.get());
    return errNone;
}
