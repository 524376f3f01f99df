/*
 * Finds the numbered objects of a PDF file and returns them parsed. The constructor reads the
 * newest cross-reference section, or has the file scanned when that fails, and takes the trailer
 * and catalog number from it; older sections wait in prevXRefOffset until getEntry meets an entry
 * of type none. Because sections are read from newest to oldest, the section readers fill an entry
 * just while its offset is still -1. fetch looks an entry up, parses the object from the file or
 * from an object stream, and may start one reconstruction of the table when that fails. Locked
 * functions call each other, so the mutex has to be one that the same thread can take again.
 */
#include "objects/XRef.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/ObjectStreamParser.h"
#include "objects/Parser.h"

namespace {

bool isCmdNamed(const Object &o, const char *cmd)
{
    return o.isCmd() && std::strcmp(o.getCmd(), cmd) == 0;
}

// An offset beyond INT_MAX (2147483647) does not fit an int, so places that read file positions
// must accept both number kinds.
bool isIntOrInt64(const Object &o)
{
    return o.isInt() || o.isInt64();
}

// A token or an object without arrays and dictionaries, as section headers are read.
Object getSimpleObj(Parser *parser)
{
    return parser->getObj(true, nullptr, cryptRC4, 0, 0, 0, 0, false, true);
}

// Tells whether start + offset can be formed without overflowing, before a caller uses the sum as
// a stream position. A negative offset, such as the initial -1 of an entry, is refused too.
bool offsetFits(Goffset start, Goffset offset)
{
    Goffset sum;
    return offset >= 0 && !__builtin_add_overflow(start, offset, &sum);
}

} // namespace

XRef::XRefWriter::~XRefWriter() = default;

// The counter is atomic, so tables created in several threads at once get different numbers. The
// increment comes before the return, so the first number is 1 and 0 stays free.
unsigned long long XRef::nextInstanceId()
{
    static std::atomic<unsigned long long> counter{0};
    return ++counter;
}

XRef::XRef() = default;

// Makes a table around a copy of the given trailer, with no file stream attached. A null pointer
// or an object that is no dictionary is ignored.
XRef::XRef(const Object *trailerDictA)
{
    if (trailerDictA && trailerDictA->isDictObject()) {
        trailerDict = trailerDictA->copy();
    }
}

// When a step finds something unusable, it falls back on rebuild(). If that fails as well, the
// constructor returns early with ok false and errCode set to errDamaged, so the caller has to look
// at ok before using the table.
XRef::XRef(BaseStream *strA, Goffset pos, Goffset mainXRefEntriesOffsetA, bool *wasReconstructed, bool reconstruct,
           const std::function<void()> &xrefReconstructedCallback)
    : str(strA), start(strA->getStart()), prevXRefOffset(pos), mainXRefEntriesOffset(mainXRefEntriesOffsetA),
      mainXRefOffset(pos), xrefReconstructedCb(xrefReconstructedCallback)
{
    // Remembers a scan that was asked for, so that pos == 0 does not cause a second one.
    bool rebuilt = false;
    if (reconstruct) {
        if (!rebuild(wasReconstructed)) {
            return;
        }
        rebuilt = true;
    }

    if (pos == 0) {
        // No usable startxref: only scanning can find the objects.
        if (!rebuilt && !rebuild(wasReconstructed)) {
            return;
        }
    } else {
        prevXRefOffset = pos;
        std::vector<Goffset> followedXRefStm;
        // The return value tells just whether an older section follows; success or failure is in
        // ok. Zero in prevXRefOffset marks the end of the chain and stops readXRefUntil.
        if (!readXRef(&prevXRefOffset, &followedXRefStm, nullptr)) {
            prevXRefOffset = 0;
        }
        if (!ok && !rebuild(wasReconstructed)) {
            return;
        }
    }

    if (!trailerDict.isDictObject() && !rebuild(wasReconstructed)) {
        return;
    }

    const Object &sizeObj = trailerDict.getDictPtr()->lookupNF("Size");
    if (sizeObj.isInt()) {
        const int newSize = sizeObj.getInt();
        // Size can enlarge the table but never cuts off entries that were already read. The added
        // entries have type none, which makes getEntry look for them in older sections.
        if (newSize > size && resize(newSize) != newSize && !rebuild(wasReconstructed)) {
            return;
        }
    } else {
        error(errSyntaxWarning, -1, "No valid XRef size in trailer");
    }

    // The unresolved value is wanted here: the number and generation are kept for getCatalog, so a
    // Root that is not a reference is of no use.
    const Object &rootObj = trailerDict.getDictPtr()->lookupNF("Root");
    if (rootObj.isRefObject()) {
        rootNum = rootObj.getRefNumber();
        rootGen = rootObj.getRefValue().gen;
    } else if (!rebuild(wasReconstructed)) {
        return;
    }

    // The trailer came from a parser without a table; its references must resolve through this one.
    trailerDict = Object(trailerDict.getDictPtr()->copy(this));
}

XRef::~XRef() = default;

// Keeps ok and errCode in step with the outcome of the scan. The constructor relies on this when
// it returns early.
bool XRef::rebuild(bool *wasReconstructed)
{
    if (!constructXRef(wasReconstructed, false)) {
        ok = false;
        errCode = errDamaged;
        return false;
    }
    ok = true;
    return true;
}

