/*
 * Decodes the hint tables of a linearized PDF, which say where each page's objects,
 * cross-reference rows and bytes lie before the main table has been read. The constructor takes
 * the page count and first-page data from the linearization dictionary and the cross-reference
 * table and sizes the page arrays; readHintStreams then copies the hint stream out of the file,
 * decrypts and parses it, and parseTables reads the page offset table and after it the shared
 * object table. That order matters, because the shared table uses the page table's header. Index 0
 * of the page arrays is the page shown first, not page 1. `ok` is true at the end only if both
 * tables were read completely.
 */
#include "document/HintTables.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/Error.h"
#include "base/gmem.h"
#include "document/Linearization.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/Parser.h"
#include "objects/SecurityHandler.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// Counts of pages, shared references and groups at or above this leave no room for the checked allocations.
constexpr uint32_t maxHintCount = 0x1FFFFFFF;
// The hint tables count rows of a classic cross-reference table.
constexpr uint32_t xrefRowLength = 20;
// A group's MD5 signature, which nothing here reads.
constexpr int signatureWords = 4;
// The hint streams are copied in pieces, so memory follows the bytes the file really has, not the lengths it
// claims.
constexpr unsigned int copyChunk = 65536;

// How a copy ended. Both failures make readHintStreams give up, but only endOfFile gets a warning
// there.
enum class CopyResult
{
    done,
    rewindFailed,
    endOfFile
};

// Appends `length` bytes of the file from `offset` (counted from the file's start) to `out`.
CopyResult appendFileBytes(BaseStream *file, unsigned int offset, unsigned int length, std::vector<char> *out)
{
    std::unique_ptr<Stream> sub = file->makeSubStream(file->getStart() + offset, true, length, Object(objNull));
    if (!sub->rewind()) {
        return CopyResult::rewindFailed;
    }
    unsigned int copied = 0;
    while (copied < length) {
        // A length of 100000 is read as 65536 and then 34464 bytes. A forged length of 4 GB on a
        // small file enlarges the vector by no more than one piece beyond the real data before the
        // short read ends the loop.
        const unsigned int todo = std::min(length - copied, copyChunk);
        const size_t old = out->size();
        out->resize(old + todo);
        const int got = sub->fetchChars(static_cast<int>(todo), reinterpret_cast<unsigned char *>(out->data() + old));
        // Cut back to what was really read, so that no zero filler stays behind the data; a
        // negative result counts as nothing.
        out->resize(old + static_cast<size_t>(std::max(got, 0)));
        copied += static_cast<unsigned int>(std::max(got, 0));
        if (got < static_cast<int>(todo)) {
            break;
        }
    }
    sub->close();
    return copied < length ? CopyResult::endOfFile : CopyResult::done;
}

} // namespace

//------------------------------------------------------------------------
// HintBitReader
//------------------------------------------------------------------------

HintBitReader::HintBitReader(Stream *strA) : str(strA) {}

// Loads the next byte for readBits, refilling the buffer when it is used up. endOfData is set only
// when a byte is needed and none is left, so data that stops exactly after the last field does not
// count as cut short.
bool HintBitReader::nextByte()
{
    if (bufPos == bufLen) {
        bufPos = 0;
        bufLen = std::max(str->fetchChars(static_cast<int>(sizeof buf), buf), 0);
        if (bufLen == 0) {
            endOfData = true;
            return false;
        }
    }
    byte = buf[bufPos++];
    bitsLeft = 8;
    return true;
}

// Reads n bits, highest first. From the byte 0xB4 (10110100), readBits(3) gives 5 (101) and then
// readBits(5) gives 20 (10100). With n = 0 it returns 0 and uses no data, which the tables rely on
// for zero-width fields. The failure value 0xFFFFFFFF is also a possible 32-bit field, so callers
// have to ask atEnd() to tell them apart. A width above 32 would lose its top bits; the header
// readers refuse such widths.
uint32_t HintBitReader::readBits(int n)
{
    if (n < 0) {
        return 0xFFFFFFFF;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (endOfData || (bitsLeft == 0 && !nextByte())) {
            return 0xFFFFFFFF;
        }
        --bitsLeft;
        value = (value << 1) | ((byte >> bitsLeft) & 1);
    }
    return value;
}

