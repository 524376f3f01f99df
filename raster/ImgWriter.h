#ifndef CORVANE_RASTER_IMGWRITER_H
#define CORVANE_RASTER_IMGWRITER_H

#include <cstdio>

// Turns rows of pixels into an image file on a stdio stream that the caller has opened and will close: init
// with the size and resolution (dots per inch), then the rows, all at once or one by one, then close. Every
// operation returns false on failure, leaving the file partly written.
class ImgWriter
{
public:
    virtual ~ImgWriter();

    virtual bool init(FILE *f, int width, int height, double hDPI, double vDPI) = 0;
    // Rows given as an array of rowCount row pointers, the first row first.
    virtual bool writePointers(unsigned char **rowPointers, int rowCount) = 0;
    // The next row; `row` points at the row pointer.
    virtual bool writeRow(unsigned char **row) = 0;
    virtual bool close() = 0;
    // Whether rows may be four-byte CMYK.
    virtual bool supportCMYK() { return false; }
};

#endif
