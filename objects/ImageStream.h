#ifndef CORVANE_OBJECTS_IMAGESTREAM_H
#define CORVANE_OBJECTS_IMAGESTREAM_H

class Stream;

// Reads image samples from a decoded stream a row at a time and unpacks them to one byte per sample (1, 2, 4,
// 8 or 16 bits per component in; 16-bit samples keep their high byte). Callers stop after the image's height:
// rows past the end of the data read as 255.
class ImageStream
{
public:
    ImageStream(Stream *strA, int widthA, int nCompsA, int nBitsA);
    ~ImageStream();
    ImageStream(const ImageStream &) = delete;
    ImageStream &operator=(const ImageStream &) = delete;

    [[nodiscard]] bool rewind();
    void close();

    // The next pixel's components, one byte each; false only when the sizes were rejected.
    bool getPixel(unsigned char *pix);
    // The next row unpacked; null only when the sizes were rejected. For 1-bit samples the row holds the
    // values rounded up to a multiple of 8.
    unsigned char *getLine();
    void skipLine();

private:
    Stream *str;
    int width;
    int nComps;
    int nBits;
    int nVals;
    int inputLineSize;
    unsigned char *inputLine;
    // The input line itself for 8-bit samples.
    unsigned char *imgLine;
    int imgIdx;
};

#endif
