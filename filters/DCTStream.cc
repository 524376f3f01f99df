#include "filters/DCTStream.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/FilterChain.h"
#include "objects/Object.h"

namespace {

// libjpeg refuses images wider or taller than this; the PDF's Width and Height may rescue them.
constexpr int largestHintedDimension = JPEG_MAX_DIMENSION;

} // namespace

// libjpeg's error manager with the way back out of the library and the size the image dictionary declares.
struct DCTErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf setjmpBuffer;
    int width;
    int height;
};

// Feeds libjpeg from the filter's source.
struct DCTSourceManager
{
    static constexpr int blockSize = 4096;

    jpeg_source_mgr pub;
    JOCTET oneByte;
    Stream *str;
    // The start marker that the start search consumed goes to libjpeg first: 0, 1, then 2 for good.
    int index;
    // Whole blocks are read only where the data are bounded by a known Length, so that reading ahead cannot
    // take bytes that follow the image in an enclosing stream (inline images in a content stream).
    bool blockReads;
    int blockPos;
    int blockLen;
    JOCTET block[blockSize];
};

struct DCTDecoder
{
    jpeg_decompress_struct cinfo;
    DCTErrorManager err;
    DCTSourceManager src;
    JSAMPARRAY rowBuffer;
    bool created;
    // libjpeg has been asked to read since the decompressor was set up.
    bool used;
    // A libjpeg error left the decompressor in no state to be called again.
    bool failed;
};

namespace {

void dctJpegErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<DCTErrorManager *>(cinfo->err);
    if (cinfo->is_decompressor && cinfo->err->msg_code == JERR_IMAGE_TOO_BIG && err->width != 0 && err->height != 0) {
        // Decode with the size the image dictionary gives; libjpeg carries on when this returns.
        auto *dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        dinfo->image_width = static_cast<JDIMENSION>(err->width);
        dinfo->image_height = static_cast<JDIMENSION>(err->height);
        return;
    }
    std::longjmp(err->setjmpBuffer, 1);
}

void jpegSourceInit(j_decompress_ptr /*cinfo*/) {}

void jpegSourceTerm(j_decompress_ptr /*cinfo*/) {}

boolean jpegSourceFill(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<DCTSourceManager *>(cinfo->src);
    if (src->index < 2) {
        src->oneByte = src->index == 0 ? 0xff : 0xd8;
        ++src->index;
        src->pub.next_input_byte = &src->oneByte;
        src->pub.bytes_in_buffer = 1;
        return TRUE;
    }
    if (src->blockReads) {
        if (src->blockPos >= src->blockLen) {
            src->blockLen = src->str->fetchChars(DCTSourceManager::blockSize, src->block);
            src->blockPos = 0;
            if (src->blockLen <= 0) {
                src->blockLen = 0;
                return FALSE;
            }
        }
        src->pub.next_input_byte = src->block + src->blockPos;
        src->pub.bytes_in_buffer = static_cast<size_t>(src->blockLen - src->blockPos);
        src->blockPos = src->blockLen;
        return TRUE;
    }
    const int c = src->str->getChar();
    if (c == EOF) {
        // No data: libjpeg suspends, so a header read returns without a header and a row read without a row.
        return FALSE;
    }
    src->oneByte = static_cast<JOCTET>(c);
    src->pub.next_input_byte = &src->oneByte;
    src->pub.bytes_in_buffer = 1;
    return TRUE;
}

void jpegSourceSkip(j_decompress_ptr cinfo, long numBytes)
{
    jpeg_source_mgr *src = cinfo->src;
    if (numBytes <= 0) {
        return;
    }
    while (numBytes > static_cast<long>(src->bytes_in_buffer)) {
        numBytes -= static_cast<long>(src->bytes_in_buffer);
        src->bytes_in_buffer = 0;
        if (!jpegSourceFill(cinfo)) {
            // The data end inside the skipped part: there is nothing left to skip.
            return;
        }
    }
    src->next_input_byte += numBytes;
    src->bytes_in_buffer -= static_cast<size_t>(numBytes);
}

int nextSearchByte(DCTSourceManager &src)
{
    if (!src.blockReads) {
        return src.str->getChar();
    }
    if (src.blockPos >= src.blockLen) {
        src.blockLen = std::max(src.str->fetchChars(DCTSourceManager::blockSize, src.block), 0);
        src.blockPos = 0;
        if (src.blockLen == 0) {
            return EOF;
        }
    }
    return src.block[src.blockPos++];
}

// Skips whatever precedes the start-of-image marker. 0xFF 0xFF 0xD8 is not a start at that place: the second
// 0xFF is dropped with the byte that follows the first.
bool findStart(DCTSourceManager &src)
{
    int c;
    do {
        do {
            c = nextSearchByte(src);
            if (c == EOF) {
                return false;
            }
        } while (c != 0xff);
        c = nextSearchByte(src);
        if (c == EOF) {
            return false;
        }
    } while (c != 0xd8);
    return true;
}

void initDecompressor(DCTDecoder &d, Stream *str, bool blockReads)
{
    std::memset(&d.cinfo, 0, sizeof d.cinfo);
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = dctJpegErrorExit;
    d.src.pub.init_source = jpegSourceInit;
    d.src.pub.fill_input_buffer = jpegSourceFill;
    d.src.pub.skip_input_data = jpegSourceSkip;
    d.src.pub.resync_to_restart = jpeg_resync_to_restart;
    d.src.pub.term_source = jpegSourceTerm;
    d.src.pub.next_input_byte = nullptr;
    d.src.pub.bytes_in_buffer = 0;
    d.src.str = str;
    d.src.index = 0;
    d.src.blockReads = blockReads;
    d.src.blockPos = 0;
    d.src.blockLen = 0;
    d.rowBuffer = nullptr;
    d.created = false;
    d.used = false;
    d.failed = false;
    if (setjmp(d.err.setjmpBuffer) != 0) {
        d.failed = true;
        return;
    }
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.src = &d.src.pub;
    d.created = true;
}

