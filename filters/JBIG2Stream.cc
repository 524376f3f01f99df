/*
 * Decodes a chain of JBIG2 segments into one page bitmap and hands out its inverted bytes. rewind
 * does all the decoding: first the globals, whose segments are set aside, then the stream itself.
 * Both go through decodeSegments, which reads a header, calls the handler for the type and
 * compares the bytes consumed with the declared length. Field reads and the three decoders pull
 * from one shared input, each keeping its own byte count. composeIntoPage draws a region, growing
 * a page of unknown height and charging the work budget.
 */
#include "filters/JBIG2Stream.h"

#include <algorithm>

#include "base/Error.h"

namespace {

// Immediate regions and their lossless variants share one handler call with imm true; intermediate
// ones pass false. A type not listed here is reported and skipped by decodeSegments.
enum SegmentTypeCode : unsigned int
{
    segSymbolDictionary = 0,
    segIntermediateTextRegion = 4,
    segImmediateTextRegion = 6,
    segImmediateLosslessTextRegion = 7,
    segPatternDictionary = 16,
    segIntermediateHalftoneRegion = 20,
    segImmediateHalftoneRegion = 22,
    segImmediateLosslessHalftoneRegion = 23,
    segIntermediateGenericRegion = 36,
    segImmediateGenericRegion = 38,
    segImmediateLosslessGenericRegion = 39,
    segIntermediateRefinementRegion = 40,
    segImmediateRefinementRegion = 42,
    segImmediateLosslessRefinementRegion = 43,
    segPageInformation = 48,
    segEndOfStripe = 50,
    segEndOfFile = 51,
    segProfiles = 52,
    segTables = 53,
    segExtension = 62
};

// Marks a segment length, and equally a page height, that the data leave open.
constexpr unsigned int unknownLength = 0xffffffff;

// Region types that need a page to be composed into, or to take their size from.
bool needsPage(unsigned int segType)
{
    // The ranges also cover numbers the segment switch does not handle, such as 30: before a page
    // exists these stop the decoding instead of being skipped. Dictionaries (0 and 16) and tables
    // (53) stay outside, so globals can hold them without a page.
    return (segType >= 4 && segType <= 7) || (segType >= 20 && segType <= 43);
}

} // namespace

JBIG2Stream::JBIG2Stream(std::unique_ptr<Stream> strA, Object &&globalsStreamA, const Object &globalsStreamRefA,
                         const JBIG2Limits &limitsA)
    : OwnedFilterStream(std::move(strA)), globalsStreamRef{0, 0}, limits(limitsA)
{
    if (globalsStreamA.isStream()) {
        globalsStream = std::move(globalsStreamA);
    }
    if (globalsStreamRefA.isRefObject()) {
        globalsStreamRef = globalsStreamRefA.getRefValue();
    }
    // The decoders are given the same input that the field reads use, so a segment can pass from
    // plain fields to coded data without losing its place.
    arithDecoder.setInput(&input);
    huffDecoder.setInput(&input);
    mmrDecoder.setInput(&input);
    genericRegionStats = std::make_unique<ArithmeticDecoderStats>(1 << 1);
    refinementRegionStats = std::make_unique<ArithmeticDecoderStats>(1 << 1);
    for (auto *stats : {&iadhStats, &iadwStats, &iaexStats, &iaaiStats, &iadtStats, &iaitStats, &iafsStats, &iadsStats,
                        &iardxStats, &iardyStats, &iardwStats, &iardhStats, &iariStats}) {
        *stats = std::make_unique<ArithmeticDecoderStats>(1 << 9);
    }
    iaidStats = std::make_unique<ArithmeticDecoderStats>(1 << 1);
    // With no page yet this sets the bare allowances, which is what lets the globals decode before
    // any page information segment.
    setPageBudgets();
}

JBIG2Stream::~JBIG2Stream()
{
    close();
}

// Each call is a new decoding pass: segments are dropped and the work count starts from zero, so
// an earlier pass does not use up the budget of this one.
bool JBIG2Stream::rewind()
{
    globalSegments.clear();
    pageSegments.clear();
    workUsed = 0;
    workReported = false;
    memoryBudget.rearm();

    bool ok = true;
    if (globalsStream.isStream()) {
        Stream *globals = globalsStream.getStream();
        input.setStream(globals);
        const bool decoded = globals->rewind() && decodeSegments();
        globals->close();
        input.setStream(nullptr);
        // decodeSegments leaves its results in pageSegments whichever stream it reads. Moving them
        // out keeps the globals apart from the page's own segments, and findSegmentByNumber
        // searches them first.
        for (auto &segment : pageSegments) {
            globalSegments.push_back(std::move(segment));
        }
        pageSegments.clear();
        // Without its globals the page would decode against missing dictionaries: it is not read at all.
        ok = decoded;
    }
    if (ok) {
        input.setStream(str);
        ok = str->rewind() && decodeSegments();
    }
    // This runs after a failure as well, so a partly composed page can still be read. Null
    // pointers make getChar, lookChar and getChars report the end at once.
    if (pageBitmap && pageBitmap->isOk()) {
        dataPtr = pageBitmap->getDataPtr();
        dataEnd = dataPtr + pageBitmap->getDataSize();
    } else {
        dataPtr = dataEnd = nullptr;
    }
    return ok;
}

