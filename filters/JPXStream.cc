/*
 * Decodes a JPEG 2000 image with OpenJPEG and hands it out as interleaved bytes. The first read,
 * or a request for the image parameters, makes decodeStream collect the encoded bytes, run the
 * library on them from memory and turn each delivered component into bytes inside its own sample
 * buffer. Readers then only move a pixel and component position kept in JPXDecodeState. A failed
 * decode leaves a pixel count of zero, so reads report the end of data. Closing frees the image,
 * and a rewind after that allows a new decode.
 */
#include "filters/JPXStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <openjpeg.h>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

// The first buffer for the encoded data follows Length only up to this size and then grows as data arrive, so
// that a hostile Length cannot force a huge allocation.
constexpr int maxInitialBufferSize = 1 << 20;
// Used when the dictionary gives no positive integer Length.
constexpr int defaultBufferSize = 4096;
// The largest side the DCT decoder takes (libjpeg's limit). The decoder holds every component whole, four bytes
// a sample, so a header of a few bytes declaring more would cost gigabytes and seconds before any check after
// decoding could refuse it.
constexpr unsigned int maxImageSide = 65500;

// Borrows the encoded bytes for the callbacks below. pos stays between 0 and size, and pos == size
// means the data are used up.
struct JPXMemorySource
{
    const unsigned char *data;
    int size;
    long long pos;
};

// OpenJPEG takes a count of -1, not 0, as the end of the data, so the cast is part of the
// callback's contract. A request beyond the end is cut to the bytes left.
OPJ_SIZE_T jpxStreamRead(void *buffer, OPJ_SIZE_T count, void *userData)
{
    auto *src = static_cast<JPXMemorySource *>(userData);
    if (src->pos >= src->size) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(static_cast<OPJ_SIZE_T>(src->size - src->pos), count);
    std::memcpy(buffer, src->data + src->pos, n);
    src->pos += static_cast<long long>(n);
    return n;
}

OPJ_OFF_T jpxStreamSkip(OPJ_OFF_T count, void *userData)
{
    auto *src = static_cast<JPXMemorySource *>(userData);
    // Kept inside the data whatever the library asks, so that a later read never starts outside it.
    src->pos = std::clamp<long long>(src->pos + std::clamp<long long>(count, -src->pos, src->size), 0, src->size);
    return count;
}

OPJ_BOOL jpxStreamSeek(OPJ_OFF_T pos, void *userData)
{
    auto *src = static_cast<JPXMemorySource *>(userData);
    // Seeking exactly to the end is allowed; the next read then reports the end of the data.
    if (pos < 0 || pos > src->size) {
        return OPJ_FALSE;
    }
    src->pos = pos;
    return OPJ_TRUE;
}

// OpenJPEG ends its messages with a newline, which is stripped before the text goes to error(). A
// null message becomes an empty line.
std::string messageLine(const char *msg)
{
    std::string text(msg ? msg : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

void jpxWarningCallback(const char *msg, void * /*clientData*/)
{
    error(errSyntaxWarning, -1, "{0:s}", messageLine(msg).c_str());
}

void jpxErrorCallback(const char *msg, void * /*clientData*/)
{
    error(errSyntaxError, -1, "{0:s}", messageLine(msg).c_str());
}

// With these deleters the early returns in decodeWithFormat free codec and stream. The image has
// no such owner and is destroyed by hand on each failure path.
struct CodecDeleter
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};

struct StreamDeleter
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};

// The image as its header declares it, held to the limits of the other images: no side beyond maxImageSide
// and no more pixels a component than an int counts. Reported when it is not.
bool sizeIsAcceptable(const opj_image_t &image)
{
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t &comp = image.comps[c];
        // The product needs its own test: 50000 x 50000 passes both side limits, yet its
        // 2,500,000,000 pixels exceed INT_MAX.
        if (comp.w > maxImageSide || comp.h > maxImageSide ||
            static_cast<unsigned long long>(comp.w) * comp.h > static_cast<unsigned long long>(INT_MAX)) {
            error(errSyntaxError, -1, "JPX image is too large ({0:ud} x {1:ud})", comp.w, comp.h);
            return false;
        }
    }
    return true;
}

