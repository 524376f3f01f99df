// Objects added, changed and removed in memory, the flags a complete rewrite needs, and the writers of
// cross-reference sections.

#include <cstdio>
#include <new>

#include "base/Error.h"
#include "base/GooString.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

// Keeps the in-memory cross-reference table editable and turns it back into bytes. Edits place an
// object in its entry, flag it as updated and mark the table modified; removal frees the entry and
// raises its generation instead of dropping the slot. Before a complete rewrite, a scan flags the
// entries that must stay unencrypted or must not be copied. Output goes through one walk,
// writeXRef, which links the free entries and hands sections to a writer object, so the text
// table, the binary stream and the size check see the same sequence. The public operations call
// one another while holding the mutex, so it must allow the same thread to lock it again.
bool XRef::add(Ref ref, Goffset offs, bool used)
{
    return add(ref.num, ref.gen, offs, used);
}

// Overwrites whatever the entry held, including its cached object and all flags. A number past the
// end extends the table, and the gap becomes free entries of generation 0: with size 5, adding
// number 9 creates 5 to 9 and leaves size at 10. False means the number is negative or not below
// maxEntries, and the table is then unchanged.
bool XRef::add(int num, int gen, Goffset offs, bool used)
{
    std::scoped_lock locker(mutex);
    if (num < 0) {
        return false;
    }
    if (num >= size) {
        if (num >= maxEntries) {
            std::fputs("Bogus memory allocation size\n", stderr);
            return false;
        }
        growChunks(num + 1);
        for (int i = size; i <= num; ++i) {
            entryAt(i) = XRefEntry{-1, 0, xrefEntryFree, 0, Object(objNull)};
        }
        // The size moves only after the new slots hold valid entries, so no number below it refers
        // to an unset one.
        size = num + 1;
    }
    entriesChanged();
    XRefEntry &e = entryAt(num);
    e.gen = gen;
    e.obj = Object(objNull);
    e.flags = 0;
    if (used) {
        e.type = xrefEntryUncompressed;
        e.offset = offs;
    } else {
        e.type = xrefEntryFree;
        e.offset = 0;
    }
    return true;
}

// Takes the first free number from the search start on, or appends one. Returns the invalid
// reference if the table cannot grow, so callers that store the result depend on that check.
Ref XRef::addIndirectObject(const Object &o)
{
    std::scoped_lock locker(mutex);
    int entryIndex = -1;
    for (int i = reuseSearchStart; i < size; ++i) {
        const XRefEntry &e = peekEntry(i);
        // A generation of 65535 can rise no further, so such a number is retired. This also keeps
        // entry 0, the head of the free list, from being handed out.
        if (e.type == xrefEntryFree && e.gen < 65535) {
            entryIndex = i;
            break;
        }
    }
    if (entryIndex == -1) {
        entryIndex = size;
        if (!add(entryIndex, 0, 0, false)) {
            return Ref::INVALID();
        }
    }
    entriesChanged();
    // Adding many objects must not scan the whole table each time.
    reuseSearchStart = entryIndex + 1;
    XRefEntry &e = entryAt(entryIndex);
    e.type = xrefEntryUncompressed;
    e.obj = o.copy();
    e.setFlag(XRefEntry::Updated, true);
    modified = true;
    // The generation left by the last removal is kept. A number freed at generation 0 comes back
    // as generation 1, so an old reference to generation 0 differs from the new one.
    return {entryIndex, e.gen};
}

// Consumes both the dictionary and the buffer. Length is set from the buffer as given, so it
// counts the bytes before any compression on output.
Ref XRef::addStreamObject(std::unique_ptr<Dict> dict, std::vector<char> &&buffer, StreamCompression compression)
{
    dict->add("Length", Object(static_cast<int>(buffer.size())));
    if (compression == StreamCompression::Compress) {
        // The bytes stay as given, uncompressed: the label makes the PDF writer compress them on the way out.
        dict->add("Filter", Object(objName, "FlateDecode"));
    }
    auto stream = std::make_unique<AutoFreeMemStream>(std::move(buffer), Object(std::move(dict)));
    stream->setKeepsFiltersOnWrite(true);
    Object obj(std::move(stream));
    return addIndirectObject(obj);
}

