#ifndef CORVANE_FILTERS_DCTSTREAM_H
#define CORVANE_FILTERS_DCTSTREAM_H

#include <memory>
#include <optional>
#include <string>

#include "objects/Stream.h"

class Dict;
struct DCTDecoder;

// JPEG baseline and progressive decoding on libjpeg: rows top to bottom, one byte per component.
class DCTStream : public OwnedFilterStream
{
public:
    DCTStream(std::unique_ptr<Stream> strA, int colorXformA, Dict *dict, int recursion);
    ~DCTStream() override;

    StreamKind getKind() const override { return strDCT; }
    [[nodiscard]] bool rewind() override;
    int getChar() override;
    int lookChar() override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;

private:
    bool readLine();

    // libjpeg's state stays out of this header: it is private to the library.
    std::unique_ptr<DCTDecoder> dec;
    // -1: not given by the document; 0: no transform; otherwise YCbCr or YCCK. The decision of the last
    // header read is kept in colorXform, the document's value in requestedXform.
    int colorXform;
    int requestedXform;
    const unsigned char *current;
    const unsigned char *limit;
    bool blockReads;
};

#endif