//------------------------------------------------------------------------
// HintTables
//------------------------------------------------------------------------

template <class T> HintTables::Array<T> HintTables::allocZeroed(int n)
{
    void *p = checkedAllocCount(n, static_cast<int>(sizeof(T)), true);
    if (p) {
        // Zeroed so that entries a damaged table never reaches read as 0 and not as stray memory.
        std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
    }
    return Array<T>(static_cast<T *>(p));
}

HintTables::HintTables(BaseStream *file, LinearizationParams *linearization, XRef *xref, SecurityHandler *secHdlr)
{
    mainXRefEntriesOffset = linearization->getMainXRefEntriesOffset();
    nPages = linearization->getNumPages();
    pageFirst = linearization->getFirstPageNumber();
    pageEndFirst = linearization->getFirstPageEnd();
    pageObjectFirst = linearization->getFirstPageObject();
    xrefSize = xref->getEntryCount();

    if (pageObjectFirst < 0 || pageObjectFirst >= xrefSize) {
        error(errSyntaxWarning, -1, "Invalid reference for first page object ({0:d}) in linearization table ",
              pageObjectFirst);
        // Object 0 heads the free list of a classic table, so this normally leads to the second
        // warning below and a first page offset of 0.
        pageObjectFirst = 0;
    }
    XRefEntryType firstType;
    Goffset firstOffset;
    {
        // Another thread's fetch may rebuild the table while the entry is read.
        std::scoped_lock tableLock(*xref);
        const XRefEntry *entry = xref->getEntry(pageObjectFirst, false);
        firstType = entry->type;
        firstOffset = entry->offset;
    }
    // Only an uncompressed entry's offset is a position in the file; an object inside an object
    // stream has none of its own.
    if (firstType == xrefEntryUncompressed) {
        pageOffsetFirst = firstOffset;
    } else {
        error(errSyntaxWarning, -1, "No XRef entry for first page object");
        pageOffsetFirst = 0;
    }

    // Every page has a page object of its own, so a file cannot have more pages than objects; without this
    // bound a forged count would size the arrays below.
    if (static_cast<uint32_t>(nPages) >= maxHintCount || nPages > xrefSize) {
        // A negative count ends here as well, since -1 becomes 0xFFFFFFFF when taken as unsigned.
        // With nPages at 0, parsePageOffsetTable refuses the table, so `ok` ends up false.
        error(errSyntaxWarning, -1, "Invalid number of pages ({0:d}) for hints table", nPages);
        nPages = 0;
    } else if (!allocatePageArrays()) {
        error(errSyntaxWarning, -1, "Failed to allocate memory for hints table");
        nPages = 0;
    }

    // Provisional: readHintStreams clears it on each failure, and otherwise sets it to the result
    // of parseTables.
    ok = true;
    readHintStreams(file, linearization, xref, secHdlr);
}

HintTables::~HintTables() = default;

// All arrays are requested before any is tested. After a partial failure the ones that succeeded
// stay owned by their members, and the caller sets nPages to 0 so that they are not used.
bool HintTables::allocatePageArrays()
{
    nObjects = allocZeroed<unsigned int>(nPages);
    pageObjectNum = allocZeroed<int>(nPages);
    xRefOffset = allocZeroed<unsigned int>(nPages);
    pageLength = allocZeroed<unsigned int>(nPages);
    pageOffset = allocZeroed<Goffset>(nPages);
    numSharedObject = allocZeroed<unsigned int>(nPages);
    sharedIdStart = allocZeroed<uint64_t>(nPages);
    return nObjects && pageObjectNum && xRefOffset && pageLength && pageOffset && numSharedObject && sharedIdStart;
}

// The index is a position in the tables, with the first page at 0, and must be below the page
// count; it is not checked here. The span points into sharedObjectIds and is valid only as long as
// this object.
std::span<const unsigned int> HintTables::getPageSharedObjectIds(int i) const
{
    // Tables that ended early hold fewer identifiers than their counts say.
    const uint64_t start = sharedIdStart[i];
    if (start >= sharedObjectIds.size()) {
        return {};
    }
    // With 10 identifiers stored, a page that starts at 8 and claims 5 gets 2.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(numSharedObject[i], sharedObjectIds.size() - start));
    return {sharedObjectIds.data() + start, n};
}