// Gives the copy its own stream, trailer and entries, so that both tables can be read
// independently; the already parsed object streams are shared through their pointers. Returns null
// when the entries cannot be reserved.
std::unique_ptr<XRef> XRef::copy() const
{
    std::scoped_lock locker(mutex);
    auto xref = std::make_unique<XRef>();
    xref->ownedStr = str->copy();
    xref->str = xref->ownedStr.get();
    xref->encrypted = encrypted;
    xref->ownerPasswordOk = ownerPasswordOk;
    xref->permFlags = permFlags;
    xref->rootNum = rootNum;
    xref->rootGen = rootGen;
    xref->start = start;
    xref->prevXRefOffset = prevXRefOffset;
    xref->mainXRefEntriesOffset = mainXRefEntriesOffset;
    xref->mainXRefOffset = mainXRefOffset;
    xref->xRefStream = xRefStream;
    if (trailerDict.isDictObject()) {
        xref->trailerDict = Object(trailerDict.getDictPtr()->copy(xref.get()));
    }
    xref->encRevision = encRevision;
    xref->encVersion = encVersion;
    xref->encAlgorithm = encAlgorithm;
    xref->encryptMetadata = encryptMetadata;
    xref->keyLength = keyLength;
    std::memcpy(xref->fileKey, fileKey, sizeof(fileKey));

    // reserve also returns 0 for an empty table without capacity, which is no error; hence the
    // second condition.
    if (xref->reserve(size) == 0 && size > 0) {
        error(errSyntaxError, -1, "unable to allocate {0:d} entries", size);
        return nullptr;
    }
    xref->size = size;
    for (int i = 0; i < size; ++i) {
        if (!chunks[i / entriesPerChunk]) {
            // Never touched here, so still in the initial state the copy's entries start in.
            i = (i / entriesPerChunk + 1) * entriesPerChunk - 1;
            // The loop's ++i still runs after this, so i was set to the last index of the chunk.
            // From i = 0 it goes to entriesPerChunk - 1 and then to the first entry of the next
            // chunk.
            continue;
        }
        const XRefEntry &from = peekEntry(i);
        XRefEntry &to = xref->entryAt(i);
        to.offset = from.offset;
        to.gen = from.gen;
        to.type = from.type;
        to.flags = from.flags;
        // Just objects changed in memory are copied. The others can be parsed again from the
        // copied stream, so their entries start with a null object.
        to.obj = from.getFlag(XRefEntry::Updated) ? from.obj.copy() : Object(objNull);
    }
    xref->streamEnds = streamEnds;
    xref->objStrs = objStrs;
    return xref;
}

// Stands in for the entries of chunks that were not allocated; getNumEntry takes their offset from
// here.
const XRefEntry XRef::initialEntry;

// Uses the non-throwing new, so a lack of memory comes back as false instead of an exception. On
// success the entries are in their default state.
bool XRef::allocateChunk(std::unique_ptr<XRefEntry[]> *chunk)
{
    chunk->reset(new (std::nothrow) XRefEntry[entriesPerChunk]);
    if (!*chunk) {
        // What is written to the entry then goes to the scratch entry and is lost, but the process goes on.
        std::fputs("Out of memory\n", stderr);
        return false;
    }
    return true;
}

void XRef::growChunks(int newCapacity)
{
    // Rounds up to whole chunks: a capacity of entriesPerChunk + 1 needs two. The cast comes first
    // so that the addition is not done in int, where a large capacity could overflow.
    const size_t chunksNeeded = (static_cast<size_t>(newCapacity) + entriesPerChunk - 1) / entriesPerChunk;
    if (chunksNeeded > chunks.size()) {
        // At most 32768 block pointers: the entries themselves come later, on first touch.
        chunks.resize(chunksNeeded);
    }
    capacity = std::max(capacity, newCapacity);
}

// Makes room without changing size. Returns the capacity, which may exceed the request, or 0 when
// the limit is reached, so callers compare the result with what they asked for.
int XRef::reserve(int newSize)
{
    std::scoped_lock locker(mutex);
    if (newSize <= capacity) {
        return capacity;
    }
    // Doubling keeps the number of growth steps small when a file adds entries bit by bit. With a
    // capacity of 1000, a request for 5000 goes through 2000 and 4000 to 8000.
    int newCapacity = capacity ? capacity * 2 : entriesPerChunk;
    while (newCapacity < newSize && newCapacity < maxEntries) {
        newCapacity *= 2;
    }
    // The limit applies to the doubled value, so a request somewhat below maxEntries can be
    // refused as well.
    if (newCapacity >= maxEntries) {
        std::fputs("Too large XRef size\n", stderr);
        return 0;
    }
    growChunks(newCapacity);
    return capacity;
}

// Puts the entries from first up to, but not including, last back in their initial state. Chunks
// without memory are skipped, since they count as initial already and touching them would allocate
// them.
void XRef::resetEntries(int first, int last)
{
    entriesChanged();
    for (int i = first; i < last;) {
        const int chunkEnd = std::min(last, (i / entriesPerChunk + 1) * entriesPerChunk);
        if (chunks[i / entriesPerChunk]) {
            for (int k = i; k < chunkEnd; ++k) {
                entryAt(k) = XRefEntry();
            }
        }
        i = chunkEnd;
    }
}

// Returns the size in force afterwards. When the request cannot be met the old size stays, so
// callers detect failure by comparing the result with their request.
int XRef::resize(int newSize)
{
    std::scoped_lock locker(mutex);
    if (newSize > size) {
        if (reserve(newSize) < newSize) {
            return size;
        }
        // Shrinking leaves offsets and types behind in the entries past the end. Without this
        // reset they would look filled in when the table grows again, and the section readers
        // would skip them.
        resetEntries(size, newSize);
    } else {
        // Entries that drop out of the table release the objects they hold; their chunks remain
        // allocated.
        for (int i = newSize; i < size; ++i) {
            if (chunks[i / entriesPerChunk]) {
                entryAt(i).obj = Object(objNull);
            }
        }
    }
    size = newSize;
    return size;
}