// One attempt with one format; the decoded image, or null after reporting which step failed.
opj_image_t *decodeWithFormat(OPJ_CODEC_FORMAT format, const std::vector<unsigned char> &data, bool indexed)
{
    // Declared before the stream, so it is destroyed after it; the stream keeps a pointer to this
    // local. The size fits an int because readEncodedData never grows its buffer past INT_MAX.
    JPXMemorySource source{data.data(), static_cast<int>(data.size()), 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_default_create(OPJ_TRUE));
    if (!stream) {
        error(errSyntaxWarning, -1, "Unable to create decoder");
        return nullptr;
    }
    // No free function is passed, since the source lives on the stack.
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_read_function(stream.get(), jpxStreamRead);
    opj_stream_set_skip_function(stream.get(), jpxStreamSkip);
    opj_stream_set_seek_function(stream.get(), jpxStreamSeek);
    // The library cannot ask the callbacks for the total size, and it uses this value to work out
    // how many bytes are left.
    opj_stream_set_user_data_length(stream.get(), data.size());

    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (indexed) {
        // Palette indices are wanted: the colour space's lookup table maps them.
        params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    }

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
    if (!codec) {
        error(errSyntaxWarning, -1, "Unable to create decoder");
        return nullptr;
    }
    opj_set_warning_handler(codec.get(), jpxWarningCallback, nullptr);
    opj_set_error_handler(codec.get(), jpxErrorCallback, nullptr);
    if (!opj_setup_decoder(codec.get(), &params)) {
        error(errSyntaxWarning, -1, "Unable to set decoder parameters");
        return nullptr;
    }
    opj_image_t *image = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &image)) {
        error(errSyntaxWarning, -1, "Unable to read header");
        // opj_image_destroy accepts null, so this holds whether or not the header got far enough
        // to create an image.
        opj_image_destroy(image);
        return nullptr;
    }
    // Has to stand between reading the header and decoding: the dimensions are known by now, while
    // the sample buffers are not allocated until opj_decode.
    if (!sizeIsAcceptable(*image)) {
        opj_image_destroy(image);
        return nullptr;
    }
    // The default parameters leave the four area values at zero, which OpenJPEG takes as the whole
    // image.
    if (!opj_set_decode_area(codec.get(), image, params.DA_x0, params.DA_y0, params.DA_x1, params.DA_y1)) {
        error(errSyntaxWarning, -1, "X2");
        opj_image_destroy(image);
        return nullptr;
    }
    // Both calls must succeed. An image whose samples were decoded but whose stream could not be
    // finished is discarded too.
    if (!opj_decode(codec.get(), stream.get(), image) || !opj_end_decompress(codec.get(), stream.get())) {
        error(errSyntaxWarning, -1, "Unable to decode image");
        opj_image_destroy(image);
        return nullptr;
    }
    return image;
}

// Tries the formats in turn and returns the first image that decodes, which the caller then owns.
// Each attempt builds its own stream and codec and so starts again at the first byte. Failed
// attempts are followed by a warning while another format remains, and by an error after the last.
opj_image_t *runDecoder(const std::vector<unsigned char> &data, bool indexed)
{
    if (opj_image_t *image = decodeWithFormat(OPJ_CODEC_JP2, data, indexed)) {
        return image;
    }
    error(errSyntaxWarning, -1, "Did no succeed opening JPX Stream as JP2, trying as J2K.");
    if (opj_image_t *image = decodeWithFormat(OPJ_CODEC_J2K, data, indexed)) {
        return image;
    }
    error(errSyntaxWarning, -1, "Did no succeed opening JPX Stream as J2K, trying as JPT.");
    if (opj_image_t *image = decodeWithFormat(OPJ_CODEC_JPT, data, indexed)) {
        return image;
    }
    error(errSyntaxError, -1, "Did no succeed opening JPX Stream.");
    return nullptr;
}