void JBIG2Stream::close()
{
    // dataPtr and dataEnd point into the bitmap freed here, so they have to be cleared along with
    // it; reads after close then find the end of the data.
    pageBitmap.reset();
    pageSegments.clear();
    globalSegments.clear();
    dataPtr = dataEnd = nullptr;
    input.setStream(nullptr);
    FilterStream::close();
}

Goffset JBIG2Stream::getPos()
{
    // The position counts delivered page bytes, not bytes of the coded data, and is 0 when there
    // is no page.
    if (!pageBitmap || !pageBitmap->isOk() || !dataPtr) {
        return 0;
    }
    return dataPtr - pageBitmap->getDataPtr();
}

std::optional<std::string> JBIG2Stream::getPSFilter(int /*psLevel*/, const char * /*indent*/)
{
    return std::nullopt;
}

bool JBIG2Stream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}

int JBIG2Stream::getChars(int nChars, unsigned char *buffer)
{
    if (nChars <= 0 || !dataPtr) {
        return 0;
    }
    // The minimum is taken in Goffset before narrowing: it cannot exceed nChars, so it fits an int
    // even when the page has more bytes left than an int can hold.
    const int n = static_cast<int>(std::min<Goffset>(nChars, dataEnd - dataPtr));
    for (int i = 0; i < n; ++i) {
        // The same inversion as in getChar: a row byte 0x80, with only its leftmost pixel set, is
        // delivered as 0x7f.
        buffer[i] = dataPtr[i] ^ 0xff;
    }
    dataPtr += n;
    return n;
}

//------------------------------------------------------------------------
// Segments
//------------------------------------------------------------------------

bool JBIG2Stream::decodeSegments()
{
    for (;;) {
        unsigned int segNum;
        // The data end between segments: the normal end.
        if (!readULong(&segNum)) {
            // A tail of one to three bytes ends here too, as it cannot form a segment number.
            return true;
        }
        unsigned int segType, segLength;
        std::vector<unsigned int> refSegs;
        if (!readSegmentHeader(segNum, &segType, &refSegs, &segLength)) {
            error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
            return false;
        }
        if (!pageBitmap && needsPage(segType)) {
            error(errSyntaxError, currentPos(),
                  "First JBIG2 segment associated with a page must be a page information segment");
            return false;
        }

        // The counters restart after the header because segLength covers the data part alone. All
        // four must be cleared together, since checkSegmentLength adds them up.
        byteCounter = 0;
        arithDecoder.resetByteCounter();
        huffDecoder.resetByteCounter();
        mmrDecoder.resetByteCounter();
        segDataLength = segLength;
        segOutOfData = false;
        if (segLength != unknownLength) {
            input.startData(segLength);
        }

        bool ok = true;
        switch (segType) {
        case segIntermediateGenericRegion:
            ok = readGenericRegionSeg(segNum, false, segLength);
            break;
        case segImmediateGenericRegion:
        case segImmediateLosslessGenericRegion:
            ok = readGenericRegionSeg(segNum, true, segLength);
            break;
        case segIntermediateRefinementRegion:
            ok = readGenericRefinementRegionSeg(segNum, false, refSegs);
            break;
        case segImmediateRefinementRegion:
        case segImmediateLosslessRefinementRegion:
            ok = readGenericRefinementRegionSeg(segNum, true, refSegs);
            break;
        case segPageInformation:
            ok = readPageInformationSeg();
            break;
        case segEndOfStripe:
        case segProfiles:
        case segExtension: {
            const unsigned int skipped = input.discard(segLength);
            byteCounter += skipped;
            ok = skipped == segLength;
            break;
        }
        case segEndOfFile:
            break;
        case segPatternDictionary:
            ok = readPatternDictionarySeg(segNum, segLength);
            break;
        case segIntermediateHalftoneRegion:
            ok = readHalftoneRegionSeg(segNum, false, refSegs);
            break;
        case segImmediateHalftoneRegion:
        case segImmediateLosslessHalftoneRegion:
            ok = readHalftoneRegionSeg(segNum, true, refSegs);
            break;
        case segTables:
            ok = readCodeTableSeg(segNum);
            break;
        case segSymbolDictionary:
            ok = readSymbolDictionarySeg(segNum, refSegs);
            break;
        case segIntermediateTextRegion:
            ok = readTextRegionSeg(segNum, false, refSegs);
            break;
        case segImmediateTextRegion:
        case segImmediateLosslessTextRegion:
            ok = readTextRegionSeg(segNum, true, refSegs);
            break;
        default:
            error(errSyntaxError, currentPos(), "Unknown segment type in JBIG2 stream");
            ok = skipUnknownSegment(segLength);
            break;
        }
        if (!ok) {
            input.endData();
            return false;
        }
        // A generic region of unknown length has found the end of its data itself.
        if (!(segType == segImmediateGenericRegion && segLength == unknownLength) && !checkSegmentLength(segLength)) {
            input.endData();
            return false;
        }
        input.endData();
        if (segType == segEndOfFile) {
            return true;
        }
    }
}