void XRef::clearEntries()
{
    // The blocks stay allocated: a caller may still hold the address of an entry while the table is rebuilt
    // under it (a parser marking the stream it reads), and it must find a harmless entry there.
    resetEntries(0, size);
    size = 0;
}

// Returns the scratch entry that stands for a missing one, so getEntry need not return null. It is
// wiped on each call, which drops what an earlier caller wrote to it and also changes what an
// earlier pointer shows.
XRefEntry *XRef::dummy()
{
    dummyEntry = XRefEntry();
    return &dummyEntry;
}

// Never returns null: a negative, out-of-range or unreadable number gives the scratch entry. An
// entry that is already known is returned at once; otherwise its row is read directly or older
// sections are searched.
XRefEntry *XRef::getEntry(int i, bool complainIfMissing)
{
    std::scoped_lock locker(mutex);
    if (i < 0) {
        error(errInternal, -1, "Request for invalid XRef entry [{0:d}]", i);
        return dummy();
    }
    if (i < size && peekEntry(i).type != xrefEntryNone) {
        return &entryAt(i);
    }

    // With a classic table whose first row has a known position, a single row can be read without
    // going through whole sections.
    if (!xRefStream && mainXRefEntriesOffset) {
        if (i >= size) {
            error(errInternal, -1, "Request for out-of-bounds XRef entry [{0:d}]", i);
            return dummy();
        }
        // Rows have a fixed length of 20 bytes, so entry 7 starts 140 bytes after entry 0. The
        // cast keeps the product out of int range limits.
        if (!parseEntry(mainXRefEntriesOffset + 20 * static_cast<Goffset>(i), &entryAt(i))) {
            error(errSyntaxError, -1, "Failed to parse XRef entry [{0:d}].", i);
            return dummy();
        }
        return &entryAt(i);
    }

    readXRefUntil(i);

    // Size is tested after the search, because reading sections or rebuilding the table may have
    // changed it.
    if (i >= size) {
        return dummy();
    }
    XRefEntry &e = entryAt(i);
    if (e.type == xrefEntryNone) {
        if (complainIfMissing) {
            error(errSyntaxError, -1, "Invalid XRef entry {0:d}", i);
        }
        // Marking the entry free records that the search was in vain, so the next request returns
        // at the first test instead of reading sections again. The offset index must follow, since
        // it lists entries of type none but leaves out free ones.
        e.type = xrefEntryFree;
        entriesChanged();
    }
    return &e;
}

Object XRef::fetch(Ref ref, int recursion)
{
    return fetch(ref.num, ref.gen, recursion, nullptr);
}

// Wraps fetchLocked with the lock, the guard against self-reference and the second attempt after a
// reconstruction. An object that is already being read yields null.
Object XRef::fetch(int num, int gen, int recursion, Goffset *endPos)
{
    std::scoped_lock locker(mutex);

    // The pair -1, -1 names no object and is not entered in the set; fetchLocked skips the entry
    // lookup for it.
    const bool guarded = !(num == -1 && gen == -1);
    // The set holds numbers alone, so two generations of one number count as the same object.
    // insert reports false in second when the number is already there.
    if (guarded && !objectsBeingFetched.insert(num).second) {
        // The object refers to itself while it is read.
        return Object(objNull);
    }

    bool retry = false;
    Object result = fetchLocked(num, gen, recursion, endPos, &retry);
    if (guarded) {
        // This has to come before the retry below. With the number still in the set, the second
        // attempt would take itself for a self-reference and return null.
        objectsBeingFetched.erase(num);
    }
    if (retry) {
        return fetch(num, gen, recursion + 1, endPos);
    }
    return result;
}

bool XRef::hasUpdatedEntry() const
{
    for (int i = 0; i < size; ++i) {
        if (!chunks[i / entriesPerChunk]) {
            // Entries of a block never touched were never edited.
            i = (i / entriesPerChunk + 1) * entriesPerChunk - 1;
            continue;
        }
        if (peekEntry(i).getFlag(XRefEntry::Updated)) {
            return true;
        }
    }
    return false;
}

// Tries the object held in memory first, then the object stream or the file position. A free
// entry, a number out of range or a failed parse ends in the lower part, which returns null or
// reconstructs the table and asks fetch to try again.
Object XRef::fetchLocked(int num, int gen, int recursion, Goffset *endPos, bool *retry)
{
    if (num >= 0 && num < size) {
        const XRefEntry *e = getEntry(num);
        // Added and changed objects live in the entry; a removed one holds the value none.
        if (!e->obj.isNullObject()) {
            return e->obj.copy();
        }
        Object result;
        if (e->type == xrefEntryCompressed) {
            if (fetchCompressed(num, recursion, endPos, &result)) {
                return result;
            }
        } else if (e->type == xrefEntryUncompressed) {
            // A copy is passed on because parsing may fetch other objects and so rebuild the
            // table, which resets entries in place while this one is still in use.
            const XRefEntry snapshot{e->offset, e->gen, e->type, e->flags, Object(objNull)};
            if (fetchUncompressed(snapshot, num, gen, recursion, endPos, &result)) {
                return result;
            }
        }
    }

    // A reconstruction is not tried without a file, when the main section is a cross-reference
    // stream, after one has been done, or while one is running. The last case keeps the scan from
    // starting itself again.
    if (!str || xRefStream || xrefReconstructed || constructing) {
        if (endPos) {
            *endPos = -1;
        }
        return Object(objNull);
    }
    if (hasUpdatedEntry()) {
        error(errInternal, -1, "xref num {0:d} not found but needed, document has changes, reconstruct aborted", num);
        // Set although nothing was rebuilt, so that later missing objects return null at the test
        // above instead of checking the entries and reporting the error each time.
        xrefReconstructed = true;
        return Object(objNull);
    }
    error(errInternal, -1, "xref num {0:d} not found but needed, try to reconstruct", num);
    // The catalog number came from the table that proved wrong, so it is dropped before the scan.
    rootNum = -1;
    constructXRef(&xrefReconstructed, false);
    *retry = true;
    return Object(objNull);
}