void destroyDecompressor(DCTDecoder &d)
{
    if (d.created) {
        jpeg_destroy_decompress(&d.cinfo);
        d.created = false;
    }
}

// Decides the colour transform from the document's value and the markers, as the header shows them.
int chooseColorTransform(const jpeg_decompress_struct &cinfo, int colorXform)
{
    if (cinfo.saw_Adobe_marker) {
        return cinfo.Adobe_transform;
    }
    if (colorXform != -1) {
        return colorXform;
    }
    if (cinfo.num_components != 3) {
        return 0;
    }
    if (cinfo.saw_JFIF_marker) {
        return 1;
    }
    const jpeg_component_info *comp = cinfo.comp_info;
    if (comp[0].component_id == 'R' && comp[1].component_id == 'G' && comp[2].component_id == 'B') {
        return 0;
    }
    return 1;
}

// Reads the header and starts decompression; the row buffer exists afterwards only when that succeeded.
void startDecoding(DCTDecoder &d, int requestedXform, int *colorXform)
{
    d.used = true;
    if (setjmp(d.err.setjmpBuffer) != 0) {
        d.failed = true;
        return;
    }
    if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) {
        return;
    }
    *colorXform = chooseColorTransform(d.cinfo, requestedXform);
    if (d.cinfo.num_components == 3) {
        d.cinfo.jpeg_color_space = *colorXform ? JCS_YCbCr : JCS_RGB;
    } else if (d.cinfo.num_components == 4) {
        d.cinfo.jpeg_color_space = *colorXform ? JCS_YCCK : JCS_CMYK;
    }
    if (!jpeg_start_decompress(&d.cinfo)) {
        return;
    }
    d.rowBuffer = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE,
                                               d.cinfo.output_width * d.cinfo.output_components, 1);
}

bool readRow(DCTDecoder &d)
{
    if (!d.rowBuffer || d.failed || d.cinfo.output_scanline >= d.cinfo.output_height) {
        return false;
    }
    if (setjmp(d.err.setjmpBuffer) != 0) {
        d.failed = true;
        return false;
    }
    return jpeg_read_scanlines(&d.cinfo, d.rowBuffer, 1) == 1;
}

int sizeHint(Dict *dict, const char *key, int recursion)
{
    const Object obj = dict->lookup(key, recursion);
    // Only a positive size is a usable hint.
    if (obj.isInt() && obj.getInt() > 0 && obj.getInt() <= largestHintedDimension) {
        return obj.getInt();
    }
    return 0;
}

} // namespace

DCTStream::DCTStream(std::unique_ptr<Stream> strA, int colorXformA, Dict *dict, int recursion)
    : OwnedFilterStream(std::move(strA)), dec(std::make_unique<DCTDecoder>()), colorXform(colorXformA),
      requestedXform(colorXformA), current(nullptr), limit(nullptr), blockReads(false)
{
    // Sources that are not PDF stream objects may have no dictionary at all. Data embedded in another stream
    // (inline images) are read byte by byte even when their dictionary names a length: reading ahead there
    // would take the content that follows the image.
    const Object *streamDict = str->getDictObject();
    if (streamDict && streamDict->isDictObject() && !dynamic_cast<EmbedStream *>(str->getBaseStream())) {
        const Object length = streamDict->getDictPtr()->lookup("Length", recursion);
        blockReads = length.isInt() || length.isInt64();
    }
    initDecompressor(*dec, str, blockReads);
    dec->err.width = dict ? sizeHint(dict, "Width", recursion) : 0;
    dec->err.height = dict ? sizeHint(dict, "Height", recursion) : 0;
}

DCTStream::~DCTStream()
{
    destroyDecompressor(*dec);
}

bool DCTStream::rewind()
{
    const bool ok = str->rewind();
    if (dec->used || !dec->created) {
        const int width = dec->err.width;
        const int height = dec->err.height;
        destroyDecompressor(*dec);
        initDecompressor(*dec, str, blockReads);
        dec->err.width = width;
        dec->err.height = height;
    }
    current = limit = nullptr;
    if (!findStart(dec->src)) {
        error(errSyntaxError, -1, "Could not find start of jpeg data");
        return false;
    }
    if (dec->created) {
        startDecoding(*dec, requestedXform, &colorXform);
    }
    return ok;
}

bool DCTStream::readLine()
{
    if (!readRow(*dec)) {
        return false;
    }
    current = dec->rowBuffer[0];
    limit = current + static_cast<size_t>(dec->cinfo.output_width) * dec->cinfo.output_components;
    return true;
}

int DCTStream::getChar()
{
    if (current == limit && !readLine()) {
        return EOF;
    }
    return *current++;
}

int DCTStream::lookChar()
{
    if (current == limit && !readLine()) {
        return EOF;
    }
    return *current;
}

int DCTStream::getChars(int nChars, unsigned char *buffer)
{
    int n = 0;
    while (n < nChars) {
        if (current == limit && !readLine()) {
            break;
        }
        const int k = static_cast<int>(std::min<ptrdiff_t>(limit - current, nChars - n));
        std::memcpy(buffer + n, current, k);
        current += k;
        n += k;
    }
    return n;
}

std::optional<std::string> DCTStream::getPSFilter(int psLevel, const char *indent)
{
    if (psLevel < 2) {
        return {};
    }
    return appendPSFilter(str, psLevel, indent, "<< >> /DCTDecode filter\n");
}

bool DCTStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}
