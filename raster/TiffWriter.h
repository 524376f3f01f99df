#ifndef CORVANE_RASTER_TIFFWRITER_H
#define CORVANE_RASTER_TIFFWRITER_H

#include <memory>
#include <string>

#include "raster/ImgWriter.h"

// TIFF files through libtiff, written through the caller's stdio stream (which stays open). The library's
// messages and the writer's go to standard error.
class TiffWriter : public ImgWriter
{
public:
    // The rows each format takes. Monochrome rows are packed one bit a pixel, most significant bit first, a set
    // bit meaning white; RGB48 samples are 16-bit values in the machine's byte order.
    enum Format : int
    {
        RGB = 0,                // 3 bytes a pixel
        RGBA_PREMULTIPLIED = 1, // 4 bytes a pixel
        GRAY = 2,               // 1 byte a pixel
        MONOCHROME = 3,         // 1 bit a pixel
        CMYK = 4,               // 4 bytes a pixel
        RGB48 = 5,              // 6 bytes a pixel
    };

    explicit TiffWriter(Format format = RGB);
    ~TiffWriter() override;
    TiffWriter(const TiffWriter &) = delete;
    TiffWriter &operator=(const TiffWriter &) = delete;

    // A compression name such as "lzw", "packbits" or "deflate"; empty for none. An unknown name lists the known
    // ones on standard error at init and writes uncompressed.
    void setCompressionString(const char *compressionName);

    bool init(FILE *f, int width, int height, double hDPI, double vDPI) override;
    bool writePointers(unsigned char **rowPointers, int rowCount) override;
    bool writeRow(unsigned char **row) override;
    bool close() override;
    bool supportCMYK() override { return true; }

private:
    struct Private;
    std::unique_ptr<Private> priv;
};

#endif
