/*
 * Writes rows of pixels as a TIFF into the middle or start of a stdio stream that the caller owns.
 * libtiff is opened on a set of callbacks instead of a file name; they all share one Sink, which
 * shifts offsets, notes failed writes and can swallow output. init opens the handle and sets the
 * tags, the row methods hand over scanlines, and close flushes the directory and puts the stream
 * after the TIFF. A handle still open at destruction or at the next init is thrown away by
 * abandon, not completed.
 */
#include "raster/TiffWriter.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>

#include <tiffio.h>

namespace {

struct CompressionName
{
    const char *name;
    int code;
    const char *description;
};

constexpr CompressionName compressionNames[] = {
    {"none", COMPRESSION_NONE, "no compression"},
    {"ccittrle", COMPRESSION_CCITTRLE, "CCITT modified Huffman RLE"},
    {"ccittfax3", COMPRESSION_CCITTFAX3, "CCITT Group 3 fax encoding"},
    {"ccittt4", COMPRESSION_CCITT_T4, "CCITT T.4 (TIFF 6 name)"},
    {"ccittfax4", COMPRESSION_CCITTFAX4, "CCITT Group 4 fax encoding"},
    {"ccittt6", COMPRESSION_CCITT_T6, "CCITT T.6 (TIFF 6 name)"},
    {"lzw", COMPRESSION_LZW, "Lempel-Ziv  & Welch"},
    {"ojpeg", COMPRESSION_OJPEG, "!6.0 JPEG"},
    {"jpeg", COMPRESSION_JPEG, "%JPEG DCT compression"},
    {"next", COMPRESSION_NEXT, "NeXT 2-bit RLE"},
    {"packbits", COMPRESSION_PACKBITS, "Macintosh RLE"},
    {"ccittrlew", COMPRESSION_CCITTRLEW, "CCITT modified Huffman RLE w/ word alignment"},
    {"deflate", COMPRESSION_DEFLATE, "Deflate compression"},
    {"adeflate", COMPRESSION_ADOBE_DEFLATE, "Deflate compression, as recognized by Adobe"},
    {"dcs", COMPRESSION_DCS, "Kodak DCS encoding"},
    {"jbig", COMPRESSION_JBIG, "ISO JBIG"},
    {"jp2000", COMPRESSION_JP2000, "Leadtools JPEG2000"},
};

// Names are compared exactly, case included. An unknown one is not an error for the caller: the
// list is printed and the image goes out uncompressed.
int compressionCode(const std::string &name)
{
    if (name.empty()) {
        return COMPRESSION_NONE;
    }
    for (const CompressionName &c : compressionNames) {
        if (name == c.name) {
            return c.code;
        }
    }
    std::fprintf(stderr, "TiffWriter: Unknown compression type '%.10s', using 'none'.\n", name.c_str());
    std::fprintf(stderr, "Known compression types (the tiff library might not support every type)\n");
    for (const CompressionName &c : compressionNames) {
        std::fprintf(stderr, "%10s %s\n", c.name, c.description);
    }
    return COMPRESSION_NONE;
}

struct Layout
{
    int photometric;
    int samplesPerPixel;
    int bitsPerSample;
};

Layout layoutOf(TiffWriter::Format format)
{
    switch (format) {
    case TiffWriter::RGB:
        return {PHOTOMETRIC_RGB, 3, 8};
    case TiffWriter::RGBA_PREMULTIPLIED:
        return {PHOTOMETRIC_RGB, 4, 8};
    case TiffWriter::GRAY:
        return {PHOTOMETRIC_MINISBLACK, 1, 8};
    case TiffWriter::MONOCHROME:
        // Zero is black here, so a set bit is white, as the rows have it.
        return {PHOTOMETRIC_MINISBLACK, 1, 1};
    case TiffWriter::CMYK:
        return {PHOTOMETRIC_SEPARATED, 4, 8};
    case TiffWriter::RGB48:
        return {PHOTOMETRIC_RGB, 3, 16};
    }
    return {0, 0, 8};
}

// The caller's stream as libtiff's file: libtiff must not close it, and every failed write is remembered so that
// close can report it. Offsets count from where the TIFF starts.
struct Sink
{
    FILE *file = nullptr;
    // Position in the stream that libtiff sees as offset 0.
    off_t base = 0;
    // libtiff ends by patching the header; the caller's stream is left after the last byte of the TIFF.
    off_t end = 0;
    bool failed = false;
    // Set when an unfinished TIFF is dropped: nothing of it may reach the caller's file any more.
    bool discard = false;
};

// Offsets do not matter here: reading goes on from wherever seekProc left the stream.
tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *sink = static_cast<Sink *>(handle);
    if (sink->discard || size <= 0) {
        return 0;
    }
    return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), sink->file));
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *sink = static_cast<Sink *>(handle);
    if (sink->discard || size <= 0) {
        // Claims full success, so that libtiff meets no write error while a dropped TIFF is torn
        // down.
        return size;
    }
    const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(size), sink->file);
    if (written != static_cast<size_t>(size)) {
        sink->failed = true;
    }
    const off_t position = ftello(sink->file);
    // Only ever moves forward. With base 0 and 1000 bytes written, a patch of bytes 4 to 7 in the
    // header leaves the position at 8 and end at 1000.
    if (position > sink->end) {
        sink->end = position;
    }
    return static_cast<tmsize_t>(written);
}

