#ifndef CORVANE_TESTS_FILTERS_FILTERTESTSUPPORT_H
#define CORVANE_TESTS_FILTERS_FILTERTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/support/StreamReading.h"
#include "tests/support/ErrorCapture.h"

namespace filtertest {

using MessageCapture = testsupport::ErrorCapture;

// A base stream that owns a copy of the bytes.
inline std::unique_ptr<Stream> memStream(const std::string &bytes, Object &&dict = Object())
{
    return std::make_unique<AutoFreeMemStream>(std::vector<char>(bytes.begin(), bytes.end()), std::move(dict));
}

using testsupport::readByChar;

// Every byte through getChars in pieces of the given size.
inline std::string readByChunks(Stream *str, int chunk)
{
    std::string out;
    if (!str->rewind()) {
        return out;
    }
    std::vector<unsigned char> buf(chunk);
    for (;;) {
        const int n = str->getChars(chunk, buf.data());
        out.append(reinterpret_cast<const char *>(buf.data()), n);
        if (n < chunk) {
            break;
        }
    }
    str->close();
    return out;
}

// zlib's compressed form of in.
inline std::string zlibCompress(const std::string &in, int level = 6)
{
    uLongf n = compressBound(in.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.data()), in.size(), level);
    out.resize(n);
    return out;
}

// LZW codes of nine bits, most significant bit first.
inline std::string lzwCodes9(std::initializer_list<int> codes)
{
    std::string out;
    unsigned acc = 0;
    int n = 0;
    for (int code : codes) {
        acc = (acc << 9) | code;
        n += 9;
        while (n >= 8) {
            n -= 8;
            out.push_back(static_cast<char>(acc >> n));
        }
        acc &= (1u << n) - 1;
    }
    if (n) {
        out.push_back(static_cast<char>(acc << (8 - n)));
    }
    return out;
}

} // namespace filtertest

#endif