// For a compressed entry, offset holds the number of the object stream that contains the object,
// and gen holds its index in that stream. Returns false when the container cannot be used, and
// fetchLocked then considers a reconstruction.
bool XRef::fetchCompressed(int num, int recursion, Goffset *endPos, Object *result)
{
    const Goffset objStrNum = entryAt(num).offset;
    // The container must lie in the file directly or be still unread. A compressed container is
    // refused, which rules out chains of object streams inside each other. The range test comes
    // before the casts to int.
    if (objStrNum < 0 || objStrNum >= size ||
        (entryAt(static_cast<int>(objStrNum)).type != xrefEntryUncompressed &&
         entryAt(static_cast<int>(objStrNum)).type != xrefEntryNone)) {
        error(errSyntaxError, -1, "Invalid object stream");
        return false;
    }

    const ObjectStreamParser *objStr = nullptr;
    auto it = objStrs.find(objStrNum);
    if (it != objStrs.end()) {
        objStr = it->second.get();
    } else {
        auto parsed = std::make_shared<const ObjectStreamParser>(this, static_cast<int>(objStrNum), recursion + 1);
        // An unusable stream is not stored, so a later request parses it afresh, perhaps from a
        // corrected entry.
        if (!parsed->isValid()) {
            return false;
        }
        // A nested fetch may have parsed the same stream meanwhile; keep the first.
        auto inserted = objStrs.emplace(objStrNum, std::move(parsed));
        objStr = inserted.first->second.get();
    }

    // Parsing the container can fetch objects and rebuild the table, so the number is checked
    // again and the entry is looked up anew below.
    if (num >= size) {
        return false;
    }
    const XRefEntry &e = entryAt(num);
    // The object has no end position of its own in the file, and -1 says so.
    if (endPos) {
        *endPos = -1;
    }
    *result = objStr->objectAt(e.gen, num);
    return true;
}

// Expects a header such as "12 0 obj" at the entry's offset and parses the value after it. The
// generation must match both the entry and the header; otherwise it returns false and *result is
// left as it was.
bool XRef::fetchUncompressed(const XRefEntry &e, int num, int gen, int recursion, Goffset *endPos, Object *result)
{
    if (e.gen != gen || !offsetFits(start, e.offset)) {
        return false;
    }
    Parser parser(this, str->makeSubStream(start + e.offset, false, 0, Object(objNull)), true);
    Object obj1 = parser.getObj(recursion);
    Object obj2 = parser.getObj(recursion);
    Object obj3 = parser.getObj(recursion);
    // Comparing the numbers in the file with the requested ones catches an offset that leads to a
    // different object or into the middle of one.
    if (!obj1.isInt() || obj1.getInt() != num || !obj2.isInt() || obj2.getInt() != gen || !obj3.isCmd()) {
        return false;
    }

    const char *cmd = obj3.getCmd();
    if (std::strcmp(cmd, "obj") == 0) {
        // Entries flagged Unencrypted are stored in plain form even in an encrypted file, so no
        // key is passed for them.
        const bool decrypt = encrypted && !e.getFlag(XRefEntry::Unencrypted);
        *result = parser.getObj(false, decrypt ? fileKey : nullptr, encAlgorithm, keyLength, num, gen, recursion, false,
                                true);
        if (endPos) {
            *endPos = parser.getStream() ? parser.getPos() : -1;
        }
        return true;
    }

    // Some writers drop the space between the keyword and a number ("12 0 obj12").
    if (std::strlen(cmd) > 3 && std::strncmp(cmd, "obj", 3) == 0) {
        const char *digits = cmd + 3;
        char *end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // be mistaken for a failure.
        errno = 0;
        const long long value = std::strtoll(digits, &end, 0);
        // Takes the suffix just when it is a complete number that fits an int: "obj12" gives 12,
        // while "obj12x" leaves *end on the x and is refused.
        if (end != digits && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX) {
            error(errSyntaxWarning, -1, "Cmd was not obj but {0:s}, assuming the creator meant obj {1:d}", cmd,
                  static_cast<int>(value));
            if (endPos) {
                *endPos = parser.getStream() ? parser.getPos() : -1;
            }
            *result = Object(static_cast<int>(value));
            return true;
        }
    }
    return false;
}

// Rebuilds the table once when the catalog is not a dictionary, and then reads rootNum and rootGen
// again because the scan may have changed them. The result can still be something else, so callers
// must check its type.
Object XRef::getCatalog()
{
    std::scoped_lock locker(mutex);
    Object catalog = fetch(rootNum, rootGen);
    if (catalog.isDictObject()) {
        return catalog;
    }
    // A rebuild replaces every entry; objects changed in memory would be lost.
    if (!modified && constructXRef(nullptr, true)) {
        catalog = fetch(rootNum, rootGen);
    }
    return catalog;
}

bool XRef::isRefEncrypted(Ref r)
{
    std::scoped_lock locker(mutex);

    const XRefEntry *e = getEntry(r.num);
    // An object held in memory does not come from the encrypted bytes of the file.
    if (!e->obj.isNullObject()) {
        return false;
    }
    if (e->type == xrefEntryUncompressed) {
        return encrypted && !e->getFlag(XRefEntry::Unencrypted);
    }
    // A compressed object has no encryption of its own; what counts is whether the stream that
    // contains it is encrypted.
    if (e->type == xrefEntryCompressed) {
        const Goffset objStrNum = e->offset;
        if (objStrNum < 0 || objStrNum >= size) {
            error(errSyntaxError, -1, "XRef::isRefEncrypted - Compressed object offset out of xref bounds");
            return false;
        }
        // Anything other than a stream holds nothing that could be encrypted.
        Object objStr = fetch(static_cast<int>(objStrNum), 0);
        return objStr.isStream() && objStr.getStream()->isEncrypted();
    }
    return false;
}