// Translates a page number counted from 1 into a table position, and returns 0 for a page out of
// range. With pageFirst 2, page 3 is at position 0, pages 1 and 2 move up to positions 1 and 2,
// and page 4 stays at position 3.
int HintTables::firstObjectOfPage(int page) const
{
    if (page < 1 || page > nPages) {
        return 0;
    }
    // The tables list the first page first and the others after it in page order.
    const int p = page - 1;
    if (p > pageFirst) {
        return pageObjectNum[p];
    }
    if (p < pageFirst) {
        return pageObjectNum[p + 1];
    }
    return pageObjectNum[0];
}

void HintTables::readHintStreams(BaseStream *file, LinearizationParams *linearization, XRef *xref,
                                 SecurityHandler *secHdlr)
{
    hintsOffset = linearization->getPrimaryHintOffset();
    hintsLength = linearization->getPrimaryHintLength();
    hintsOffset2 = linearization->getSecondaryHintOffset();
    hintsLength2 = linearization->getSecondaryHintLength();
    // Without any hint stream there is nothing to report, so this fails without a warning.
    if (hintsLength == 0 && hintsLength2 == 0) {
        ok = false;
        return;
    }

    // The overflow stream continues the primary one: together they hold one hint stream object.
    std::vector<char> buf;
    const struct
    {
        unsigned int offset, length;
        const char *eofMessage;
    } parts[] = {{hintsOffset, hintsLength, "Found EOF while reading hints"},
                 {hintsOffset2, hintsLength2, "Found EOF while reading hints2"}};
    for (const auto &part : parts) {
        // An absent part is skipped, which is the usual case for the overflow stream.
        if (part.offset == 0 || part.length == 0) {
            continue;
        }
        const CopyResult result = appendFileBytes(file, part.offset, part.length, &buf);
        if (result == CopyResult::endOfFile) {
            error(errSyntaxWarning, -1, part.eofMessage);
        }
        if (result != CopyResult::done) {
            ok = false;
            return;
        }
    }

    Parser parser(xref, std::make_unique<MemStream>(buf.data(), 0, static_cast<Goffset>(buf.size()), Object(objNull)),
                  true);
    // The copied bytes start with the object's own header, such as "12 0 obj". Its two numbers are
    // needed before the stream can be read, because the PDF ciphers other than AES-256 mix them
    // into the key of each object.
    Object num = parser.getObj();
    Object gen = parser.getObj();
    Object cmd = parser.getObj();
    Object hints;
    if (num.isInt() && gen.isInt() && cmd.isCmd() && std::strcmp(cmd.getCmd(), "obj") == 0) {
        const bool decrypt = secHdlr && !secHdlr->isUnencrypted();
        hints = parser.getObj(false, decrypt ? secHdlr->getFileKeyBytes() : nullptr,
                              decrypt ? secHdlr->getCipherAlgorithm() : cryptNone,
                              decrypt ? secHdlr->getFileKeyLength() : 0, num.getInt(), gen.getInt());
    }
    if (!hints.isStream()) {
        error(errSyntaxWarning, -1, "Failed parsing hints table object");
        ok = false;
        return;
    }
    int sharedTableOffset = 0;
    // S is where the shared object table starts in the decoded stream. The page offset table is at
    // position 0, so a value below 1 cannot be right.
    if (!hints.streamGetDict()->lookupInt("S", std::nullopt, &sharedTableOffset) || sharedTableOffset < 1) {
        error(errSyntaxWarning, -1, "Invalid shared object hint table offset");
        ok = false;
        return;
    }
    ok = parseTables(hints.getStream(), sharedTableOffset);
}

bool HintTables::parseTables(Stream *str, int sharedTableOffset)
{
    if (!str->rewind()) {
        return false;
    }
    bool result = parsePageOffsetTable(str);
    if (result) {
        // The bit reader fetches whole buffers, so the stream may already stand beyond the point
        // where the page table stopped. The shared table is therefore found by starting over and
        // skipping S bytes.
        result = str->rewind();
        if (result) {
            str->discardChars(static_cast<unsigned int>(sharedTableOffset));
            result = parseSharedObjectTable(str);
        }
    }
    str->close();
    return result;
}