bool JBIG2Stream::readSegmentHeader(unsigned int segNum, unsigned int *segType, std::vector<unsigned int> *refSegs,
                                    unsigned int *segLength)
{
    unsigned int flags, refFlags;
    if (!readUByte(&flags) || !readUByte(&refFlags)) {
        return false;
    }
    *segType = flags & 0x3f;
    // The top three bits hold a short count of referred-to segments; 7 announces the long form,
    // where the count fills the low 29 bits of a four-byte field starting with this byte.
    unsigned int nRefSegs = refFlags >> 5;
    if (nRefSegs == 7) {
        unsigned int b1, b2, b3;
        if (!readUByte(&b1) || !readUByte(&b2) || !readUByte(&b3)) {
            return false;
        }
        nRefSegs = ((refFlags << 24) | (b1 << 16) | (b2 << 8) | b3) & 0x1fffffff;
        // The retention flags: one bit for this segment and one per referred-to segment.
        const unsigned int retentionBytes = static_cast<unsigned int>((nRefSegs + 8ULL) / 8);
        // The division rounds up: 7 references need 8 flags and one byte, while 8 references need
        // 9 flags and (8 + 8) / 8 = 2 bytes.
        for (unsigned int i = 0; i < retentionBytes; ++i) {
            unsigned int ignored;
            if (!readUByte(&ignored)) {
                return false;
            }
        }
    }
    // The numbers are read one by one: a count from the data may be far larger than the data that follow.
    for (unsigned int i = 0; i < nRefSegs; ++i) {
        unsigned int ref;
        bool ok;
        // A segment refers only to lower-numbered ones, so the width follows from its own number:
        // segment 256 can name at most 255, which fits one byte, and segment 65536 at most 65535,
        // which fits two.
        if (segNum <= 256) {
            ok = readUByte(&ref);
        } else if (segNum <= 65536) {
            ok = readUWord(&ref);
        } else {
            ok = readULong(&ref);
        }
        if (!ok) {
            return false;
        }
        refSegs->push_back(ref);
    }
    // The value itself has no effect here, but its width, four bytes or one by flag 0x40, must be
    // right for the length field to be found.
    unsigned int pageAssoc;
    if (!((flags & 0x40) ? readULong(&pageAssoc) : readUByte(&pageAssoc))) {
        return false;
    }
    return readULong(segLength);
}

bool JBIG2Stream::skipUnknownSegment(unsigned int segLength)
{
    // Going through readUByte counts each skipped byte, so checkSegmentLength then finds nothing
    // left over.
    for (unsigned int i = 0; i < segLength; ++i) {
        unsigned int ignored;
        if (!readUByte(&ignored)) {
            error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
            return false;
        }
    }
    return true;
}

bool JBIG2Stream::checkSegmentLength(unsigned int segLength)
{
    // The Huffman and MMR readers count a byte even when the input has ended, so fill bytes they
    // made up also raise this sum and can push it past segLength.
    const unsigned long long consumed = static_cast<unsigned long long>(byteCounter) + arithDecoder.getByteCounter() +
                                        huffDecoder.getByteCounter() + mmrDecoder.getByteCounter();
    if (consumed < segLength) {
        // With a length of 100 and 97 bytes consumed, 3 are discarded so that the next header is
        // read from the right place. Reading too much cannot be undone in this way and ends the
        // decoding.
        const unsigned int extra = segLength - static_cast<unsigned int>(consumed);
        error(errSyntaxError, currentPos(), "{0:ud} extraneous byte{1:s} after segment", extra, extra > 1 ? "s" : "");
        byteCounter += input.discard(extra);
    } else if (consumed > segLength) {
        error(errSyntaxError, currentPos(), "Previous segment handler read too many bytes");
        return false;
    }
    return true;
}

