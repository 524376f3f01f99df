/*
 * Encodes rows of pixels as a PNG on the caller's stdio stream through libpng. init builds the
 * library's structures and writes the header from settings made beforehand, the row methods append
 * image lines and count them, and close writes the trailer and flushes the stream, which stays
 * open. Library errors arrive by longjmp, so the writing calls sit in small step functions that
 * turn the jump into a false result. One ready flag gates rows and close: it is set at the end of
 * a successful init and cleared by a library error or by close, after which a new init is needed.
 */
#include "raster/PNGWriter.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include <png.h>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "base/gmem.h"

namespace {

// libpng reports a fatal error here and expects it not to return: the jump lands in the step that made the call,
// which then reports which step failed.
[[noreturn]] void reportAndUnwind(png_structp png, png_const_charp message)
{
    // The text is passed as an argument, not as the format, so braces in a library message are not
    // taken for placeholders.
    error(errInternal, -1, "{0:s}", message);
    png_longjmp(png, 1);
}

// Unlike the error callback this one returns, so libpng carries on and the writer stays ready.
void reportWarning(png_structp, png_const_charp message)
{
    error(errInternal, -1, "{0:s}", message);
}

// The profile buffer comes from checkedAllocCount and is released with free, not delete.
struct FreeDeleter
{
    void operator()(unsigned char *p) const { std::free(p); }
};

struct Layout
{
    int bitDepth;
    int colorType;
};

Layout layoutOf(PNGWriter::Format format)
{
    switch (format) {
    case PNGWriter::RGB:
        return {8, PNG_COLOR_TYPE_RGB};
    case PNGWriter::RGBA:
        return {8, PNG_COLOR_TYPE_RGB_ALPHA};
    case PNGWriter::GRAY:
        return {8, PNG_COLOR_TYPE_GRAY};
    // Greyscale at one bit a sample, where 1 is white, so the packed rows need no inversion.
    case PNGWriter::MONOCHROME:
        return {1, PNG_COLOR_TYPE_GRAY};
    case PNGWriter::RGB48:
        return {16, PNG_COLOR_TYPE_RGB};
    }
    // libpng refuses this header, and init reports it.
    return {255, 255};
}

// What init writes into the header besides the size: kept apart so that the header step can read it.
struct HeaderSettings
{
    PNGWriter::Format format;
    std::unique_ptr<unsigned char, FreeDeleter> iccProfile;
    int iccProfileSize = 0;
    std::string iccProfileName;
    bool sRGB = false;
    int compressionLevel = 9;
};

// NaN fails as well, since comparisons with it are false. The upper limit keeps the pixels per
// metre within 32 bits, which allows about 109 million dpi; zero passes.
bool validResolution(double dpi)
{
    return dpi >= 0 && dpi / 0.0254 <= 4294967295.0;
}

} // namespace

struct PNGWriter::Private
{
    explicit Private(Format format) { header.format = format; }
    ~Private() { release(); }
    // Safe to repeat, and info may still be null if init stopped halfway. The header settings are
    // left alone, so they carry over to the next init.
    void release()
    {
        if (png) {
            png_destroy_write_struct(&png, &info);
        }
        png = nullptr;
        info = nullptr;
        ready = false;
    }

    HeaderSettings header;
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE *file = nullptr;
    png_uint_32 height = 0;
    png_uint_32 rowsWritten = 0;
    // init succeeded and no library error came since: after one the structures are in no state to go on.
    bool ready = false;
};

namespace {

// Each step sets its own error return before its first library call. No C++ object with a destructor lives in
// these frames, so the jump skips nothing.
bool attachFile(png_structp png, FILE *f)
{
    if (setjmp(png_jmpbuf(png))) {
        error(errInternal, -1, "png_jmpbuf failed");
        return false;
    }
    png_init_io(png, f);
    return true;
}

// Only records the settings in the libpng structures; writeInfo puts the bytes out.
bool writeHeader(png_structp png, png_infop info, const HeaderSettings &p, int width, int height, double hDPI,
                 double vDPI)
{
    const Layout layout = layoutOf(p.format);
    // From inches to metres: 300 dpi gives 300 / 0.0254, about 11811.02, and so 11811 pixels per
    // metre.
    const auto xPixelsPerMetre = saturatingCast<png_uint_32>(hDPI / 0.0254);
    const auto yPixelsPerMetre = saturatingCast<png_uint_32>(vDPI / 0.0254);
    if (setjmp(png_jmpbuf(png))) {
        error(errInternal, -1, "Error during writing header");
        return false;
    }
    png_set_compression_level(png, p.compressionLevel);
    // A negative size becomes an unsigned value above libpng's limit of 2^31 - 1, so it ends in
    // the error return above, as zero does.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.bitDepth,
                 layout.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, xPixelsPerMetre, yPixelsPerMetre, PNG_RESOLUTION_METER);
    if (p.iccProfile) {
        png_set_iCCP(png, info, p.iccProfileName.c_str(), PNG_COMPRESSION_TYPE_BASE, p.iccProfile.get(),
                     static_cast<png_uint_32>(p.iccProfileSize));
    } else if (p.sRGB) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_RELATIVE);
    }
    return true;
}