// Removing an entry that is already free does nothing, so a repeated call does not raise the
// generation twice. An uncompressed object of generation 2 becomes a free entry of generation 3,
// while a compressed one at index 7 becomes generation 1.
void XRef::removeIndirectObject(Ref r)
{
    std::scoped_lock locker(mutex);
    if (r.num < 0 || r.num >= size) {
        error(errInternal, -1, "XRef::removeIndirectObject on unknown ref: {0:d}, {1:d}", r.num, r.gen);
        return;
    }
    XRefEntry *e = getEntry(r.num, false);
    if (e->type == xrefEntryFree) {
        return;
    }
    entriesChanged();
    e->obj = Object();
    // An object in an object stream has generation 0: its entry's gen field holds its index in the stream, and
    // a free entry carrying that index on would give the number a generation it never had.
    if (e->type == xrefEntryCompressed) {
        e->gen = 0;
    }
    e->type = xrefEntryFree;
    if (e->gen < 65535) {
        e->gen++;
    }
    e->setFlag(XRefEntry::Updated, true);
    modified = true;
}

void XRef::setModifiedObject(const Object *o, Ref r)
{
    std::scoped_lock locker(mutex);
    if (r.num < 0 || r.num >= size) {
        error(errInternal, -1, "XRef::setModifiedObject on unknown ref: {0:d}, {1:d}", r.num, r.gen);
        return;
    }
    XRefEntry *e = getEntry(r.num);
    if (e->type == xrefEntryFree) {
        error(errInternal, -1,
              "XRef::setModifiedObject on ref: {0:d}, {1:d} that is marked as free. This will cause a memory leak",
              r.num, r.gen);
    }
    e->obj = o->copy();
    e->setFlag(XRefEntry::Updated, true);
    modified = true;
}

// ---- Document information ----

// A table made empty, not read from a file, may have no trailer to hold Info.
Object XRef::getDocInfo()
{
    std::scoped_lock locker(mutex);
    if (!trailerDict.isDictObject()) {
        return Object(objNull);
    }
    return trailerDict.getDictPtr()->lookup("Info");
}

// Gives the Info value unresolved, so a caller can tell a reference from a dictionary written
// directly in the trailer.
Object XRef::getDocInfoNF()
{
    std::scoped_lock locker(mutex);
    if (!trailerDict.isDictObject()) {
        return Object(objNull);
    }
    return trailerDict.getDictPtr()->lookupNF("Info").copy();
}

// Returns the existing dictionary only if it is reached through a reference, which goes to *ref.
// Otherwise an empty one is registered as a new object and the trailer is pointed at it; entries
// of a direct dictionary are not carried over. Without a trailer dictionary the result is null and
// *ref stays invalid.
Object XRef::createDocInfoIfNeeded(Ref *ref)
{
    std::scoped_lock locker(mutex);
    *ref = Ref::INVALID();
    if (!trailerDict.isDictObject()) {
        return Object(objNull);
    }
    Object obj = trailerDict.getDictPtr()->lookup("Info", ref);
    if (obj.isDictObject() && *ref != Ref::INVALID()) {
        return obj;
    }
    // An Info dictionary given directly in the trailer cannot be updated incrementally; it is replaced.
    removeDocInfo();
    Object info(std::make_unique<Dict>(this));
    *ref = addIndirectObject(info);
    trailerDict.getDictPtr()->set("Info", Object(*ref));
    return info;
}

void XRef::removeDocInfo()
{
    std::scoped_lock locker(mutex);
    if (!trailerDict.isDictObject()) {
        return;
    }
    // The copy keeps the reference usable after the key is gone from the trailer, where it is
    // still needed to free the object.
    Object infoObj = trailerDict.getDictPtr()->lookupNF("Info").copy();
    if (infoObj.isNullObject()) {
        return;
    }
    trailerDict.getDictPtr()->remove("Info");
    if (infoObj.isRefObject()) {
        removeIndirectObject(infoObj.getRefValue());
    }
}

// ---- Flags for a complete rewrite ----

void XRef::markUnencrypted()
{
    std::scoped_lock locker(mutex);
    if (!trailerDict.isDictObject()) {
        return;
    }
    const Object &obj = trailerDict.getDictPtr()->lookupNF("Encrypt");
    // An encryption dictionary written directly in the trailer has no entry of its own to flag.
    if (obj.isRefObject()) {
        getEntry(obj.getRefNumber())->setFlag(XRefEntry::Unencrypted, true);
    }
}

