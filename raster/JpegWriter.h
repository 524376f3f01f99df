#ifndef CORVANE_RASTER_JPEGWRITER_H
#define CORVANE_RASTER_JPEGWRITER_H

#include <memory>

#include "raster/ImgWriter.h"

// JPEG files through libjpeg. The library's messages are reported through error(); its fatal errors (an image
// wider than the format allows, a failed write) make the operation return false instead of ending the process.
class JpegWriter : public ImgWriter
{
public:
    enum Format : int
    {
        RGB = 0,  // 3 bytes a pixel
        GRAY = 1, // 1 byte a pixel
        CMYK = 2, // 4 bytes a pixel; stored inverted, as CMYK JPEG data are, without touching the caller's rows
    };

    explicit JpegWriter(Format format = RGB);
    JpegWriter(int quality, bool progressive, Format format = RGB);
    ~JpegWriter() override;
    JpegWriter(const JpegWriter &) = delete;
    JpegWriter &operator=(const JpegWriter &) = delete;

    // 0 to 100; any other value keeps the library's default.
    void setQuality(int quality);
    void setProgressive(bool progressive);
    // Optimised Huffman tables.
    void setOptimize(bool optimize);

    bool init(FILE *f, int width, int height, double hDPI, double vDPI) override;
    bool writePointers(unsigned char **rowPointers, int rowCount) override;
    bool writeRow(unsigned char **row) override;
    bool close() override;
    bool supportCMYK() override;

private:
    struct Private;
    std::unique_ptr<Private> priv;
};

#endif