bool writeInfo(png_structp png, png_infop info, bool swap16)
{
    if (setjmp(png_jmpbuf(png))) {
        error(errInternal, -1, "error during writing png info bytes");
        return false;
    }
    png_write_info(png, info);
    if (swap16) {
        // PNG stores 16-bit samples high byte first: 0x1234 lies in a little-endian row as 34 12
        // and has to be written as 12 34.
        png_set_swap(png);
    }
    return true;
}

bool writeRows(png_structp png, unsigned char **rows, png_uint_32 count, const char *failure)
{
    if (setjmp(png_jmpbuf(png))) {
        error(errInternal, -1, "{0:s}", failure);
        return false;
    }
    png_write_rows(png, rows, count);
    return true;
}

bool writeEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) {
        error(errInternal, -1, "Error during end of write");
        return false;
    }
    png_write_end(png, info);
    return true;
}

} // namespace

PNGWriter::PNGWriter(Format format) : priv(std::make_unique<Private>(format)) {}

PNGWriter::~PNGWriter() = default;

// Copies the data, so the caller may free its own buffer. Null data or a size of zero or less
// removes the earlier profile. Like the other settings, this counts only if made before init,
// which writes the header.
void PNGWriter::setICCProfile(const char *name, const unsigned char *data, int size)
{
    HeaderSettings &h = priv->header;
    h.iccProfile.reset();
    h.iccProfileSize = 0;
    if (!data || size <= 0) {
        return;
    }
    h.iccProfile.reset(static_cast<unsigned char *>(checkedAllocCount(size, 1)));
    std::memcpy(h.iccProfile.get(), data, static_cast<size_t>(size));
    h.iccProfileSize = size;
    h.iccProfileName = name ? name : "";
}

void PNGWriter::setSRGBProfile()
{
    priv->header.sRGB = true;
}

void PNGWriter::setCompressionLevel(int level)
{
    if (level >= 0 && level <= 9) {
        priv->header.compressionLevel = level;
    }
}

bool PNGWriter::init(FILE *f, int width, int height, double hDPI, double vDPI)
{
    if (!validResolution(hDPI) || !validResolution(vDPI)) {
        error(errInternal, -1, "PNGWriter::init: hDPI or vDPI values are invalid {0:f} {1:f}", hDPI, vDPI);
        return false;
    }
    // A bad resolution has returned by now with any image in progress untouched; from here on that
    // image is dropped.
    Private &p = *priv;
    p.release();
    if (!f) {
        error(errInternal, -1, "PNGWriter::init: no output file");
        return false;
    }
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, reportAndUnwind, reportWarning);
    if (!p.png) {
        error(errInternal, -1, "png_create_write_struct failed");
        return false;
    }
    p.info = png_create_info_struct(p.png);
    if (!p.info) {
        error(errInternal, -1, "png_create_info_struct failed");
        return false;
    }
    const bool swap16 = p.header.format == RGB48 && std::endian::native == std::endian::little;
    if (!attachFile(p.png, f) || !writeHeader(p.png, p.info, p.header, width, height, hDPI, vDPI) ||
        !writeInfo(p.png, p.info, swap16)) {
        return false;
    }
    p.file = f;
    p.height = static_cast<png_uint_32>(height);
    p.rowsWritten = 0;
    p.ready = true;
    return true;
}

// With 10 of 100 rows left, a rowCount of 20 writes 10 and still succeeds; a negative one counts
// as 0. The subtraction cannot wrap, because rowsWritten never passes height.
bool PNGWriter::writePointers(unsigned char **rowPointers, int rowCount)
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    // Never more rows than the caller handed over, nor more than the image has left.
    const auto count = std::min(static_cast<png_uint_32>(std::max(rowCount, 0)), p.height - p.rowsWritten);
    if (!writeRows(p.png, rowPointers, count, "Error during writing bytes")) {
        p.ready = false;
        return false;
    }
    p.rowsWritten += count;
    return true;
}

bool PNGWriter::writeRow(unsigned char **row)
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    // A row too many is refused before libpng sees it, so the writer stays ready and close can
    // still finish the image.
    if (p.rowsWritten >= p.height) {
        error(errInternal, -1, "error during png row write");
        return false;
    }
    if (!writeRows(p.png, row, 1, "error during png row write")) {
        p.ready = false;
        return false;
    }
    ++p.rowsWritten;
    return true;
}

bool PNGWriter::close()
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    // Cleared first, so a second close fails whatever the outcome of this one. The structures
    // themselves stay until the next init or the destructor.
    p.ready = false;
    if (p.rowsWritten < p.height) {
        error(errInternal, -1, "Error during end of write");
        return false;
    }
    if (!writeEnd(p.png, p.info)) {
        return false;
    }
    // libpng's stdio output does not check its flushes; a full disk often shows only here.
    if (std::fflush(p.file) != 0 || std::ferror(p.file)) {
        error(errInternal, -1, "Error during end of write");
        return false;
    }
    return true;
}