// Reads the 36-byte header field by field. Fields that nothing uses later must still be read,
// since the position of each one depends on those before it.
bool HintTables::readPageOffsetHeader(HintBitReader *reader)
{
    PageOffsetHeader &h = pageHeader;
    h.leastObjects = reader->readBits(32);
    h.firstPageLocation = reader->readBits(32);
    // Offsets in the hint tables leave out the primary hint stream itself.
    if (h.firstPageLocation >= hintsOffset) {
        h.firstPageLocation += hintsLength;
    }
    h.objectsDeltaBits = reader->readBits(16);
    h.leastPageLength = reader->readBits(32);
    h.pageLengthDeltaBits = reader->readBits(16);
    h.leastContentOffset = reader->readBits(32);
    h.contentOffsetDeltaBits = reader->readBits(16);
    h.leastContentLength = reader->readBits(32);
    h.contentLengthDeltaBits = reader->readBits(16);
    h.sharedCountBits = reader->readBits(16);
    h.sharedIdBits = reader->readBits(16);
    h.numeratorBits = reader->readBits(16);
    h.denominator = reader->readBits(16);

    // Each page has at least its page object, so 0 is damage. Clearing nPages makes
    // firstObjectOfPage answer 0 for every page.
    if (h.leastObjects == 0) {
        error(errSyntaxWarning, -1, "Invalid least number of objects reading page offset hints table");
        nPages = 0;
        return false;
    }
    if (h.objectsDeltaBits > 32) {
        error(errSyntaxWarning, -1,
              "Invalid number of bits needed to represent the difference between the greatest and least number of "
              "objects in a page");
        nPages = 0;
        return false;
    }
    // readBits returns 32 bits, so wider fields cannot be represented. A header that breaks off
    // before the last of these widths fails here or in the check above, because missing fields
    // read as 0xFFFFFFFF. The denominator is not a width and is left out.
    for (uint32_t bits : {h.pageLengthDeltaBits, h.contentOffsetDeltaBits, h.contentLengthDeltaBits, h.sharedCountBits,
                          h.sharedIdBits, h.numeratorBits}) {
        if (bits > 32) {
            error(errSyntaxWarning, -1, "Invalid number of bits reading page offset hints table");
            return false;
        }
    }
    return true;
}

bool HintTables::parsePageOffsetTable(Stream *str)
{
    if (nPages < 1) {
        error(errSyntaxWarning, -1, "Invalid number of pages reading page offset hints table");
        return false;
    }
    HintBitReader reader(str);
    if (!readPageOffsetHeader(&reader)) {
        return false;
    }
    const PageOffsetHeader &h = pageHeader;

    for (int i = 0; i < nPages && !reader.atEnd(); ++i) {
        // The table stores only the excess over the smallest page: with a least count of 3, a
        // stored 5 means 8 objects. A width of 0 gives every page the least count.
        nObjects[i] = h.leastObjects + reader.readBits(static_cast<int>(h.objectsDeltaBits));
    }
    if (reader.atEnd()) {
        return false;
    }

    // The first page's objects come after all others in the numbering; the other pages follow from object 1.
    nObjects[0] = 0;
    // The row of object 0 is skipped, so this is where the row of object 1 starts.
    xRefOffset[0] = mainXRefEntriesOffset + xrefRowLength;
    pageObjectNum[0] = 1;
    // With 3 and 4 objects at positions 1 and 2, positions 1 to 3 get the first objects 1, 4 and
    // 8, and their rows start 20, 80 and 160 bytes into the main table. The zero count at position
    // 0 is what lets position 1 begin at object 1.
    for (int i = 1; i < nPages; ++i) {
        xRefOffset[i] = xRefOffset[i - 1] + xrefRowLength * nObjects[i - 1];
        // Unsigned, so that forged counts wrap instead of overflowing; the document refuses what results.
        pageObjectNum[i] = static_cast<int>(static_cast<uint32_t>(pageObjectNum[i - 1]) + nObjects[i - 1]);
    }
    // Set only after the loop, which needed the 1 as its starting value.
    pageObjectNum[0] = pageObjectFirst;

    // Each column of the table begins on a byte boundary, so the unused bits of the last byte are
    // dropped first. Without this every value of the next column would be shifted.
    reader.resetBits();
    for (int i = 0; i < nPages && !reader.atEnd(); ++i) {
        pageLength[i] = h.leastPageLength + reader.readBits(static_cast<int>(h.pageLengthDeltaBits));
    }
    if (reader.atEnd() || !readSharedObjectReferences(&reader)) {
        return false;
    }

    // Each entry starts where the one before it ends: from 1000 with lengths 500 and 300, the
    // offsets are 1000, 1500 and 1800.
    pageOffset[0] = pageOffsetFirst;
    for (int i = 1; i < nPages; ++i) {
        pageOffset[i] = pageOffset[i - 1] + pageLength[i - 1];
    }
    // The content-stream offsets and lengths and the fractional positions that follow are not needed.
    return !reader.atEnd();
}