// Finds the first recorded end at or after streamStart; the binary search needs streamEnds in
// ascending order. With ends at 500 and 900, a start of 600 gives 900, while 950 returns false and
// leaves *streamEnd alone.
bool XRef::getStreamEnd(Goffset streamStart, Goffset *streamEnd)
{
    std::scoped_lock locker(mutex);
    if (streamEnds.empty() || streamStart > streamEnds.back()) {
        return false;
    }
    *streamEnd = *std::lower_bound(streamEnds.begin(), streamEnds.end(), streamStart);
    return true;
}

// Tells which entry's object a file position falls behind, using a sorted list of offset and
// number pairs. The list is built on the first request after a change, so repeated requests cost
// one binary search each. Returns -1 for an empty table.
int XRef::getNumEntry(Goffset offset)
{
    std::scoped_lock locker(mutex);
    if (size == 0) {
        return -1;
    }
    if (numEntryIndexStale) {
        numEntryIndex.clear();
        // Entry 0 is left out because it serves as the answer when no other entry fits.
        for (int i = 1; i < size;) {
            if (!chunks[i / entriesPerChunk]) {
                // Untouched entries all sit at offset -1; among equal offsets only the highest number counts.
                const int chunkEnd = std::min(size, (i / entriesPerChunk + 1) * entriesPerChunk);
                numEntryIndex.emplace_back(initialEntry.offset, chunkEnd - 1);
                i = chunkEnd;
                continue;
            }
            const XRefEntry &e = peekEntry(i);
            if (e.type != xrefEntryFree) {
                numEntryIndex.emplace_back(e.offset, i);
            }
            ++i;
        }
        // Pairs sort by offset and then by number, so among equal offsets the highest number comes
        // last, where the step back below finds it.
        std::sort(numEntryIndex.begin(), numEntryIndex.end());
        numEntryIndexStale = false;
    }
    // The entry with the largest offset below `offset`, the highest number among equal offsets, provided
    // it does not lie before entry 0.
    auto it = std::lower_bound(numEntryIndex.begin(), numEntryIndex.end(), std::make_pair(offset, INT_MIN));
    if (it == numEntryIndex.begin()) {
        return 0;
    }
    // With entry 4 at offset 100 and entry 7 at 300, position 250 finds the pair for 300 and steps
    // back to 4. Position 300 also gives 4, since INT_MIN places the search before the pairs with
    // that same offset.
    --it;
    return it->first >= peekEntry(0).offset ? it->second : 0;
}

void XRef::setEncryption(int permFlagsA, bool ownerPasswordOkA, const unsigned char *fileKeyA, int keyLengthA,
                         int encVersionA, int encRevisionA, CryptAlgorithm encAlgorithmA, bool encryptMetadataA)
{
    std::scoped_lock locker(mutex);
    encrypted = true;
    permFlags = permFlagsA;
    ownerPasswordOk = ownerPasswordOkA;
    // The length decides how many bytes are copied into fileKey, so it is capped at 32 first. The
    // caller's buffer must hold at least the capped number of bytes.
    keyLength = std::min(keyLengthA, 32);
    if (keyLength > 0 && fileKeyA) {
        std::memcpy(fileKey, fileKeyA, keyLength);
    } else {
        // Without a key or with a length below one, the length is set to 0, while the table still
        // counts as encrypted.
        keyLength = 0;
    }
    encVersion = encVersionA;
    encRevision = encRevisionA;
    encAlgorithm = encAlgorithmA;
    encryptMetadata = encryptMetadataA;
}

// Hands out a pointer to the table's own key, not a copy, so it must not be used after the table
// is gone. Without encryption the caller gets a null key of length 0.
void XRef::getEncryptionParameters(unsigned char **fileKeyA, CryptAlgorithm *encAlgorithmA, int *keyLengthA)
{
    std::scoped_lock locker(mutex);
    if (encrypted) {
        *fileKeyA = fileKey;
        *encAlgorithmA = encAlgorithm;
        *keyLengthA = keyLength;
    } else {
        *fileKeyA = nullptr;
        *encAlgorithmA = cryptRC4;
        *keyLengthA = 0;
    }
}

namespace {

// Permission bits in the PDF numbering: bit 1 is the lowest.
constexpr int permPrint = 1 << 2;
constexpr int permChange = 1 << 3;
constexpr int permCopy = 1 << 4;
constexpr int permNotes = 1 << 5;
constexpr int permFillForm = 1 << 8;
constexpr int permAccessibility = 1 << 9;
constexpr int permAssemble = 1 << 10;
// This is bit 12 in the PDF numbering, value 2048. It is consulted from encryption revision 3 on,
// in okToPrintHighRes.
constexpr int permHighResPrint = 1 << 11;

} // namespace

// The owner password grants a permission regardless of the flags, unless the caller asks to
// disregard it; then the flag bit alone decides.
bool XRef::permitted(int bit, bool ignoreOwnerPW) const
{
    std::scoped_lock locker(mutex);
    return (!ignoreOwnerPW && ownerPasswordOk) || (permFlags & bit);
}

bool XRef::okToPrint(bool ignoreOwnerPW) const
{
    return permitted(permPrint, ignoreOwnerPW);
}

