// JPEG 2000 decoding of hostile data through OpenJPEG: no input may read out of bounds or overflow in the
// sample conversion. Layout: one control byte (bit 0: SMaskInData 1; bit 1: keep alpha; bit 2: an Indexed
// colour space; bit 3: a Length of 1), then the JP2, J2K or JPT data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "filters/JPXStream.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

static void quiet(ErrorCategory, Goffset, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    setErrorCallback(quiet);
    const unsigned control = data[0];
    auto dict = std::make_unique<Dict>(nullptr);
    if (control & 1) {
        dict->add("SMaskInData", Object(1));
    }
    if (control & 4) {
        auto colorSpace = std::make_unique<Array>(nullptr);
        colorSpace->add(Object::fromNameString("Indexed"));
        dict->add("ColorSpace", Object(std::move(colorSpace)));
    }
    dict->add("Length", Object((control & 8) ? 1 : static_cast<int>(size - 1)));
    JPXStream s(std::make_unique<MemStream>(reinterpret_cast<const char *>(data + 1), 0, static_cast<Goffset>(size - 1),
                                            Object(std::move(dict))));
    s.setKeepAlpha(control & 2);
    int bits, mode;
    bool alpha;
    s.getImageParams(&bits, &mode, &alpha);
    unsigned char buf[4096];
    for (int pass = 0; pass < 2; ++pass) {
        if (!s.rewind()) {
            break;
        }
        while (s.getChars(sizeof buf, buf) > 0) {
        }
        s.getChar();
        s.close();
    }
    return 0;
}