// Reads two columns, the number of shared groups of each page and then all identifiers in one run.
// sharedIdStart holds the running total, so counts of 2, 0 and 3 give the starts 0, 2 and 2. If
// the identifiers break off, those already read are kept, and getPageSharedObjectIds cuts its
// result to fit.
bool HintTables::readSharedObjectReferences(HintBitReader *reader)
{
    const PageOffsetHeader &h = pageHeader;
    const int countBits = static_cast<int>(h.sharedCountBits);
    const int idBits = static_cast<int>(h.sharedIdBits);

    reader->resetBits();
    reader->readBits(countBits); // the first page's count: its shared objects are in its own section
    numSharedObject[0] = 0;
    // 64 bits wide, since the counts of many pages together can exceed 32 bits.
    uint64_t total = 0;
    for (int i = 1; i < nPages; ++i) {
        const uint32_t count = reader->readBits(countBits);
        // A page names each group once and identifiers have idBits bits, so more than 2^idBits is damage; this
        // also keeps zero-bit identifiers, which cost no data, from filling memory.
        if (count >= maxHintCount || (idBits < 32 && count > (uint32_t{1} << idBits))) {
            // Identifiers of 3 bits allow at most 8 groups on a page. The limit is not computed
            // for 32 bits, where the shift would be undefined. A count missing from the data reads
            // as 0xFFFFFFFF and is refused here too.
            error(errSyntaxWarning, -1, "Invalid number of shared objects");
            numSharedObject[i] = 0;
            return false;
        }
        numSharedObject[i] = count;
        sharedIdStart[i] = total;
        total += count;
    }
    // This matters for a document of one page, where the loop above has no counts to check.
    if (reader->atEnd()) {
        return false;
    }

    reader->resetBits();
    for (int i = 1; i < nPages; ++i) {
        for (uint32_t j = 0; j < numSharedObject[i]; ++j) {
            const uint32_t id = reader->readBits(idBits);
            // Tested before storing, so that the failure value is not taken for an identifier.
            if (reader->atEnd()) {
                return false;
            }
            sharedObjectIds.push_back(id);
        }
    }
    return true;
}

// Reads the 24-byte header and checks it before anything is allocated. Once it returns true, the
// group counts fit in an int, there is at least one group, and the first page's groups are no more
// than the total, which the index arithmetic of parseSharedObjectTable depends on.
bool HintTables::readSharedObjectHeader(HintBitReader *reader)
{
    SharedObjectHeader &h = sharedHeader;
    h.firstObjectNumber = reader->readBits(32);
    h.firstObjectLocation = reader->readBits(32);
    h.firstPageGroups = reader->readBits(32);
    h.groups = reader->readBits(32);
    h.groupObjectsBits = reader->readBits(16);
    h.leastGroupLength = reader->readBits(32);
    h.groupLengthDeltaBits = reader->readBits(16);

    // Each group holds objects of its own, so there cannot be more groups than objects.
    if (h.groups < 1 || h.groups >= maxHintCount || h.groups > static_cast<uint32_t>(xrefSize)) {
        error(errSyntaxWarning, -1, "Invalid number of shared object groups");
        return false;
    }
    if (h.firstPageGroups < 1 || h.firstPageGroups > h.groups) {
        error(errSyntaxWarning, -1, "Invalid number of first page shared object groups");
        return false;
    }
    if (h.groupObjectsBits > 32 || h.groupLengthDeltaBits > 32) {
        error(errSyntaxWarning, -1, "Invalid shared object groups bit length");
        return false;
    }
    return true;
}