// Translates between libtiff's offsets and the stream's. With base 100, an absolute seek to 8 goes
// to stream position 108 and returns 8. Relative seeks and seeks from the end need no shift on the
// way in, only on the way out.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *sink = static_cast<Sink *>(handle);
    if (sink->discard) {
        return 0;
    }
    // libtiff hands relative offsets over as unsigned values; the conversion gives back their sign.
    off_t target = static_cast<off_t>(offset);
    if (whence == SEEK_SET) {
        // Adding base to a larger offset would overflow off_t, which is undefined for signed
        // values.
        if (offset > static_cast<toff_t>(INT64_MAX - sink->base)) {
            return static_cast<toff_t>(-1);
        }
        target += sink->base;
    }
    if (fseeko(sink->file, target, whence) != 0) {
        return static_cast<toff_t>(-1);
    }
    const off_t position = ftello(sink->file);
    // A position before base belongs to the caller's earlier data and counts as a failed seek;
    // this also catches the -1 of a failing ftello.
    return position < sink->base ? static_cast<toff_t>(-1) : static_cast<toff_t>(position - sink->base);
}

// Reports success without touching the stream, which the caller closes.
int closeProc(thandle_t)
{
    return 0;
}

// Finds the size by seeking to the end, then restores the position, since libtiff goes on from
// where it was. Bytes before base are not counted.
toff_t sizeProc(thandle_t handle)
{
    auto *sink = static_cast<Sink *>(handle);
    if (sink->discard) {
        return 0;
    }
    const off_t position = ftello(sink->file);
    if (position < 0 || fseeko(sink->file, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t end = ftello(sink->file);
    fseeko(sink->file, position, SEEK_SET);
    return end < sink->base ? 0 : static_cast<toff_t>(end - sink->base);
}

// Zero tells libtiff that the file cannot be mapped, so it uses the read callback and there is
// nothing to unmap.
int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

} // namespace

struct TiffWriter::Private
{
    explicit Private(Format formatA) : format(formatA) {}
    ~Private() { abandon(); }
    // Frees an unfinished TIFF without the flush that TIFFClose would do: read-only handles are not flushed.
    void abandon()
    {
        if (tif) {
            // Must come before TIFFClose, which may still call back into the sink. The sink is a
            // member of the same object and so is still alive when the destructor gets here.
            sink.discard = true;
            TIFFSetMode(tif, O_RDONLY);
            TIFFClose(tif);
            tif = nullptr;
        }
    }

    TIFF *tif = nullptr;
    int numRows = 0;
    int curRow = 0;
    std::string compression;
    Format format;
    Sink sink;
};

TiffWriter::TiffWriter(Format format) : priv(std::make_unique<Private>(format)) {}

TiffWriter::~TiffWriter() = default;

void TiffWriter::setCompressionString(const char *compressionName)
{
    priv->compression = compressionName ? compressionName : "";
}

bool TiffWriter::init(FILE *f, int width, int height, double hDPI, double vDPI)
{
    Private &p = *priv;
    const int compression = compressionCode(p.compression);
    const Layout layout = layoutOf(p.format);
    if (!f) {
        std::fputs("TiffWriter: No output file given.\n", stderr);
        return false;
    }
    // Has to precede the new Sink: the old handle points at this same object, and resetting it
    // first would let leftovers reach the new stream.
    p.abandon();
    const off_t start = ftello(f);
    // A stream that cannot tell its position gives -1 and is treated as starting at 0.
    p.sink = Sink{f, start < 0 ? 0 : start, start < 0 ? 0 : start, false, false};
    p.tif = TIFFClientOpen("-", "w", &p.sink, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
    if (!p.tif) {
        return false;
    }
    p.numRows = height;
    p.curRow = 0;

    TIFF *tif = p.tif;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // The 0 asks for libtiff's default, which depends on the scanline size and the codec, so the
    // width, sample and compression tags are set before it.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, hDPI);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, vDPI);
    // Both resolutions are already per inch and need no conversion.
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (p.format == RGBA_PREMULTIPLIED) {
        // Declares the fourth sample as alpha already multiplied into the colours; without it
        // readers could not tell what the extra sample is.
        uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (p.format == CMYK) {
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, 4);
    }
    return true;
}

// Stops at the first row that fails. A rowCount of zero or less writes nothing and succeeds.
bool TiffWriter::writePointers(unsigned char **rowPointers, int rowCount)
{
    Private &p = *priv;
    if (!p.tif) {
        return false;
    }
    for (int i = 0; i < rowCount; ++i) {
        if (TIFFWriteScanline(p.tif, rowPointers[i], static_cast<uint32_t>(i), 0) < 0) {
            std::fprintf(stderr, "TiffWriter: Error writing tiff row %d\n", i);
            return false;
        }
    }
    return true;
}

bool TiffWriter::writeRow(unsigned char **row)
{
    Private &p = *priv;
    if (!p.tif) {
        return false;
    }
    // The last argument picks a colour plane and has no effect here, as the samples are
    // interleaved.
    if (TIFFWriteScanline(p.tif, row[0], static_cast<uint32_t>(p.curRow), 0) < 0) {
        std::fprintf(stderr, "TiffWriter: Error writing tiff row %d\n", p.curRow);
        return false;
    }
    // Advances only after success, so a repeated call aims at the same row again.
    ++p.curRow;
    return true;
}

bool TiffWriter::close()
{
    Private &p = *priv;
    if (!p.tif) {
        return false;
    }
    // TIFFClose reports nothing: the flush before it writes the directory and says whether that worked.
    bool ok = TIFFFlush(p.tif) == 1;
    TIFFClose(p.tif);
    p.tif = nullptr;
    // Checked after TIFFClose, so that failures of its own writes count too. The seek is needed
    // because the last write may have been a patch near the start; the caller can then append
    // right after the TIFF.
    ok = ok && !p.sink.failed && fseeko(p.sink.file, p.sink.end, SEEK_SET) == 0 && std::fflush(p.sink.file) == 0 &&
         !std::ferror(p.sink.file);
    if (!ok) {
        std::fputs("TiffWriter: Error writing tiff file\n", stderr);
    }
    return ok;
}
