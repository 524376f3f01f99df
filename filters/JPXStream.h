#ifndef CORVANE_FILTERS_JPXSTREAM_H
#define CORVANE_FILTERS_JPXSTREAM_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/Stream.h"

struct JPXDecodeState;

// JPEG 2000 decoding on OpenJPEG (JP2 files, raw J2K codestreams and JPT). The whole image is decoded on the
// first read and delivered pixel after pixel, one byte per delivered component.
class JPXStream : public OwnedFilterStream
{
public:
    explicit JPXStream(std::unique_ptr<Stream> strA);
    ~JPXStream() override;

    StreamKind getKind() const override { return strJPX; }
    [[nodiscard]] bool rewind() override;
    void close() override;
    Goffset getPos() override;
    int getChar() override;
    int lookChar() override;
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char *buffer) override;
    std::optional<std::string> getPSFilter(int psLevel, const char *indent) override;
    bool isBinary(bool last = true) const override;
    void getImageParams(int *bitsPerComponent, int *colorSpaceMode, bool *hasAlpha) override;

    // Set for output devices that handle JPEG 2000 transparency themselves; applies from the next decode.
    void setKeepAlpha(bool keepAlphaA) { keepAlpha = keepAlphaA; }

private:
    void decodeStream();
    bool readEncodedData(int initialSize, std::vector<unsigned char> *data);
    void dropImage();
    bool ensureDecoded();

    std::unique_ptr<JPXDecodeState> priv;
    bool keepAlpha;
};

#endif
