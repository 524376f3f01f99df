/*
 * Writes binary PBM (P4) or PPM (P6) images: init emits the text header, then each row goes out
 * through fwrite. The stored stream pointer doubles as the state: it is set only once the header
 * is written, and rows and close are refused while it is null. Closing flushes the stream but
 * leaves it open for the caller.
 */
#include "raster/NetPBMWriter.h"

#include <vector>

#include "base/Error.h"

struct NetPBMWriter::Private
{
    explicit Private(Format formatA) : format(formatA) {}

    Format format;
    FILE *file = nullptr;
    int width = 0;
    // PBM stores a set bit as black: monochrome rows are inverted here, not in the caller's buffer.
    std::vector<unsigned char> inverted;
};

namespace {

bool reportWriteFailure()
{
    error(errIO, -1, "NetPBMWriter: error writing the image file");
    return false;
}

} // namespace

NetPBMWriter::NetPBMWriter(Format format) : priv(std::make_unique<Private>(format)) {}

NetPBMWriter::~NetPBMWriter() = default;

bool NetPBMWriter::init(FILE *f, int width, int height, double, double)
{
    Private &p = *priv;
    // Cleared first, so that a failed init refuses rows even after an earlier successful one.
    p.file = nullptr;
    if (!f || width < 0 || height < 0) {
        error(errInternal, -1, "NetPBMWriter::init: no output file or a negative size");
        return false;
    }
    const int status = p.format == MONOCHROME ? std::fprintf(f, "P4\n%d %d\n", width, height)
                                              : std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    if (status < 0) {
        return reportWriteFailure();
    }
    p.file = f;
    p.width = width;
    if (p.format == MONOCHROME) {
        // Eight pixels a byte, rounded up: width 10 gives (10 + 7) / 8 = 2 bytes.
        p.inverted.resize((static_cast<size_t>(width) + 7) / 8);
    }
    return true;
}

bool NetPBMWriter::writeRow(unsigned char **row)
{
    Private &p = *priv;
    if (!p.file) {
        return false;
    }
    const unsigned char *bytes = row[0];
    // Widened before multiplying, so that a large width cannot overflow int.
    size_t length = static_cast<size_t>(p.width) * 3;
    if (p.format == MONOCHROME) {
        length = p.inverted.size();
        for (size_t i = 0; i < length; ++i) {
            p.inverted[i] = bytes[i] ^ 0xff;
        }
        bytes = p.inverted.data();
    }
    if (std::fwrite(bytes, 1, length, p.file) != length) {
        return reportWriteFailure();
    }
    return true;
}

bool NetPBMWriter::writePointers(unsigned char **rowPointers, int rowCount)
{
    // A count of zero or less writes nothing and succeeds, even before init.
    for (int i = 0; i < rowCount; ++i) {
        if (!writeRow(rowPointers + i)) {
            return false;
        }
    }
    return true;
}

bool NetPBMWriter::close()
{
    Private &p = *priv;
    if (!p.file) {
        return false;
    }
    FILE *f = p.file;
    // Cleared before flushing, so that a second close returns false whatever this one's result.
    p.file = nullptr;
    // Buffered rows meet a full disk only when they are flushed.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        return reportWriteFailure();
    }
    return true;
}