// Four components alone are ambiguous, so the declared colour space decides: with sRGB or sYCC the
// fourth is alpha, otherwise all four count as colour.
bool hasColorAlpha(const opj_image_t *image)
{
    return image->numcomps == 4 && (image->color_space == OPJ_CLRSPC_SRGB || image->color_space == OPJ_CLRSPC_SYCC);
}

// Two components are taken as one colour and alpha, and more than four as colours and alpha. One,
// three, or four without an RGB-type colour space have none.
bool hasAlphaComponent(const opj_image_t *image)
{
    return hasColorAlpha(image) || image->numcomps == 2 || image->numcomps > 4;
}

// Converts the samples of one component to bytes, in place at the start of its own sample buffer.
void convertComponent(opj_image_comp_t &comp, int pixelCount, int firstPrecision, bool indexed)
{
    OPJ_INT32 *samples = comp.data;
    // Both pointers refer to the same memory. Byte i is written only after sample i, at byte
    // offset 4 * i, has been read, so going upwards never overwrites an unread sample. Afterwards
    // the buffer no longer holds valid samples, so a component must be converted only once per
    // decode.
    auto *bytes = reinterpret_cast<unsigned char *>(comp.data);
    // Moves signed samples into the unsigned range: with 8 bits the offset is 128, and -128..127
    // becomes 0..255.
    const long long adjust = comp.sgnd ? (1LL << std::clamp<int>(static_cast<int>(firstPrecision) - 1, 0, 62)) : 0;
    const int precision = static_cast<int>(comp.prec);
    for (int i = 0; i < pixelCount; ++i) {
        long long v = samples[i];
        if (!indexed) {
            v += adjust;
            if (precision <= 8) {
                v *= 1LL << (8 - std::max(precision, 0));
            } else {
                // With 12 bits a is 4: sample 2056 gives 128 plus a carry of 1, so 129.
                const int a = std::min(precision - 8, 62);
                // Rounds to nearest: the highest dropped bit carries.
                v = (v >> a) + ((v >> (a - 1)) % 2);
            }
        }
        // Rounding can reach 256: the 12-bit maximum 4095 gives 255 plus a carry of 1. Without the
        // limit the mask below would turn that white into 0. Palette indices above 255 are cut to
        // 255 here as well.
        if (v >= 256) {
            v = 255;
        }
        bytes[i] = static_cast<unsigned char>(v & 0xff);
    }
}

} // namespace

// The read position is the pair pixelIndex and componentIndex, with componentIndex below
// deliveredComponents whenever pixels remain. A pixelCount above zero implies that image is set,
// which lets the readers use image after testing only the count.
struct JPXDecodeState
{
    opj_image_t *image = nullptr;
    int pixelIndex = 0;
    int componentIndex = 0;
    int pixelCount = 0;
    int deliveredComponents = 0;
    // Means that a decode was attempted, not that it worked. A broken stream is therefore not
    // decoded again on every read.
    bool decoded = false;
};

JPXStream::JPXStream(std::unique_ptr<Stream> strA)
    : OwnedFilterStream(std::move(strA)), priv(std::make_unique<JPXDecodeState>()), keepAlpha(false)
{
}

JPXStream::~JPXStream()
{
    dropImage();
}

// Leaves decoded untouched, so reads after this return EOF rather than starting another decode;
// only rewind clears the flag. The zero pixelCount keeps readers away from the null image.
void JPXStream::dropImage()
{
    if (priv->image) {
        opj_image_destroy(priv->image);
        priv->image = nullptr;
    }
    priv->pixelCount = 0;
}

bool JPXStream::rewind()
{
    priv->pixelIndex = 0;
    priv->componentIndex = 0;
    // An image still in memory is reused, so a second pass costs no decoding. Without one, after
    // close or a failed decode, the next read tries again. The source is not rewound here but in
    // readEncodedData, just before it is needed.
    if (!priv->image) {
        priv->decoded = false;
    }
    return true;
}

