#ifndef CORVANE_RASTER_NETPBMWRITER_H
#define CORVANE_RASTER_NETPBMWRITER_H

#include <memory>

#include "raster/ImgWriter.h"

// Binary PPM and PBM files, written directly. The resolution is not recorded.
class NetPBMWriter : public ImgWriter
{
public:
    enum Format : int
    {
        RGB = 0,        // PPM, 3 bytes a pixel
        MONOCHROME = 1, // PBM; rows packed one bit a pixel, most significant bit first, a set bit meaning white
    };

    explicit NetPBMWriter(Format format = RGB);
    ~NetPBMWriter() override;
    NetPBMWriter(const NetPBMWriter &) = delete;
    NetPBMWriter &operator=(const NetPBMWriter &) = delete;

    bool init(FILE *f, int width, int height, double hDPI, double vDPI) override;
    bool writePointers(unsigned char **rowPointers, int rowCount) override;
    bool writeRow(unsigned char **row) override;
    bool close() override;

private:
    struct Private;
    std::unique_ptr<Private> priv;
};

#endif