bool XRef::okToPrintHighRes(bool ignoreOwnerPW) const
{
    std::scoped_lock locker(mutex);
    if (!encrypted) {
        return true;
    }
    // Revision 2 has no separate bit for high resolution, so the ordinary print permission covers
    // it.
    if (encRevision == 2) {
        return okToPrint(ignoreOwnerPW);
    }
    if (encRevision < 2) {
        return false;
    }
    // Both conditions must hold: flags of 4 allow ordinary printing alone, while 2052 (4 + 2048)
    // allow high resolution too.
    return okToPrint(ignoreOwnerPW) && (permFlags & permHighResPrint);
}

bool XRef::okToChange(bool ignoreOwnerPW) const
{
    return permitted(permChange, ignoreOwnerPW);
}

bool XRef::okToCopy(bool ignoreOwnerPW) const
{
    return permitted(permCopy, ignoreOwnerPW);
}

bool XRef::okToAddNotes(bool ignoreOwnerPW) const
{
    return permitted(permNotes, ignoreOwnerPW);
}

bool XRef::okToFillForm(bool ignoreOwnerPW) const
{
    return permitted(permFillForm, ignoreOwnerPW);
}

bool XRef::okToAccessibility(bool ignoreOwnerPW) const
{
    return permitted(permAccessibility, ignoreOwnerPW);
}

bool XRef::okToAssemble(bool ignoreOwnerPW) const
{
    return permitted(permAssemble, ignoreOwnerPW);
}

// ---- Reading sections ----

bool XRef::readXRef(Goffset *pos, std::vector<Goffset> *followedXRefStm, std::vector<int> *xrefStreamObjsNum)
{
    if (!offsetFits(start, *pos)) {
        ok = false;
        return false;
    }
    ++sectionsRead;

    // The parser gets no table because this one is still being filled, so references in the
    // section remain unresolved.
    Parser parser(nullptr, str->makeSubStream(start + *pos, false, 0, Object(objNull)), true);
    Object obj = getSimpleObj(&parser);
    if (isCmdNamed(obj, "xref")) {
        return readXRefTable(&parser, pos, followedXRefStm, xrefStreamObjsNum);
    }
    // A section that does not start with "xref" must be a stream object, with a header such as "15
    // 0 obj". Anything else ends below with ok false.
    if (obj.isInt()) {
        const int objNum = obj.getInt();
        Object genObj = getSimpleObj(&parser);
        if (genObj.isInt()) {
            Object keyword = getSimpleObj(&parser);
            if (isCmdNamed(keyword, "obj")) {
                Object stream = parser.getObj(0);
                if (stream.isStream()) {
                    // No trailer yet means that this is the newest section, and its form decides
                    // xRefStream for the whole table. A stream reached through XRefStm comes after
                    // readTrailer has stored the trailer, so it does not change the flag.
                    if (trailerDict.isNone()) {
                        xRefStream = true;
                    }
                    if (xrefStreamObjsNum) {
                        xrefStreamObjsNum->push_back(objNum);
                    }
                    return readXRefStream(stream.getStream(), pos);
                }
            }
        }
    }
    ok = false;
    return false;
}

// Reads subsections, each a first number and a count followed by that many rows, until the trailer
// keyword. A header "3 2" is followed by the rows of objects 3 and 4. Returns whether an older
// section follows, with malformed input reported through ok.
bool XRef::readXRefTable(Parser *parser, Goffset *pos, std::vector<Goffset> *followedXRefStm,
                         std::vector<int> *xrefStreamObjsNum)
{
    entriesChanged();
    while (true) {
        Object obj = getSimpleObj(parser);
        if (obj.isInt()) {
            int first = obj.getInt();
            Object countObj = getSimpleObj(parser);
            if (!countObj.isInt()) {
                ok = false;
                return false;
            }
            const int n = countObj.getInt();
            // The subtraction form tests the sum without computing it, since first + n could
            // overflow int.
            if (first < 0 || n < 0 || first > INT_MAX - n) {
                ok = false;
                return false;
            }
            if (first + n > size && resize(first + n) != first + n) {
                error(errSyntaxError, -1, "Invalid 'obj' parameters'");
                ok = false;
                return false;
            }
            for (int i = first; i < first + n; ++i) {
                Object offsetObj = getSimpleObj(parser);
                Object genObj = getSimpleObj(parser);
                Object typeObj = getSimpleObj(parser);
                if (!isIntOrInt64(offsetObj) || !genObj.isInt() || !typeObj.isCmd()) {
                    ok = false;
                    return false;
                }
                XRefEntryType type;
                if (std::strcmp(typeObj.getCmd(), "n") == 0) {
                    type = xrefEntryUncompressed;
                } else if (std::strcmp(typeObj.getCmd(), "f") == 0) {
                    type = xrefEntryFree;
                } else {
                    ok = false;
                    return false;
                }
                XRefEntry &e = entryAt(i);
                // An entry with an offset was set by a newer section and must keep its values; the
                // row is still read so that the parser moves on.
                if (e.offset == -1) {
                    e.offset = offsetObj.getIntOrInt64();
                    e.gen = genObj.getInt();
                    e.type = type;
                    e.flags = 0;
                    e.obj = Object(objNull);
                    // Some writers number the first subsection from 1 although its first row is the head of
                    // the free list, object 0.
                    if (i == 1 && first == 1 && e.offset == 0 && e.gen == 65535 && e.type == xrefEntryFree) {
                        // Shifts the subsection down by one. With a header "1 5" the row just read
                        // becomes entry 0, and ++i goes on with 1, so the five rows fill entries 0
                        // to 4.
                        i = first = 0;
                        entryAt(0) = XRefEntry{0, 65535, xrefEntryFree, 0, Object(objNull)};
                        // The first row was stored here before the shift was noticed. Clearing it
                        // brings the offset back to -1, so that the next row can be stored.
                        entryAt(1) = XRefEntry();
                    }
                }
                lastXRefEntryNum = std::max(lastXRefEntryNum, i);
            }
        } else if (isCmdNamed(obj, "trailer")) {
            return readTrailer(parser, pos, followedXRefStm, xrefStreamObjsNum);
        } else {
            ok = false;
            return false;
        }
    }
}