// Fills one array after another, each from its own column: lengths, signature flags, signatures
// and object counts. Groups 0 to u - 1 belong to the first page and the rest are shared by other
// pages. It needs the page header to have been read already.
bool HintTables::parseSharedObjectTable(Stream *str)
{
    HintBitReader reader(str);
    if (!readSharedObjectHeader(&reader)) {
        return false;
    }
    const SharedObjectHeader &h = sharedHeader;
    const int n = static_cast<int>(h.groups);
    const int u = static_cast<int>(h.firstPageGroups);

    groupLength = allocZeroed<unsigned int>(n);
    groupOffset = allocZeroed<unsigned int>(n);
    groupHasSignatureFlag = allocZeroed<unsigned int>(n);
    groupNumObjects = allocZeroed<unsigned int>(n);
    groupXRefOffset = allocZeroed<unsigned int>(n);
    if (!groupLength || !groupOffset || !groupHasSignatureFlag || !groupNumObjects || !groupXRefOffset) {
        error(errSyntaxWarning, -1, "Failed to allocate memory for shared object groups");
        return false;
    }
    // Set only once all arrays exist, so the count never promises entries that were not allocated.
    nSharedGroups = n;
    if (reader.atEnd()) {
        return false;
    }

    reader.resetBits();
    for (int g = 0; g < n && !reader.atEnd(); ++g) {
        groupLength[g] = h.leastGroupLength + reader.readBits(static_cast<int>(h.groupLengthDeltaBits));
    }
    if (reader.atEnd()) {
        return false;
    }

    // The first page's groups lie in its own section, the others from the table's first location on.
    groupOffset[0] = pageHeader.firstPageLocation;
    for (int g = 1; g < u; ++g) {
        groupOffset[g] = groupOffset[g - 1] + groupLength[g - 1];
    }
    if (u < n) {
        // The stored location leaves out the primary hint stream, so its length is added back:
        // 9000 with a hint stream of 200 bytes gives 9200, and if that group is 150 bytes long the
        // next one starts at 9350. When u equals n there is no such group, and index u would lie
        // past the array.
        groupOffset[u] = h.firstObjectLocation + hintsLength;
        for (int g = u + 1; g < n; ++g) {
            groupOffset[g] = groupOffset[g - 1] + groupLength[g - 1];
        }
    }

    reader.resetBits();
    for (int g = 0; g < n && !reader.atEnd(); ++g) {
        groupHasSignatureFlag[g] = reader.readBits(1);
    }
    if (reader.atEnd()) {
        return false;
    }

    reader.resetBits();
    for (int g = 0; g < n && !reader.atEnd(); ++g) {
        // Only a flagged group has a signature, of 16 bytes. They must be read past, because the
        // object counts come after them.
        if (groupHasSignatureFlag[g]) {
            for (int w = 0; w < signatureWords; ++w) {
                reader.readBits(32);
            }
        }
    }
    if (reader.atEnd()) {
        return false;
    }

    reader.resetBits();
    for (int g = 0; g < n && !reader.atEnd(); ++g) {
        // Stored as one less than the real number, so a stored 2 means 3 objects. A width of 0
        // means one object in every group.
        groupNumObjects[g] = h.groupObjectsBits ? reader.readBits(static_cast<int>(h.groupObjectsBits)) + 1 : 1;
    }
    // The main table's row offsets do not apply to the first page's groups, so both values are
    // cleared, including the counts just read.
    for (int g = 0; g < u; ++g) {
        groupNumObjects[g] = 0;
        groupXRefOffset[g] = 0;
    }
    if (u < n) {
        // Object k has its row 20 * k bytes into the main table, the same rule as for the pages: a
        // first shared object 12 gives 240. If that group has 3 objects, the next group's rows
        // begin 60 bytes later.
        groupXRefOffset[u] = mainXRefEntriesOffset + xrefRowLength * h.firstObjectNumber;
        for (int g = u + 1; g < n; ++g) {
            groupXRefOffset[g] = groupXRefOffset[g - 1] + xrefRowLength * groupNumObjects[g - 1];
        }
    }
    // Also covers the object counts, which have had no check of their own since they were read.
    return !reader.atEnd();
}
