/*
 * Turns an image file into an image XObject. The file is read into memory whole, its leading bytes
 * choose an embedder, the embedder's create reads the header, and embedImage then adds the stream
 * object. PNG rows are decoded and split into colour and mask samples, while a JPEG file goes into
 * its stream undecoded. The bytes are moved from step to step rather than copied. Errors inside
 * libpng and libjpeg arrive as long jumps, which small functions turn into a false result; to the
 * caller a failure is the invalid reference.
 */
#include "forms/ImageEmbeddingUtils.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "base/Error.h"
#include "base/GooFile.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace ImageEmbeddingUtils {

namespace {

// Files of this size or more are not read at all.
constexpr Goffset maxFileSize = Goffset(1) << 31;
// The colour or mask data of one image, far above any signature image: the sizes come from the header alone,
// and a few bytes can declare a million pixels square.
constexpr Goffset maxImageDataBytes = INT32_MAX;
// As long as the longest signature below, so a file that passes this test can be compared with
// each of them in full.
constexpr int minFileSize = 8;

// Only a prefix is compared here; png_read_info checks the full PNG signature later.
const unsigned char pngSignature[] = {0x89, 0x50, 0x4e, 0x47};
const unsigned char jpegSignature[] = {0xff, 0xd8, 0xff};
const unsigned char jpeg2000Signature[] = {0x00, 0x00, 0x00, 0x0c, 0x6a, 0x50, 0x20, 0x20};

// N is deduced from the array, so the length follows the table. The size test comes first to keep
// memcmp inside a short buffer.
template <size_t N> bool startsWith(const std::vector<char> &bytes, const unsigned char (&signature)[N])
{
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

// The entries both formats share. The callers add SMask, or Filter and Decode, before they hand
// the dictionary on.
std::unique_ptr<Dict> createImageXObjectDict(XRef *xref, const char *colorSpace, int width, int height,
                                             int bitsPerComponent)
{
    auto dict = std::make_unique<Dict>(xref);
    dict->add("Type", Object(objName, "XObject"));
    dict->add("Subtype", Object(objName, "Image"));
    dict->add("ColorSpace", Object(objName, colorSpace));
    dict->add("Width", Object(width));
    dict->add("Height", Object(height));
    dict->add("BitsPerComponent", Object(bitsPerComponent));
    return dict;
}

// A zero-filled buffer, or false when the memory is not there.
bool allocateZeroed(std::vector<char> *buffer, size_t size)
{
    try {
        buffer->assign(size, '\0');
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

//------------------------------------------------------------------------
// PNG
//------------------------------------------------------------------------

struct PngMemorySource
{
    // Owns the file's bytes. `next` points into this vector, so it must not be resized once
    // reading has begun; `left` counts the bytes from `next` to the end.
    std::vector<char> bytes;
    const char *next = nullptr;
    size_t left = 0;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto *source = static_cast<PngMemorySource *>(png_get_io_ptr(png));
    // Handing libpng fewer bytes than it asked for would let it read what was never written.
    if (count > source->left) {
        // png_error does not return: it jumps to the setjmp of readPngInfo or readPngRows,
        // whichever is running, so the copy below is not reached.
        png_error(png, "PNG data end before the image does");
    }
    std::memcpy(out, source->next, count);
    source->next += count;
    source->left -= count;
}

// Brings the many PNG layouts down to gray or RGB, with or without alpha, at 8 or 16 bits a
// sample. A 4-bit palette file with transparency, for example, comes out as four channels of 8
// bits.
void pngSetupTransforms(png_structp png, png_infop info)
{
    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    // Transparency kept in a separate chunk becomes a real alpha channel, so that splitRows has
    // just one form of it to handle.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    // Interlaced files come in seven passes, which png_read_image combines only with this set.
    png_set_interlace_handling(png);
    // Has to follow the calls above: it recomputes `info`, so that the getters and the row size
    // describe the transformed rows instead of those in the file.
    png_read_update_info(png, info);
}

// libpng leaves the next two by a long jump on an error: nothing with a destructor may live in their frames.
bool readPngInfo(png_structp png, png_infop info)
{
    // setjmp gives zero when it is set and nonzero when an error jumps back to it, so this branch
    // is the failure path of the calls below.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    pngSetupTransforms(png, info);
    return true;
}

bool readPngRows(png_structp png, png_bytepp rows)
{
    // The jump target has to be set anew, because the one from readPngInfo belongs to a frame that
    // has already returned.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

// Holds a libpng reader stopped between header and rows: create goes as far as the header, and
// embedImage continues with the same structures.
class PngEmbedder : public ImageEmbedder
{
public:
    static std::unique_ptr<ImageEmbedder> create(std::vector<char> &&fileContent);
    ~PngEmbedder() override { png_destroy_read_struct(&png, &info, nullptr); }
    PngEmbedder(const PngEmbedder &) = delete;
    PngEmbedder &operator=(const PngEmbedder &) = delete;

    Ref embedImage(XRef *xref) override;

private:
    PngEmbedder(png_structp pngA, png_infop infoA, std::unique_ptr<PngMemorySource> sourceA)
        : png(pngA), info(infoA), source(std::move(sourceA))
    {
    }
    // What libpng reports once the transforms are set up.
    void readLayout();
    // The colour samples and, with alpha, the mask samples of the decoded rows.
    bool splitRows(const unsigned char *rows, size_t rowBytes, std::vector<char> *colour,
                   std::vector<char> *alpha) const;

    int width = 0;
    int height = 0;
    png_structp png;
    png_infop info;
    // libpng keeps a raw pointer to this source, so it must live as long as the reader. The
    // destructor's body frees the reader before the members go.
    std::unique_ptr<PngMemorySource> source;
    png_byte colorType = 0;
    bool hasAlpha = false;
    png_byte channels = 0;
    // Colour channels of a pixel: 3 for RGBA, 1 for gray with or without alpha.
    png_byte m_nWithoutAlpha = 0;
    png_byte bitDepth = 0;
    // Bytes of one sample: 1 at 8 bits, 2 at 16.
    png_byte m_byteDepth = 0;
};

std::unique_ptr<ImageEmbedder> PngEmbedder::create(std::vector<char> &&fileContent)
{
    // With no handlers given, libpng's default one ends in the jump through png_jmpbuf that the
    // two read functions wait for.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        error(errInternal, -1, "Couldn't load PNG. png_create_read_struct() failed");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        error(errInternal, -1, "Couldn't load PNG. png_create_info_struct() failed");
        // No embedder owns the reader yet, so it is freed by hand.
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    auto source = std::make_unique<PngMemorySource>();
    source->bytes = std::move(fileContent);
    // Taken after the move, from the vector that now owns the bytes.
    source->next = source->bytes.data();
    source->left = source->bytes.size();
    png_set_read_fn(png, source.get(), pngReadFromMemory);
    // From here the embedder owns the structures.
    std::unique_ptr<PngEmbedder> embedder(new PngEmbedder(png, info, std::move(source)));
    if (!readPngInfo(png, info)) {
        error(errInternal, -1, "Couldn't load PNG. libpng error while reading PNG info");
        return nullptr;
    }
    embedder->readLayout();
    // The depth is the one after the transforms, where 1, 2 and 4 bits have become 8. A smaller
    // depth would make m_byteDepth 0 and every size computed from it with it.
    if (embedder->bitDepth != 8 && embedder->bitDepth != 16) {
        error(errInternal, -1, "Couldn't load PNG. Fixing bit depth failed");
        return nullptr;
    }
    return embedder;
}

void PngEmbedder::readLayout()
{
    // libpng refuses dimensions above its limit of a million pixels, far inside an int.
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    colorType = png_get_color_type(png, info);
    hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    channels = png_get_channels(png, info);
    m_nWithoutAlpha = static_cast<png_byte>(hasAlpha ? channels - 1 : channels);
    bitDepth = png_get_bit_depth(png, info);
    m_byteDepth = static_cast<png_byte>(bitDepth / 8);
}

bool PngEmbedder::splitRows(const unsigned char *rows, size_t rowBytes, std::vector<char> *colour,
                            std::vector<char> *alpha) const
{
    // A 16-bit RGBA image 10 pixels wide has colour pixels of 3 × 2 = 6 bytes, colour rows of 60
    // and alpha rows of 20, cut from decoded rows of 80. The output rows follow each other without
    // gaps.
    const size_t colourPixel = size_t(m_nWithoutAlpha) * m_byteDepth;
    const size_t colourRow = colourPixel * static_cast<size_t>(width);
    if (!allocateZeroed(colour, colourRow * static_cast<size_t>(height))) {
        return false;
    }
    // Without alpha a decoded row holds nothing but colour samples and can be copied whole;
    // `alpha` is left as it was.
    if (!hasAlpha) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(colour->data() + colourRow * static_cast<size_t>(y), rows + rowBytes * static_cast<size_t>(y),
                        colourRow);
        }
        return true;
    }
    const size_t alphaRow = size_t(m_byteDepth) * static_cast<size_t>(width);
    if (!allocateZeroed(alpha, alphaRow * static_cast<size_t>(height))) {
        return false;
    }
    char *colourOut = colour->data();
    char *alphaOut = alpha->data();
    for (int y = 0; y < height; ++y) {
        // The input restarts at a multiple of rowBytes for each row, while both output pointers
        // simply run on.
        const unsigned char *in = rows + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            std::memcpy(colourOut, in, colourPixel);
            colourOut += colourPixel;
            in += colourPixel;
            // Alpha follows the colour samples of its pixel. PNG and PDF both put the high byte of
            // a 16-bit sample first, so the bytes need no swapping.
            std::memcpy(alphaOut, in, m_byteDepth);
            alphaOut += m_byteDepth;
            in += m_byteDepth;
        }
    }
    return true;
}

Ref PngEmbedder::embedImage(XRef *xref)
{
    Goffset planeBytes = 0;
    Goffset colourBytes = 0;
    // The size of one channel: 1000 × 500 pixels at 16 bits make 1,000,000 bytes, and three colour
    // channels then make 3,000,000.
    if (__builtin_mul_overflow(Goffset(width) * height, Goffset(m_byteDepth), &planeBytes)) {
        error(errIO, -1, "PngEmbedder::embedImage: width * height * m_byteDepth overflows Goffset");
        return Ref::INVALID();
    }
    if (__builtin_mul_overflow(planeBytes, Goffset(m_nWithoutAlpha), &colourBytes)) {
        error(errIO, -1, "PngEmbedder::embedImage: width * height * m_byteDepth * m_nWithoutAlpha overflows Goffset");
        return Ref::INVALID();
    }
    // The limit applies to each stream by itself. The decoded rows hold colour and alpha together,
    // so for gray with alpha they can take up to twice as much.
    if (colourBytes > maxImageDataBytes || (hasAlpha && planeBytes > maxImageDataBytes)) {
        error(errIO, -1, "PngEmbedder::embedImage: an image of {0:d} x {1:d} pixels is too large to embed", width,
              height);
        return Ref::INVALID();
    }

    const size_t rowBytes = png_get_rowbytes(png, info);
    // Not zero-filled: the pages of rows a short file never delivers are not touched.
    const size_t allRowBytes = rowBytes * static_cast<size_t>(height);
    std::unique_ptr<unsigned char[]> rows(new (std::nothrow) unsigned char[allRowBytes]);
    std::vector<png_bytep> rowPointers;
    if (rows) {
        try {
            rowPointers.resize(static_cast<size_t>(height));
        } catch (const std::bad_alloc &) {
            // Dropping the rows sends this failure through the same test as a failed allocation of
            // the rows themselves.
            rows.reset();
        }
    }
    if (!rows) {
        error(errIO, -1, "PngEmbedder::embedImage: no memory for an image of {0:d} x {1:d} pixels", width, height);
        return Ref::INVALID();
    }
    for (size_t y = 0; y < rowPointers.size(); ++y) {
        // png_read_image wants one pointer per row; here they all lead into the single block.
        rowPointers[y] = rows.get() + rowBytes * y;
    }
    // The buffers belong to this frame and not to that of readPngRows, so they are released
    // normally after an error jump.
    if (!readPngRows(png, rowPointers.data())) {
        error(errInternal, -1, "Couldn't load PNG. libpng error while reading PNG rows");
        return Ref::INVALID();
    }

    std::vector<char> colour;
    std::vector<char> alpha;
    if (!splitRows(rows.get(), rowBytes, &colour, &alpha)) {
        error(errIO, -1, "PngEmbedder::embedImage: no memory for an image of {0:d} x {1:d} pixels", width, height);
        return Ref::INVALID();
    }
    // Frees the decoded rows before the streams are added, so that they do not stay in memory
    // beside the two separated copies.
    rows.reset();

    // Palette images have become RGB by now, so whatever is not gray is RGB.
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    std::unique_ptr<Dict> dict =
        createImageXObjectDict(xref, gray ? "DeviceGray" : "DeviceRGB", width, height, bitDepth);
    if (hasAlpha) {
        // The mask goes in first because the image's dictionary needs its reference. It has the
        // image's size and depth.
        const Ref mask = xref->addStreamObject(createImageXObjectDict(xref, "DeviceGray", width, height, bitDepth),
                                               std::move(alpha), StreamCompression::Compress);
        dict->add("SMask", Object(mask));
    }
    return xref->addStreamObject(std::move(dict), std::move(colour), StreamCompression::Compress);
}

//------------------------------------------------------------------------
// JPEG
//------------------------------------------------------------------------

struct JpegErrorManager
{
    // Has to stay the first member: libjpeg knows just the address of `pub`, and jpegErrorExit
    // casts it back to the whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's own handler, which would end the process. An error_exit must not return to
// the library, hence the jump.
void jpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager *>(cinfo->err)->jump, 1);
}

struct JpegLayout
{
    unsigned int width = 0;
    unsigned int height = 0;
    int components = 0;
    bool adobeMarker = false;
};

// libjpeg leaves this by a long jump on an error: nothing with a destructor may live in its frame.
bool readJpegLayout(const unsigned char *data, unsigned long size, JpegLayout *layout)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errorManager;
    // The error manager and the jump target must be ready before jpeg_create_decompress, which can
    // itself report an error.
    cinfo.err = jpeg_std_error(&errorManager.pub);
    errorManager.pub.error_exit = jpegErrorExit;
    if (setjmp(errorManager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    // TRUE makes a file that holds tables but no image an error, which takes the jump above.
    jpeg_read_header(&cinfo, TRUE);
    // The output size without starting to decode: for a progressive file that would allocate the coefficients
    // of the whole image, gigabytes for a few bytes of header.
    jpeg_calc_output_dimensions(&cinfo);
    layout->width = cinfo.output_width;
    layout->height = cinfo.output_height;
    // The count in the file, not that of libjpeg's output, because the data are embedded
    // undecoded.
    layout->components = cinfo.num_components;
    layout->adobeMarker = cinfo.saw_Adobe_marker;
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Keeps the compressed file together with the few header values its dictionary needs.
class JpegEmbedder : public ImageEmbedder
{
public:
    static std::unique_ptr<ImageEmbedder> create(std::vector<char> &&fileContent);
    Ref embedImage(XRef *xref) override;

private:
    JpegEmbedder(const JpegLayout &layoutA, std::vector<char> &&fileContentA)
        : layout(layoutA), fileContent(std::move(fileContentA))
    {
    }

    JpegLayout layout;
    std::vector<char> fileContent;
};

std::unique_ptr<ImageEmbedder> JpegEmbedder::create(std::vector<char> &&fileContent)
{
    JpegLayout layout;
    if (!readJpegLayout(reinterpret_cast<const unsigned char *>(fileContent.data()), fileContent.size(), &layout)) {
        error(errInternal, -1, "libjpeg failed to process the file");
        return nullptr;
    }
    // embedImage relies on this test: its choice of colour space takes every count other than 1
    // and 3 for CMYK.
    if (layout.components != 1 && layout.components != 3 && layout.components != 4) {
        error(errUnimplemented, -1, "JPEG files of {0:d} colour components are not supported", layout.components);
        return nullptr;
    }
    return std::unique_ptr<ImageEmbedder>(new JpegEmbedder(layout, std::move(fileContent)));
}

Ref JpegEmbedder::embedImage(XRef *xref)
{
    // A file below minFileSize never gets this far, so the bytes are missing only once they have
    // been moved on.
    if (fileContent.empty()) {
        return Ref::INVALID();
    }
    // Gray and CMYK photographs drawn as RGB would come out wrong: the space follows the component count.
    const char *colorSpace = layout.components == 1   ? "DeviceGray"
                             : layout.components == 3 ? "DeviceRGB"
                                                      : "DeviceCMYK";
    // libjpeg's dimensions are limited to 65500 pixels.
    std::unique_ptr<Dict> dict =
        createImageXObjectDict(xref, colorSpace, static_cast<int>(layout.width), static_cast<int>(layout.height), 8);
    dict->add("Filter", Object(objName, "DCTDecode"));
    // Adobe's applications store CMYK JPEG samples inverted and mark the file so.
    if (layout.components == 4 && layout.adobeMarker) {
        auto decode = std::make_unique<Array>(xref);
        for (int i = 0; i < 4; ++i) {
            // Each pair maps a component from 1 down to 0: a sample of 255 is read as 0 and a
            // sample of 0 as 1. The four pairs cover the four components.
            decode->add(Object(1));
            decode->add(Object(0));
        }
        dict->add("Decode", Object(std::move(decode)));
    }
    // The data are compressed already, and DCTDecode is the one filter named for them.
    return xref->addStreamObject(std::move(dict), std::move(fileContent), StreamCompression::None);
}

} // namespace

ImageEmbedder::~ImageEmbedder() = default;

Ref embed(XRef *xref, const GooFile &imageFile)
{
    const Goffset fileSize = imageFile.size();
    if (fileSize < 0) {
        error(errIO, -1, "Image file size could not be calculated");
        return Ref::INVALID();
    }
    // The limit also keeps the byte count within an int, which the cast in the read call below
    // depends on.
    if (fileSize >= maxFileSize) {
        error(errIO, -1, "file size too big");
        return Ref::INVALID();
    }
    std::vector<char> fileContent;
    if (!allocateZeroed(&fileContent, static_cast<size_t>(fileSize))) {
        error(errIO, -1, "Couldn't load the image file");
        return Ref::INVALID();
    }
    Goffset got = 0;
    // A read may deliver less than was asked for, so each turn continues at `got` until the file
    // is complete or a read brings nothing.
    while (got < fileSize) {
        const int n = imageFile.read(fileContent.data() + got, static_cast<int>(fileSize - got), got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    // A 5-byte file read in full fails the first test, and a 100-byte file of which 60 bytes
    // arrived fails the second. An empty file ends here too.
    if (got < minFileSize || got < fileSize) {
        error(errIO, -1, "Couldn't load the image file");
        return Ref::INVALID();
    }

    std::unique_ptr<ImageEmbedder> embedder;
    if (startsWith(fileContent, pngSignature)) {
        embedder = PngEmbedder::create(std::move(fileContent));
    } else if (startsWith(fileContent, jpegSignature)) {
        embedder = JpegEmbedder::create(std::move(fileContent));
    } else if (startsWith(fileContent, jpeg2000Signature)) {
        // Recognised just to give a more exact message than the general one below.
        error(errUnimplemented, -1, "JPEG2000 format is not supported");
        return Ref::INVALID();
    } else {
        error(errUnimplemented, -1, "Image format is not supported");
        return Ref::INVALID();
    }
    // create has already reported the reason.
    if (!embedder) {
        return Ref::INVALID();
    }
    return embedder->embedImage(xref);
}

Ref embed(XRef *xref, const std::string &imagePath)
{
    // The file needs to stay open only for the call below, which reads its contents into memory.
    const std::unique_ptr<GooFile> imageFile = GooFile::open(imagePath);
    if (!imageFile) {
        error(errIO, -1, "Couldn't open {0:r}", &imagePath);
        return Ref::INVALID();
    }
    return embed(xref, *imageFile);
}

} // namespace ImageEmbeddingUtils
