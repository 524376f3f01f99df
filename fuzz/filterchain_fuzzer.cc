// The filter chain over arbitrary Filter and DecodeParms entries and data. The input is one header line, then
// the stream data. The header lists filters separated by '|', each a name followed by space-separated
// parameters, key=integer or key=true/false, for example "ASCII85Decode|FlateDecode Predictor=12 Columns=4".
// A header that starts with '[' gives the filters as arrays (Filter and DecodeParms), otherwise a single filter
// is given as a name with a parameter dictionary; "F:" and "DP:" prefixes use the abbreviated keys. An
// optional last field "image=W,C,B" reads the result through the image sample reader as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Error.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/ImageStream.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

Object parseParams(std::istringstream &fields)
{
    auto params = std::make_unique<Dict>(nullptr);
    std::string field;
    while (fields >> field) {
        const size_t eq = field.find('=');
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        if (value == "true" || value == "false") {
            params->add(key, Object(value == "true"));
        } else if (!value.empty() && value[0] == '/') {
            params->add(key, Object::fromNameString(value.substr(1)));
        } else {
            params->add(key, Object(static_cast<int>(strtol(value.c_str(), nullptr, 10))));
        }
    }
    return params->getLength() ? Object(std::move(params)) : Object(objNull);
}

void drain(Stream *str)
{
    if (!str->rewind()) {
        return;
    }
    unsigned char buf[1000];
    // Single bytes, looks and bulk reads of changing sizes mixed, as the library's readers mix them. fetchChars,
    // not getChars: a decoder without a bulk read (ASCIIHex, ASCII85, CCITT) would otherwise end the pass after
    // one byte.
    for (int round = 0; str->lookChar() != EOF && round < 100000; ++round) {
        str->getChar();
        if (str->fetchChars(static_cast<int>(round % sizeof buf) + 1, buf) <= 0) {
            break;
        }
    }
    str->close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(quiet);
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nl = input.find('\n');
    std::string header = input.substr(0, nl);
    const std::string body = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    int width = 0, comps = 0, bits = 0;
    const size_t imagePos = header.find("image=");
    if (imagePos != std::string::npos) {
        sscanf(header.c_str() + imagePos, "image=%d,%d,%d", &width, &comps, &bits);
        header.resize(imagePos);
    }
    bool arrays = false, abbreviated = false;
    if (header.rfind("F:", 0) == 0) {
        abbreviated = true;
        header.erase(0, 2);
    }
    if (!header.empty() && header[0] == '[') {
        arrays = true;
        header.erase(0, 1);
    }

    auto filters = std::make_unique<Array>(nullptr);
    auto parms = std::make_unique<Array>(nullptr);
    std::istringstream list(header);
    std::string item;
    while (std::getline(list, item, '|')) {
        std::istringstream fields(item);
        std::string name;
        fields >> name;
        if (name.empty() || name == "12") {
            filters->add(Object(12)); // not a name
        } else {
            filters->add(Object::fromNameString(name));
        }
        parms->add(parseParams(fields));
    }

    auto dict = std::make_unique<Dict>(nullptr);
    const char *filterKey = abbreviated ? "F" : "Filter";
    const char *parmsKey = abbreviated ? "DP" : "DecodeParms";
    if (arrays || filters->getLength() != 1) {
        dict->add(filterKey, Object(std::move(filters)));
        dict->add(parmsKey, Object(std::move(parms)));
    } else {
        dict->add(filterKey, filters->get(0));
        dict->add(parmsKey, parms->get(0));
    }
    dict->add("Length", Object(static_cast<int>(body.size())));
    Object dictObj(std::move(dict));

    auto base = std::make_unique<MemStream>(body.data(), 0, static_cast<Goffset>(body.size()), dictObj.copy());
    std::unique_ptr<Stream> str = Stream::addFilters(std::move(base), dictObj.getDictPtr());
    drain(str.get());
    drain(str.get());
    (void)str->getPSFilter(3, "");
    (void)str->isBinary();

    // Image rows of a sensible size: the reader allocates what the sizes ask for.
    if (width > 0 && width <= 4096 && comps > 0 && comps <= 8 && bits > 0 && bits <= 16) {
        ImageStream img(str.get(), width, comps, bits);
        if (img.rewind()) {
            unsigned char pix[8];
            for (int y = 0; y < 64 && img.getLine(); ++y) {
            }
            for (int i = 0; i < 256; ++i) {
                img.getPixel(pix);
            }
            img.close();
        }
    }
    setErrorCallback(nullptr);
    return 0;
}
