#ifndef CORVANE_DOCUMENT_HINTTABLES_H
#define CORVANE_DOCUMENT_HINTTABLES_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "base/gtypes.h"

class BaseStream;
class LinearizationParams;
class SecurityHandler;
class Stream;
class XRef;

// Reads the bits of a decoded hint stream, most significant first, through a buffer of bulk reads.
class HintBitReader
{
public:
    explicit HintBitReader(Stream *strA);
    HintBitReader(const HintBitReader &) = delete;
    HintBitReader &operator=(const HintBitReader &) = delete;

    // n bits as an unsigned value: 0 for n = 0, all ones for a negative n and once the data has ended.
    uint32_t readBits(int n);
    // The next read starts at the next byte.
    void resetBits() { bitsLeft = 0; }
    bool atEnd() const { return endOfData; }

private:
    bool nextByte();

    Stream *str;
    int bitsLeft = 0;
    unsigned int byte = 0;
    bool endOfData = false;
    int bufPos = 0;
    int bufLen = 0;
    unsigned char buf[4096];
};

// The page offset and shared object hint tables of a linearized file, read from its hint streams. The
// document uses them to find each page's page object without walking the page tree.
class HintTables
{
public:
    // The header of the page offset hint table; the first page's location already counts the hint stream.
    struct PageOffsetHeader
    {
        uint32_t leastObjects = 0;
        uint32_t firstPageLocation = 0;
        uint32_t objectsDeltaBits = 0;
        uint32_t leastPageLength = 0;
        uint32_t pageLengthDeltaBits = 0;
        uint32_t leastContentOffset = 0;
        uint32_t contentOffsetDeltaBits = 0;
        uint32_t leastContentLength = 0;
        uint32_t contentLengthDeltaBits = 0;
        uint32_t sharedCountBits = 0;
        uint32_t sharedIdBits = 0;
        uint32_t numeratorBits = 0;
        uint32_t denominator = 0;
    };

    // The header of the shared object hint table, as stored.
    struct SharedObjectHeader
    {
        uint32_t firstObjectNumber = 0;
        uint32_t firstObjectLocation = 0;
        uint32_t firstPageGroups = 0;
        uint32_t groups = 0;
        uint32_t groupObjectsBits = 0;
        uint32_t leastGroupLength = 0;
        uint32_t groupLengthDeltaBits = 0;
    };

    HintTables(BaseStream *file, LinearizationParams *linearization, XRef *xref, SecurityHandler *secHdlr);
    ~HintTables();
    HintTables(const HintTables &) = delete;
    HintTables &operator=(const HintTables &) = delete;

    bool isValid() const { return ok; }
    // The object number of the page object of page (1-based), or 0 when the tables do not have that page.
    int firstObjectOfPage(int page) const;

    // What the tables hold, for inspection. Pages are indexed in table order (the first page first) from 0 to
    // getNumPages() - 1, groups from 0 to getNumSharedGroups() - 1.
    int getNumPages() const { return nPages; }
    const PageOffsetHeader &getPageOffsetHeader() const { return pageHeader; }
    // 0 for the first page: its objects are numbered apart from the others'.
    unsigned int getPageNumObjects(int i) const { return nObjects[i]; }
    int getPageObjectNumber(int i) const { return pageObjectNum[i]; }
    unsigned int getPageXRefOffset(int i) const { return xRefOffset[i]; }
    unsigned int getPageLength(int i) const { return pageLength[i]; }
    Goffset getPageOffset(int i) const { return pageOffset[i]; }
    unsigned int getPageNumSharedObjects(int i) const { return numSharedObject[i]; }
    std::span<const unsigned int> getPageSharedObjectIds(int i) const;

    const SharedObjectHeader &getSharedObjectHeader() const { return sharedHeader; }
    int getNumSharedGroups() const { return nSharedGroups; }
    unsigned int getGroupLength(int g) const { return groupLength[g]; }
    unsigned int getGroupOffset(int g) const { return groupOffset[g]; }
    bool groupHasSignature(int g) const { return groupHasSignatureFlag[g] != 0; }
    unsigned int getGroupNumObjects(int g) const { return groupNumObjects[g]; }
    unsigned int getGroupXRefOffset(int g) const { return groupXRefOffset[g]; }

private:
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    template <class T> using Array = std::unique_ptr<T[], FreeDeleter>;
    template <class T> static Array<T> allocZeroed(int n);

    bool allocatePageArrays();
    void readHintStreams(BaseStream *file, LinearizationParams *linearization, XRef *xref, SecurityHandler *secHdlr);
    bool parseTables(Stream *str, int sharedTableOffset);
    bool parsePageOffsetTable(Stream *str);
    bool readPageOffsetHeader(HintBitReader *reader);
    bool readSharedObjectReferences(HintBitReader *reader);
    bool parseSharedObjectTable(Stream *str);
    bool readSharedObjectHeader(HintBitReader *reader);

    unsigned int hintsOffset = 0;
    unsigned int hintsLength = 0;
    unsigned int hintsOffset2 = 0;
    unsigned int hintsLength2 = 0;
    unsigned int mainXRefEntriesOffset = 0;
    int nPages = 0;
    int pageFirst = 0;
    int pageObjectFirst = 0;
    Goffset pageOffsetFirst = 0;
    unsigned int pageEndFirst = 0;
    int xrefSize = 0;

    PageOffsetHeader pageHeader;
    Array<unsigned int> nObjects;
    Array<int> pageObjectNum;
    Array<unsigned int> xRefOffset;
    Array<unsigned int> pageLength;
    Array<Goffset> pageOffset;
    Array<unsigned int> numSharedObject;
    // Where each page's identifiers begin in sharedObjectIds; they are stored as they are read, so memory
    // follows the data rather than the counts the data claims.
    Array<uint64_t> sharedIdStart;
    std::vector<unsigned int> sharedObjectIds;

    SharedObjectHeader sharedHeader;
    int nSharedGroups = 0;
    Array<unsigned int> groupLength;
    Array<unsigned int> groupOffset;
    Array<unsigned int> groupHasSignatureFlag;
    Array<unsigned int> groupNumObjects;
    Array<unsigned int> groupXRefOffset;

    bool ok = false;
};

#endif