bool XRef::readTrailer(Parser *parser, Goffset *pos, std::vector<Goffset> *followedXRefStm,
                       std::vector<int> *xrefStreamObjsNum)
{
    Object dict = parser->getObj(0);
    if (!dict.isDictObject()) {
        ok = false;
        return false;
    }

    bool more = false;
    const Object &prev = dict.getDictPtr()->lookupNF("Prev");
    Goffset prevPos = 0;
    bool havePrev = false;
    if (isIntOrInt64(prev)) {
        prevPos = prev.getIntOrInt64();
        havePrev = true;
    } else if (prev.isRefObject()) {
        // Some writers store Prev as a reference; its number is meant as the offset.
        prevPos = static_cast<unsigned int>(prev.getRefNumber());
        havePrev = true;
    }
    if (havePrev) {
        // A Prev that points to the section itself ends the chain with a warning, and the entries
        // read so far are kept.
        if (prevPos == *pos) {
            error(errSyntaxWarning, -1, "Infinite loop in xref table");
        } else {
            *pos = prevPos;
            more = true;
        }
    }

    // The first trailer read is the newest and stays. It must be stored before XRefStm is
    // followed, because readXRef takes a missing trailer as the sign of the main section.
    if (trailerDict.isNone()) {
        trailerDict = dict.copy();
    }

    // A file can have both a classic table and a stream with further entries. The stream is read
    // right after its table, so its entries take precedence over those of older sections.
    Object xrefStm = dict.getDictPtr()->lookup("XRefStm");
    if (isIntOrInt64(xrefStm) && ok) {
        Goffset streamPos = xrefStm.getIntOrInt64();
        // A stream position met twice means that the sections refer to each other in a circle,
        // which would otherwise recurse without end.
        if (std::find(followedXRefStm->begin(), followedXRefStm->end(), streamPos) != followedXRefStm->end()) {
            ok = false;
        } else if (followedXRefStm->size() > 4096) {
            error(errSyntaxError, -1, "File has more than 4096 XRefStm, aborting");
            ok = false;
        } else {
            followedXRefStm->push_back(streamPos);
            // The return value is ignored and streamPos is local, so a Prev in that stream does
            // not alter the main chain. Just ok is checked afterwards.
            readXRef(&streamPos, followedXRefStm, xrefStreamObjsNum);
        }
        if (!ok) {
            return false;
        }
    }
    return more;
}

bool XRef::readXRefStream(Stream *xrefStr, Goffset *pos)
{
    // Stays false until the whole section has been read, so each early return below counts as a
    // failure.
    ok = false;
    Dict *dict = xrefStr->getDict();

    const Object &sizeObj = dict->lookupNF("Size");
    if (!sizeObj.isInt()) {
        return false;
    }
    const int newSize = sizeObj.getInt();
    if (newSize < 0) {
        return false;
    }
    if (newSize > size && resize(newSize) != newSize) {
        error(errSyntaxError, -1, "Invalid 'size' parameter");
        return false;
    }

    const Object &wObj = dict->lookupNF("W");
    if (!wObj.isArray() || wObj.getArray()->getLength() < 3) {
        return false;
    }
    // The largest widths add up to 20, the size of the row buffer in readXRefStreamSection.
    // Raising one of them requires a larger buffer there.
    static constexpr int maxWidths[3] = {4, 8, 8};
    int w[3];
    for (int i = 0; i < 3; ++i) {
        Object wi = wObj.getArray()->get(i);
        if (!wi.isInt()) {
            return false;
        }
        w[i] = wi.getInt();
        if (w[i] < 0 || w[i] > maxWidths[i]) {
            return false;
        }
    }

    if (!xrefStr->rewind()) {
        return false;
    }

    const Object &index = dict->lookupNF("Index");
    bool sectionsOk = true;
    if (index.isArray()) {
        Array *a = index.getArray();
        // Index holds pairs of first number and count, and an odd value at the end is ignored. [0
        // 3 10 2] describes entries 0 to 2 and then 10 and 11. Without Index, one run covers 0 up
        // to Size.
        for (int i = 0; i + 1 < a->getLength(); i += 2) {
            Object firstObj = a->get(i);
            Object countObj = a->get(i + 1);
            if (!firstObj.isInt() || !countObj.isInt() || firstObj.getInt() < 0 || countObj.getInt() < 0 ||
                !readXRefStreamSection(xrefStr, w, firstObj.getInt(), countObj.getInt())) {
                sectionsOk = false;
                break;
            }
        }
    } else {
        sectionsOk = readXRefStreamSection(xrefStr, w, 0, newSize);
    }
    // The stream is closed before the result is tested, so that a failed section closes it too.
    xrefStr->close();
    if (!sectionsOk) {
        return false;
    }

    bool more = false;
    const Object &prev = dict->lookupNF("Prev");
    if (prev.isInt() && prev.getInt() >= 0) {
        *pos = prev.getInt();
        more = true;
    } else if (prev.isInt64() && prev.getInt64() >= 0) {
        *pos = prev.getInt64();
        more = true;
    }

    if (trailerDict.isNone()) {
        trailerDict = xrefStr->getDictObject()->copy();
    }
    ok = true;
    return more;
}