bool JBIG2Stream::readPageInformationSeg()
{
    unsigned int w, h, xRes, yRes, flags, striping;
    if (!readULong(&w) || !readULong(&h) || !readULong(&xRes) || !readULong(&yRes) || !readUByte(&flags) ||
        !readUWord(&striping)) {
        error(errSyntaxError, currentPos(), "Unexpected EOF in JBIG2 stream");
        return false;
    }
    // A page of open height starts with the low 15 bits of the striping field as its height, and
    // growPageFor adds rows later.
    const unsigned int height = h == unknownLength ? (striping & 0x7fff) : h;
    // The sum and product are formed in 64 bits, so sizes near the 32-bit limit cannot wrap below
    // the ceiling. A row of 1001 pixels takes 1008 / 8 = 126 bytes.
    const unsigned long long bytes = ((w + 7ULL) >> 3) * height;
    if (bytes > limits.maxPageBytes) {
        error(errSyntaxError, currentPos(), "JBIG2 page of {0:ud} x {1:ud} pixels is larger than allowed", w, height);
        return false;
    }
    // Filling the page is work too: a stream of page information segments must not fill pages without end.
    const unsigned long long pixels = static_cast<unsigned long long>(w) * height;
    // workLimit still belongs to the state before this page, so the new page's own limit is
    // passed. With the default limits a page of 1000 x 1000 gives 16 x 1000000 + 67108864 =
    // 83108864, of which the fill takes 1000000. Work done earlier in the pass still counts.
    if (!chargeWork(pixels, limits.workPerPagePixel * pixels + limits.workAllowance)) {
        return false;
    }
    pageW = w;
    // pageH keeps the declared value, perhaps unknownLength, which growPageFor tests; curPageH is
    // the number of rows the bitmap really has.
    pageH = h;
    curPageH = height;
    pageDefPixel = (flags >> 2) & 1;
    pageBitmap = std::make_unique<JBIG2Bitmap>(0, static_cast<int>(pageW), static_cast<int>(curPageH));
    if (!pageBitmap->isOk()) {
        pageBitmap.reset();
        return false;
    }
    pageBitmap->fill(static_cast<int>(pageDefPixel));
    setPageBudgets();
    return true;
}

bool JBIG2Stream::readRegionInfo(JBIG2RegionInfo *info)
{
    unsigned int flags;
    // The field is 17 bytes long: four 32-bit numbers, the last two signed, and a flag byte. After
    // a false return info may be filled only in part.
    if (!readULong(&info->width) || !readULong(&info->height) || !readLong(&info->x) || !readLong(&info->y) ||
        !readUByte(&flags)) {
        return false;
    }
    info->combOp = flags & 7;
    return true;
}

JBIG2Segment *JBIG2Stream::findSegmentByNumber(unsigned int segNum)
{
    // If a number occurs twice, a global segment wins over a page segment, and the earlier entry
    // wins within a list. The lists keep ownership: the pointer is valid until the segment is
    // removed or its list is cleared.
    for (auto *list : {&globalSegments, &pageSegments}) {
        for (const auto &segment : *list) {
            if (segment->getSegNum() == segNum) {
                return segment.get();
            }
        }
    }
    return nullptr;
}

void JBIG2Stream::removeSegmentByNumber(unsigned int segNum)
{
    for (auto *list : {&globalSegments, &pageSegments}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if ((*it)->getSegNum() == segNum) {
                // Erasing invalidates the iterator, so the search has to stop here. One match goes
                // at most, in the same order as findSegmentByNumber, and an absent number changes
                // nothing.
                list->erase(it);
                return;
            }
        }
    }
}

//------------------------------------------------------------------------
// Composition into the page
//------------------------------------------------------------------------

void JBIG2Stream::setPageBudgets()
{
    // Without a usable page both sizes stay 0 and the budgets shrink to their fixed allowances.
    // This must run again whenever the bitmap changes size.
    unsigned long long pixels = 0, bytes = 0;
    if (pageBitmap && pageBitmap->isOk()) {
        pixels = static_cast<unsigned long long>(pageBitmap->getWidth()) * pageBitmap->getHeight();
        bytes = static_cast<unsigned long long>(pageBitmap->getDataSize());
    }
    // Both stay far from overflowing: the page is below the ceiling.
    memoryBudget.setLimit(limits.memoryPerPageByte * bytes + limits.memoryAllowance);
    workLimit = limits.workPerPagePixel * pixels + limits.workAllowance;
}

