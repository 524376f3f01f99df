// Parses arbitrary bytes as PDF objects: once as the body of an indirect object of an encrypted document
// (streams allowed, strings and streams decrypted), and once as page contents split over two streams.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Parser.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

// Reads every byte of a stream the parser made, as a consumer would.
void drain(const Object &obj)
{
    if (!obj.isStream()) {
        return;
    }
    Stream *str = obj.getStream();
    if (str->rewind()) {
        unsigned char buf[256];
        for (int i = 0; i < 64 && str->fetchChars(sizeof buf, buf) > 0; ++i) {
        }
        str->close();
    }
}

void parseObjects(Parser &parser, const unsigned char *fileKey, CryptAlgorithm algorithm, int keyLength)
{
    // Every call consumes at least one token, so this ends; the cap keeps slow inputs short.
    for (int i = 0; i < 10000; ++i) {
        Object obj = parser.getObj(false, fileKey, algorithm, keyLength, 3, 0, 0, (i & 1) != 0, true);
        if (obj.isEOF()) {
            break;
        }
        drain(obj);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(quiet);
    const char *bytes = reinterpret_cast<const char *>(data);
    const unsigned char key[16] = {0x4e, 0x1b, 0x2f, 0x7a, 0x10, 0x00, 0xff, 0x93,
                                   0x5c, 0x61, 0x0d, 0x2e, 0x88, 0x34, 0x71, 0xc2};
    {
        XRef xref;
        Parser parser(&xref, std::make_unique<MemStream>(bytes, 0, static_cast<Goffset>(size), Object(objNull)), true);
        parseObjects(parser, size % 2 ? key : nullptr, size % 3 ? cryptRC4 : cryptAES, 16);
    }
    {
        auto contents = std::make_unique<Array>(nullptr);
        const size_t half = size / 2;
        contents->add(Object(std::unique_ptr<Stream>(
            std::make_unique<MemStream>(bytes, 0, static_cast<Goffset>(half), Object(objNull)))));
        contents->add(Object(std::unique_ptr<Stream>(
            std::make_unique<MemStream>(bytes, static_cast<Goffset>(half), static_cast<Goffset>(size - half),
                                        Object(objNull)))));
        const Object contentsObj(std::move(contents));
        Parser parser(nullptr, contentsObj, false);
        parseObjects(parser, nullptr, cryptRC4, 0);
    }
    setErrorCallback(nullptr);
    return 0;
}