// Decodes n rows whose three fields have the widths in w, most significant byte first. With widths
// 1, 2 and 1, the bytes 01 0F A0 00 give type 1, offset 4000 and generation 0. The rows stored
// before a failure remain in the table.
bool XRef::readXRefStreamSection(Stream *xrefStr, const int *w, int first, int n)
{
    entriesChanged();
    if (first < 0 || n < 0 || first > INT_MAX - n) {
        return false;
    }
    if (first + n > size && resize(first + n) != first + n) {
        error(errSyntaxError, -1, "Invalid 'first' or 'n' inside xref table");
        return false;
    }
    if (n < 1) {
        return true;
    }

    const int rowLength = w[0] + w[1] + w[2];
    unsigned char row[20];
    for (int i = first; i < first + n; ++i) {
        if (xrefStr->fetchChars(rowLength, row) != rowLength) {
            return false;
        }
        const unsigned char *p = row;
        // A type field of width 0 is absent from the rows, and its default is 1, an uncompressed
        // object.
        unsigned long long type = w[0] == 0 ? 1 : 0;
        for (int k = 0; k < w[0]; ++k) {
            type = (type << 8) | *p++;
        }
        unsigned long long offset = 0;
        for (int k = 0; k < w[1]; ++k) {
            offset = (offset << 8) | *p++;
        }
        unsigned long long gen = 0;
        for (int k = 0; k < w[2]; ++k) {
            gen = (gen << 8) | *p++;
        }
        // A field of eight bytes can exceed the signed range, and the cast to Goffset would then
        // turn it negative.
        if (offset > static_cast<unsigned long long>(LLONG_MAX)) {
            error(errSyntaxError, -1, "Offset inside xref table too large for fseek");
            return false;
        }
        if (gen > static_cast<unsigned long long>(INT_MAX)) {
            // Entry 0 heads the free list with generation 65535. Four bytes of ones are accepted
            // there as that value, while for other entries such a number is an error.
            if (i == 0 && gen == 0xffffffffULL) {
                gen = 65535;
            } else {
                error(errSyntaxError, -1, "Gen inside xref table too large (bigger than INT_MAX)");
                return false;
            }
        }
        XRefEntry &e = entryAt(i);
        if (e.offset == -1) {
            switch (type) {
            case 0:
                e.type = xrefEntryFree;
                break;
            case 1:
                e.type = xrefEntryUncompressed;
                break;
            // Here offset is the number of the containing object stream and gen the index in it,
            // as fetchCompressed expects.
            case 2:
                e.type = xrefEntryCompressed;
                break;
            default:
                return false;
            }
            e.offset = static_cast<Goffset>(offset);
            e.gen = static_cast<int>(gen);
        }
    }
    return true;
}

// Reads older sections until the given entry is filled in, or the whole chain for -1. A number at
// or beyond size is not searched for. Returns ok, which does not tell whether the entry was found.
bool XRef::readXRefUntil(int untilEntryNum, std::vector<int> *xrefStreamObjsNum)
{
    std::set<Goffset> visited;
    auto wanted = [&] {
        return untilEntryNum == -1 || (untilEntryNum < size && peekEntry(untilEntryNum).type == xrefEntryNone);
    };
    while (prevXRefOffset && wanted()) {
        // Positions seen during this call are remembered, so a chain such as 900, 400, 900 is
        // noticed on its third step and leads to a scan instead of an endless loop.
        if (!visited.insert(prevXRefOffset).second) {
            error(errSyntaxError, -1, "Circular XRef");
            rebuildAfterReadFailure();
            break;
        }
        std::vector<Goffset> followedXRefStm;
        if (!readXRef(&prevXRefOffset, &followedXRefStm, xrefStreamObjsNum)) {
            prevXRefOffset = 0;
        }
        // Besides a failed read, a chain that ends with the entry still unset is a reason to scan
        // the file, since the object may exist without being listed.
        if (!ok || (untilEntryNum != -1 && !prevXRefOffset && wanted())) {
            rebuildAfterReadFailure();
            break;
        }
    }
    return ok;
}

// Leaves ok as it is when no scan is allowed, so after a failed read the caller still sees the
// failure.
void XRef::rebuildAfterReadFailure()
{
    // A rebuild replaces every entry; objects changed in memory would be lost.
    if (xRefStream || modified) {
        return;
    }
    if (!constructXRef(nullptr, false)) {
        ok = false;
        errCode = errDamaged;
    } else {
        ok = true;
    }
}

// Reads one row of a classic table, such as "0000000016 00000 n" for offset 16 and generation 0.
// The position is used as given, without adding start. The entry is written after the three tokens
// have been checked, so a failure leaves it unchanged.
bool XRef::parseEntry(Goffset offset, XRefEntry *entry)
{
    if (offset < 0) {
        return false;
    }
    Parser parser(nullptr, str->makeSubStream(offset, false, 0, Object(objNull)), true);
    Object offsetObj = parser.getObj(0);
    Object genObj = parser.getObj(0);
    Object typeObj = parser.getObj(0);
    if (!isIntOrInt64(offsetObj) || !genObj.isInt() || !typeObj.isCmd()) {
        return false;
    }
    XRefEntryType type;
    if (std::strcmp(typeObj.getCmd(), "n") == 0) {
        type = xrefEntryUncompressed;
    } else if (std::strcmp(typeObj.getCmd(), "f") == 0) {
        type = xrefEntryFree;
    } else {
        return false;
    }
    entriesChanged();
    entry->offset = offsetObj.getIntOrInt64();
    entry->gen = genObj.getInt();
    entry->type = type;
    entry->obj = Object(objNull);
    entry->flags = 0;
    return true;
}