bool JBIG2Stream::chargeWork(unsigned long long pixels)
{
    return chargeWork(pixels, workLimit);
}

bool JBIG2Stream::chargeWork(unsigned long long pixels, unsigned long long limit)
{
    // Subtracting from the limit avoids a sum that could overflow, and the first test keeps that
    // subtraction from wrapping. With a limit of 100 and 70 used, a charge of 40 is refused since
    // 70 > 60; a refused charge is not added.
    if (pixels > limit || workUsed > limit - pixels) {
        if (!workReported) {
            error(errSyntaxError, currentPos(), "JBIG2 stream decodes more pixels than its page allows");
            workReported = true;
        }
        return false;
    }
    workUsed += pixels;
    return true;
}

bool JBIG2Stream::growPageFor(const JBIG2RegionInfo &info)
{
    // A page with a declared height never grows.
    if (pageH != unknownLength || !pageBitmap) {
        return true;
    }
    // y is signed and the height unsigned: the sum is taken in 64 bits, where neither can overflow.
    const long long needed = static_cast<long long>(info.y) + info.height;
    if (needed <= static_cast<long long>(curPageH)) {
        return true;
    }
    // needed exceeds curPageH here, so it is positive and the conversion to unsigned keeps its
    // value, even if y was negative.
    const unsigned long long bytes = static_cast<unsigned long long>(pageBitmap->getLineSize()) * needed;
    if (bytes > limits.maxPageBytes) {
        error(errSyntaxError, currentPos(), "JBIG2 page of {0:ud} x {1:lld} pixels is larger than allowed", pageW,
              needed);
        return false;
    }
    // Only the added rows are charged, and before they are created: growing a page 800 pixels wide
    // from 100 to 150 rows costs 40000. The old limit applies, as setPageBudgets raises it only
    // once the growth has succeeded.
    if (!chargeWork(static_cast<unsigned long long>(pageW) * static_cast<unsigned long long>(needed - curPageH)) ||
        !pageBitmap->growRows(static_cast<int>(needed), static_cast<int>(pageDefPixel))) {
        return false;
    }
    curPageH = static_cast<unsigned int>(needed);
    setPageBudgets();
    return true;
}

bool JBIG2Stream::composeIntoPage(const JBIG2Bitmap &bitmap, const JBIG2RegionInfo &info)
{
    // Growth comes first, so that drawnArea measures the region against the page with its new
    // rows.
    if (!growPageFor(info)) {
        return false;
    }
    if (!pageBitmap->isOk()) {
        return true;
    }
    // The charge is for the area drawn on the page, not for the region's full size, and a refusal
    // leaves the pixels undrawn.
    if (!chargeWork(static_cast<unsigned long long>(pageBitmap->drawnArea(bitmap, info.x, info.y)))) {
        return false;
    }
    pageBitmap->drawBitmap(bitmap, info.x, info.y, info.combOp);
    return true;
}

//------------------------------------------------------------------------
// Field reads
//------------------------------------------------------------------------

bool JBIG2Stream::readByte(int *x)
{
    unsigned int u;
    if (!readUByte(&u)) {
        return false;
    }
    *x = static_cast<signed char>(u);
    return true;
}

bool JBIG2Stream::readUByte(unsigned int *x)
{
    const int c = input.getByte();
    // At the end of the data *x is left untouched and nothing is counted. The wider reads rest on
    // this method, so bytes they took before failing remain counted.
    if (c == EOF) {
        return false;
    }
    ++byteCounter;
    *x = static_cast<unsigned int>(c);
    return true;
}

bool JBIG2Stream::readUWord(unsigned int *x)
{
    // The high byte comes first: 0x01 0x02 reads as 258.
    unsigned int b0, b1;
    if (!readUByte(&b0) || !readUByte(&b1)) {
        return false;
    }
    *x = (b0 << 8) | b1;
    return true;
}

bool JBIG2Stream::readULong(unsigned int *x)
{
    unsigned int b0, b1, b2, b3;
    if (!readUByte(&b0) || !readUByte(&b1) || !readUByte(&b2) || !readUByte(&b3)) {
        return false;
    }
    *x = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
    return true;
}

bool JBIG2Stream::readLong(int *x)
{
    // The 32 bits are reinterpreted as two's complement, so 0xfffffffe gives -2; region offsets
    // rely on this to lie left of or above the page.
    unsigned int u;
    if (!readULong(&u)) {
        return false;
    }
    *x = static_cast<int>(u);
    return true;
}