// Flags every object reachable from obj through references. Values are queued unresolved, because
// a resolved value would no longer tell which entry to flag.
void XRef::markUnencrypted(const Object &obj)
{
    std::scoped_lock locker(mutex);
    // A worklist instead of recursion: documents nest objects deeply enough (long chains of references) to
    // exhaust the stack.
    std::vector<Object> pending;
    pending.push_back(obj.copy());
    while (!pending.empty()) {
        Object current = std::move(pending.back());
        pending.pop_back();
        markUnencryptedIn(current, &pending);
    }
}

void XRef::markUnencryptedIn(const Object &obj, std::vector<Object> *pending)
{
    if (obj.isArray()) {
        const Array *array = obj.getArray();
        for (int i = 0; i < array->getLength(); ++i) {
            pending->push_back(array->getNF(i).copy());
        }
    } else if (obj.isDictObject() || obj.isStream()) {
        const Dict *dict = obj.isDictObject() ? obj.getDictPtr() : obj.getStream()->getDict();
        for (int i = 0; i < dict->getLength(); ++i) {
            pending->push_back(dict->getValNF(i).copy());
        }
    } else if (obj.isRefObject()) {
        const Ref ref = obj.getRefValue();
        XRefEntry *e = getEntry(ref.num);
        // The flag doubles as the visited mark. It is set before the target is queued, so cycles
        // such as a page and its parent pointing at each other end here.
        if (e->getFlag(XRefEntry::Unencrypted)) {
            return;
        }
        e->setFlag(XRefEntry::Unencrypted, true);
        pending->push_back(fetch(ref.num, ref.gen, 0));
    }
}

// Runs its work once per table. The guard is set before the work starts, so a nested call returns
// at once.
void XRef::scanSpecialFlags()
{
    std::scoped_lock locker(mutex);
    if (scannedSpecialFlags) {
        return;
    }
    scannedSpecialFlags = true;

    std::vector<int> xrefStreamObjNums;
    // After a rebuild no section of the old chain is trusted, and reading one could start another rebuild.
    if (streamEnds.empty()) {
        // Starting again from the main section makes the read collect the object numbers of the
        // cross-reference streams, which are flagged below.
        prevXRefOffset = mainXRefOffset;
        readXRefUntil(-1, &xrefStreamObjNums);
    }

    for (int i = 0; i < size; ++i) {
        const XRefEntry &e = peekEntry(i);
        if (e.type != xrefEntryCompressed) {
            continue;
        }
        // For a compressed entry the offset field holds the number of the containing object
        // stream. If object 12 has offset 40, entry 40 is flagged and entry 12 is not: the
        // container is skipped in a rewrite, its members are not.
        const Goffset objStrNum = e.offset;
        if (objStrNum < 0 || objStrNum >= size) {
            error(errSyntaxError, -1, "Compressed object offset out of xref bounds");
        } else {
            entryAt(static_cast<int>(objStrNum)).setFlag(XRefEntry::DontRewrite, true);
        }
    }
    // Cross-reference streams are stored unencrypted by the PDF format, and a rewrite produces its
    // own cross-reference data.
    for (const int num : xrefStreamObjNums) {
        XRefEntry *e = getEntry(num);
        e->setFlag(XRefEntry::Unencrypted, true);
        e->setFlag(XRefEntry::DontRewrite, true);
    }
    markUnencrypted();
}

// ---- Writers ----

class XRef::XRefTableWriter : public XRef::XRefWriter
{
public:
    explicit XRefTableWriter(OutStream *outStrA) : outStr(outStrA) {}
    void startSection(int first, int count) override { outStr->printf("%i %i\r\n", first, count); }
    void writeEntry(Goffset offset, int gen, XRefEntryType type) override
    {
        // The format fixes an entry at 20 bytes, line end included, so readers can seek to one by
        // number. Offset 1234 with generation 0 gives "0000001234 00000 n".
        outStr->printf("%010lli %05i %c\r\n", static_cast<long long>(offset), gen, type == xrefEntryFree ? 'f' : 'n');
    }

private:
    OutStream *outStr;
};

