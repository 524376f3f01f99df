#ifndef CORVANE_RASTER_PNGWRITER_H
#define CORVANE_RASTER_PNGWRITER_H

#include <memory>

#include "raster/ImgWriter.h"

// PNG files through libpng. The library's own messages and the writer's failures are reported through error().
class PNGWriter : public ImgWriter
{
public:
    // The rows each format takes. Monochrome rows are packed one bit a pixel, most significant bit first, a set
    // bit meaning white; RGB48 samples are 16-bit values in the machine's byte order.
    enum Format : int
    {
        RGB = 0,        // 3 bytes a pixel
        RGBA = 1,       // 4 bytes a pixel
        GRAY = 2,       // 1 byte a pixel
        MONOCHROME = 3, // 1 bit a pixel
        RGB48 = 4,      // 6 bytes a pixel
    };

    explicit PNGWriter(Format format = RGB);
    ~PNGWriter() override;
    PNGWriter(const PNGWriter &) = delete;
    PNGWriter &operator=(const PNGWriter &) = delete;

    // Embeds the profile under its name; it takes precedence over setSRGBProfile.
    void setICCProfile(const char *name, const unsigned char *data, int size);
    // Marks the image as sRGB (relative colorimetric).
    void setSRGBProfile();
    // zlib levels 0 to 9 (9 by default); other values are ignored.
    void setCompressionLevel(int level);

    bool init(FILE *f, int width, int height, double hDPI, double vDPI) override;
    bool writePointers(unsigned char **rowPointers, int rowCount) override;
    bool writeRow(unsigned char **row) override;
    bool close() override;

private:
    struct Private;
    std::unique_ptr<Private> priv;
};

#endif