void JPXStream::close()
{
    dropImage();
}

Goffset JPXStream::getPos()
{
    // Counts the bytes delivered so far: pixel 10, component 2 of 3 gives 32. The cast comes
    // before the multiplication because pixels times components can exceed an int.
    return static_cast<Goffset>(priv->pixelIndex) * priv->deliveredComponents + priv->componentIndex;
}

// Reads the source to its end, whatever size the caller suggested, and closes it. If the source
// cannot be rewound, data stays empty, which decodeStream treats as nothing to decode.
bool JPXStream::readEncodedData(int initialSize, std::vector<unsigned char> *data)
{
    data->clear();
    if (!str->rewind()) {
        return false;
    }
    data->resize(static_cast<size_t>(initialSize));
    size_t length = 0;
    while (true) {
        if (length == data->size()) {
            // Looks ahead before growing, so that data which exactly fill the buffer do not double
            // it for nothing.
            if (str->lookChar() == EOF) {
                break;
            }
            // Doubles from 4096 to 8192 and so on, up to INT_MAX. When no growth is left, the
            // bytes read so far are kept and passed to the decoder.
            const size_t grown = std::min<size_t>(data->size() * 2, INT_MAX);
            if (grown == data->size()) {
                error(errSyntaxError, -1, "JPX stream is too large");
                break;
            }
            data->resize(grown);
        }
        const int want = static_cast<int>(std::min<size_t>(data->size() - length, INT_MAX));
        const int n = str->fetchChars(want, data->data() + length);
        if (n <= 0) {
            break;
        }
        length += static_cast<size_t>(n);
    }
    str->close();
    // Cuts off the unused tail, which would otherwise reach the decoder as zero bytes.
    data->resize(length);
    return true;
}

// Runs the whole decode and sets up the position and counts that the readers depend on. It leaves
// either a complete set of converted components or no image at all.
void JPXStream::decodeStream()
{
    int initialSize = defaultBufferSize;
    bool indexed = false;
    bool mayDropAlpha = true;
    const Object *dictObject = getDictObject();
    if (dictObject && dictObject->isDictObject()) {
        Dict *dict = dictObject->getDictPtr();
        const Object length = dict->lookup("Length");
        // Length only sizes the first buffer; a wrong value costs some regrowth or spare memory
        // but does not change what is read.
        if (length.isInt() && length.getInt() >= 1) {
            initialSize = std::min(length.getInt(), maxInitialBufferSize);
        }
        const Object colorSpace = dict->lookup("ColorSpace");
        if (colorSpace.isArray() && colorSpace.arrayGetLength() >= 1) {
            indexed = colorSpace.getArrayItem(0).isNameEqual("Indexed");
        }
        const Object smaskInData = dict->lookup("SMaskInData");
        // A nonzero SMaskInData says that the image carries its own soft mask, so alpha must then
        // be delivered with the colours.
        mayDropAlpha = !smaskInData.isInt() || smaskInData.getInt() == 0;
    }

    std::vector<unsigned char> data;
    readEncodedData(initialSize, &data);
    priv->image = data.empty() ? nullptr : runDecoder(data, indexed);
    priv->pixelIndex = 0;
    priv->componentIndex = 0;
    // Set before the failure returns below, so that a failed decode also counts as done.
    priv->decoded = true;
    priv->pixelCount = 0;
    if (!priv->image) {
        return;
    }

    opj_image_t *image = priv->image;
    const long long pixels = image->numcomps > 0 ? static_cast<long long>(image->comps[0].w) * image->comps[0].h : 0;
    // Guards the narrowing to int that follows.
    if (pixels > INT_MAX) {
        error(errSyntaxError, -1, "JPX image is too large");
        dropImage();
        return;
    }
    priv->pixelCount = static_cast<int>(pixels);
    priv->deliveredComponents = static_cast<int>(image->numcomps);
    // Alpha is the last component, so lowering the count is enough to leave it out: an sRGB image
    // with four components delivers three bytes a pixel. The alpha samples stay in the image,
    // unconverted.
    if (mayDropAlpha && !keepAlpha && hasAlphaComponent(image)) {
        --priv->deliveredComponents;
    }
    for (int c = 0; c < priv->deliveredComponents; ++c) {
        opj_image_comp_t &comp = image->comps[c];
        if (!comp.data) {
            dropImage();
            return;
        }
        // Readers use one pixel index for all the components, so a smaller, subsampled one would
        // be read past its end. A component that is not delivered is not compared.
        if (static_cast<long long>(comp.w) * comp.h != priv->pixelCount) {
            error(errSyntaxWarning, -1, "Component {0:d} has different WxH than component 0", c);
            dropImage();
            return;
        }
        convertComponent(comp, priv->pixelCount, static_cast<int>(image->comps[0].prec), indexed);
    }
}