class XRef::XRefStreamWriter : public XRef::XRefWriter
{
public:
    XRefStreamWriter(Array *indexA, GooString *stmBufA, int offsetSizeA)
        : index(indexA), stmBuf(stmBufA), offsetSize(offsetSizeA)
    {
    }
    void startSection(int first, int count) override
    {
        // The Index array is a flat list of pairs, first number then count, in the order the rows
        // are appended.
        index->add(Object(first));
        index->add(Object(count));
    }
    void writeEntry(Goffset offset, int gen, XRefEntryType type) override
    {
        // The largest row is 1 type byte, 8 offset bytes and 2 generation bytes.
        char row[11];
        row[0] = type == xrefEntryFree ? 0 : 1;
        const unsigned long long off = static_cast<unsigned long long>(offset);
        // Stores the offset with its high byte first. With offsetSize 4, offset 0x12345 and
        // generation 0 in use, the row is 01 00 01 23 45 00 00.
        for (int i = offsetSize; i > 0; --i) {
            row[i] = static_cast<char>((off >> ((offsetSize - i) * 8)) & 0xff);
        }
        row[offsetSize + 1] = static_cast<char>((gen >> 8) & 0xff);
        row[offsetSize + 2] = static_cast<char>(gen & 0xff);
        stmBuf->append(row, offsetSize + 3);
    }

private:
    Array *index;
    GooString *stmBuf;
    int offsetSize;
};

class XRef::XRefPreScanWriter : public XRef::XRefWriter
{
public:
    void startSection(int, int) override {}
    void writeEntry(Goffset offset, int, XRefEntryType) override
    {
        // 0xffffffff is the largest offset that four bytes can hold.
        if (offset > 0xffffffffLL) {
            hasOffsetsBeyond4GB = true;
        }
    }

    bool hasOffsetsBeyond4GB = false;
};

// Changes the table as it writes: free entries get new offsets and generations are capped. A wrong
// generation in entry 0 is only reported, and writing goes on.
void XRef::writeXRef(XRefWriter *writer, bool writeAllEntries)
{
    std::scoped_lock locker(mutex);
    if (size > 0 && entryAt(0).gen != 65535) {
        error(errInternal, -1, "XRef::writeXRef, entry 0 of the XRef is invalid (gen != 65535)");
    }
    // Link the free entries: each names the next one above it, the last names 0.
    if (size > 0) {
        // Starting at 0 makes entry 0 the head of the list. With 0, 3 and 7 free, their offsets
        // become 3, 7 and 0.
        int lastFreeEntry = 0;
        for (int i = 0; i < size; ++i) {
            if (entryAt(i).type == xrefEntryFree) {
                entryAt(lastFreeEntry).offset = i;
                lastFreeEntry = i;
            }
        }
        entryAt(lastFreeEntry).offset = 0;
    }

    auto writeRange = [&](int first, int count) {
        writer->startSection(first, count);
        for (int i = first; i < first + count; ++i) {
            XRefEntry &e = entryAt(i);
            if (e.gen > 65535) {
                e.gen = 65535;
            }
            writer->writeEntry(e.offset, e.gen, e.type);
        }
    };

    if (writeAllEntries) {
        writeRange(0, size);
        return;
    }
    int i = 0;
    while (i < size) {
        int j = i;
        // A free entry of generation 0 is a number that was never used, such as the gap slots made
        // by add, and it splits the sections. Removed objects have a generation of at least 1 and
        // are written. If only entry 3 of 0 to 4 is such a gap, the sections are "0 3" and "4 1".
        while (j < size && !(entryAt(j).type == xrefEntryFree && entryAt(j).gen == 0)) {
            ++j;
        }
        if (j > i) {
            writeRange(i, j - i);
            i = j;
        } else {
            ++i;
        }
    }
}

void XRef::writeTableToFile(OutStream *outStr, bool writeAllEntries)
{
    XRefTableWriter writer(outStr);
    outStr->printf("xref\r\n");
    writeXRef(&writer, writeAllEntries);
}

// Fills the buffer with rows and sets only Type, Index and W in the dictionary; other keys are
// left to the caller.
void XRef::writeStreamToBuffer(GooString *stmBuf, Dict *xrefDict, XRef *xref)
{
    stmBuf->clear();

    XRefPreScanWriter prescan;
    // W gives one width for the whole stream, so the offset size must be known before the first
    // row is written.
    writeXRef(&prescan, false);
    const int offsetSize = prescan.hasOffsetsBeyond4GB ? 8 : 4;

    auto index = std::make_unique<Array>(xref);
    XRefStreamWriter writer(index.get(), stmBuf, offsetSize);
    writeXRef(&writer, false);

    xrefDict->set("Type", Object(objName, "XRef"));
    // The writer only borrows the array, so ownership passes to the dictionary after the last
    // section was added.
    xrefDict->set("Index", Object(std::move(index)));
    auto widths = std::make_unique<Array>(xref);
    widths->add(Object(1));
    widths->add(Object(offsetSize));
    widths->add(Object(2));
    xrefDict->set("W", Object(std::move(widths)));
}
