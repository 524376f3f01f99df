#include "raster/JpegWriter.h"

#include <csetjmp>
#include <cstddef>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include "base/Error.h"
#include "base/SaturatingCast.h"

namespace {

// Where a fatal library error returns to: the step that made the failing call.
struct Unwind
{
    std::jmp_buf jump;
};

void reportMessage(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    error(errInternal, -1, "{0:s}", buffer);
}

// The library's default ends the process; a library must not, so the error unwinds to the failing step.
[[noreturn]] void unwindOnError(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(static_cast<Unwind *>(cinfo->client_data)->jump, 1);
}

struct Settings
{
    J_COLOR_SPACE colorSpace;
    int components;
    JDIMENSION width, height;
    UINT16 xDensity, yDensity;
    int quality;
    bool progressive, optimize;
};

// Each step sets its own error return; no C++ object with a destructor lives in these frames.
bool createCompressor(j_compress_ptr cinfo, Unwind *unwind)
{
    if (setjmp(unwind->jump)) {
        return false;
    }
    jpeg_create_compress(cinfo);
    return true;
}

bool startCompressor(j_compress_ptr cinfo, Unwind *unwind, FILE *f, const Settings &s)
{
    if (setjmp(unwind->jump)) {
        return false;
    }
    cinfo->in_color_space = s.colorSpace;
    cinfo->input_components = s.components;
    jpeg_set_defaults(cinfo);
    jpeg_stdio_dest(cinfo, f);
    cinfo->density_unit = 1; // dots per inch
    cinfo->image_width = s.width;
    cinfo->image_height = s.height;
    cinfo->X_density = s.xDensity;
    cinfo->Y_density = s.yDensity;
    if (s.colorSpace == JCS_CMYK) {
        jpeg_set_colorspace(cinfo, JCS_YCCK);
        cinfo->write_Adobe_marker = TRUE;
    }
    if (s.quality >= 0 && s.quality <= 100) {
        jpeg_set_quality(cinfo, s.quality, TRUE);
    }
    if (s.progressive) {
        jpeg_simple_progression(cinfo);
    }
    cinfo->optimize_coding = s.optimize ? TRUE : FALSE;
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

// False when the library took fewer rows than given: more rows than the image has.
bool writeAllScanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count)
{
    while (count > 0) {
        const JDIMENSION written = jpeg_write_scanlines(cinfo, rows, count);
        if (written == 0) {
            return false;
        }
        rows += written;
        count -= written;
    }
    return true;
}

bool writeScanlines(j_compress_ptr cinfo, Unwind *unwind, JSAMPARRAY rows, JDIMENSION count)
{
    if (setjmp(unwind->jump)) {
        return false;
    }
    return writeAllScanlines(cinfo, rows, count);
}

bool finishCompressor(j_compress_ptr cinfo, Unwind *unwind)
{
    if (setjmp(unwind->jump)) {
        return false;
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool validResolution(double dpi)
{
    return dpi >= 0 && dpi <= 65535;
}

} // namespace

struct JpegWriter::Private
{
    explicit Private(Format formatA) : format(formatA) {}
    // Destroying a compressor that was never created, or that failed half way, is safe: the object starts zeroed.
    ~Private() { jpeg_destroy_compress(&cinfo); }

    Format format;
    int quality = -1;
    bool progressive = false;
    bool optimize = false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errorManager{};
    Unwind unwind{};
    // Compression started and no library error came since.
    bool ready = false;
    // CMYK rows are inverted here rather than in the caller's buffer, which may be a bitmap still in use.
    std::vector<unsigned char> inverted;
};

JpegWriter::JpegWriter(Format format) : priv(std::make_unique<Private>(format)) {}

JpegWriter::JpegWriter(int quality, bool progressive, Format format) : priv(std::make_unique<Private>(format))
{
    priv->quality = quality;
    priv->progressive = progressive;
}

JpegWriter::~JpegWriter() = default;

void JpegWriter::setQuality(int quality)
{
    priv->quality = quality;
}

void JpegWriter::setProgressive(bool progressive)
{
    priv->progressive = progressive;
}

void JpegWriter::setOptimize(bool optimize)
{
    priv->optimize = optimize;
}

bool JpegWriter::supportCMYK()
{
    return priv->format == CMYK;
}

bool JpegWriter::init(FILE *f, int width, int height, double hDPI, double vDPI)
{
    if (!validResolution(hDPI) || !validResolution(vDPI)) {
        error(errInternal, -1, "JpegWriter::init: hDPI or vDPI values are invalid {0:f} {1:f}", hDPI, vDPI);
        return false;
    }
    Private &p = *priv;
    p.ready = false;
    jpeg_destroy_compress(&p.cinfo);
    if (!f) {
        error(errInternal, -1, "JpegWriter::init: no output file");
        return false;
    }
    p.cinfo.err = jpeg_std_error(&p.errorManager);
    p.errorManager.output_message = reportMessage;
    p.errorManager.error_exit = unwindOnError;
    p.cinfo.client_data = &p.unwind;
    if (!createCompressor(&p.cinfo, &p.unwind)) {
        return false;
    }

    Settings s{};
    switch (p.format) {
    case RGB:
        s.colorSpace = JCS_RGB;
        s.components = 3;
        break;
    case GRAY:
        s.colorSpace = JCS_GRAYSCALE;
        s.components = 1;
        break;
    case CMYK:
        s.colorSpace = JCS_CMYK;
        s.components = 4;
        break;
    default:
        return false;
    }
    // Negative sizes wrap to values the library refuses as too large.
    s.width = static_cast<JDIMENSION>(width);
    s.height = static_cast<JDIMENSION>(height);
    s.xDensity = saturatingCast<UINT16>(hDPI);
    s.yDensity = saturatingCast<UINT16>(vDPI);
    s.quality = p.quality;
    s.progressive = p.progressive;
    s.optimize = p.optimize;
    if (!startCompressor(&p.cinfo, &p.unwind, f, s)) {
        return false;
    }
    if (p.format == CMYK) {
        p.inverted.resize(static_cast<size_t>(width) * 4);
    }
    p.ready = true;
    return true;
}

bool JpegWriter::writeRow(unsigned char **row)
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    unsigned char *line = row[0];
    if (p.format == CMYK) {
        for (size_t i = 0; i < p.inverted.size(); ++i) {
            p.inverted[i] = static_cast<unsigned char>(255 - line[i]);
        }
        line = p.inverted.data();
    }
    if (!writeScanlines(&p.cinfo, &p.unwind, &line, 1)) {
        p.ready = false;
        return false;
    }
    return true;
}

bool JpegWriter::writePointers(unsigned char **rowPointers, int rowCount)
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    if (p.format == CMYK) {
        for (int i = 0; i < rowCount; ++i) {
            if (!writeRow(rowPointers + i)) {
                return false;
            }
        }
        return true;
    }
    if (rowCount > 0 && !writeScanlines(&p.cinfo, &p.unwind, rowPointers, static_cast<JDIMENSION>(rowCount))) {
        p.ready = false;
        return false;
    }
    return true;
}

bool JpegWriter::close()
{
    Private &p = *priv;
    if (!p.ready) {
        return false;
    }
    p.ready = false;
    return finishCompressor(&p.cinfo, &p.unwind);
}