bool JPXStream::ensureDecoded()
{
    if (!priv->decoded) {
        decodeStream();
    }
    // False both at the end of the data and when there is no image, so callers need no separate
    // null test.
    return priv->pixelIndex < priv->pixelCount;
}

int JPXStream::lookChar()
{
    if (!ensureDecoded()) {
        return EOF;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(priv->image->comps[priv->componentIndex].data);
    return bytes[priv->pixelIndex];
}

int JPXStream::getChar()
{
    const int c = lookChar();
    // Past the end the position stays put, so that repeated reads at the end cannot overflow it.
    if (c != EOF && ++priv->componentIndex == priv->deliveredComponents) {
        priv->componentIndex = 0;
        ++priv->pixelIndex;
    }
    return c;
}

// Interleaves the separate component buffers: with three components the order is c0[0], c1[0],
// c2[0], c0[1]. A call may stop in the middle of a pixel, and the next one goes on from
// componentIndex.
int JPXStream::getChars(int nChars, unsigned char *buffer)
{
    if (!ensureDecoded()) {
        return 0;
    }
    JPXDecodeState &s = *priv;
    const opj_image_comp_t *comps = s.image->comps;
    int n = 0;
    while (n < nChars && s.pixelIndex < s.pixelCount) {
        buffer[n++] = reinterpret_cast<const unsigned char *>(comps[s.componentIndex].data)[s.pixelIndex];
        if (++s.componentIndex == s.deliveredComponents) {
            s.componentIndex = 0;
            ++s.pixelIndex;
        }
    }
    return n;
}

std::optional<std::string> JPXStream::getPSFilter(int /*psLevel*/, const char * /*indent*/)
{
    // PostScript has no JPEG 2000 filter, so the data cannot be passed on encoded.
    return {};
}

bool JPXStream::isBinary(bool /*last*/) const
{
    return str->isBinary(true);
}

// The answers come from the decoded image, so asking for them first costs a full decode, which
// later reads then reuse. Without an image it reports mode 1 and no alpha.
void JPXStream::getImageParams(int *bitsPerComponent, int *colorSpaceMode, bool *hasAlpha)
{
    if (!priv->decoded) {
        decodeStream();
    }
    *bitsPerComponent = 8;
    *hasAlpha = false;
    const opj_image_t *image = priv->image;
    if (!image) {
        *colorSpaceMode = 1;
        return;
    }
    const unsigned int n = image->numcomps;
    if (hasColorAlpha(image)) {
        *colorSpaceMode = 2;
        *hasAlpha = true;
    } else if (n == 2) {
        *colorSpaceMode = 1;
    } else if (n > 4) {
        *colorSpaceMode = 3;
        *hasAlpha = true;
    } else if (n == 4) {
        *colorSpaceMode = 3;
    } else if (n == 3) {
        *colorSpaceMode = 2;
    } else {
        *colorSpaceMode = 1;
    }
}
