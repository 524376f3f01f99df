// CFF programs from PDF files converted to Type 1, CIDFontType 0 and Type 0 fonts for PostScript output. The
// converters expand subroutines in place, so any input must give bounded output in bounded time, and the output
// must be PostScript text that the font's names cannot break out of.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "fontfiles/FoFiType1C.h"

namespace {

[[noreturn]] void fail()
{
    __builtin_trap();
}

// Counts the output and checks that it is text: no control byte but the line ends the converter writes, so that
// nothing from the font ends a comment or a line early. (Strings keep DEL, and the comment line keeps bytes
// from 0x80 up, which end nothing.)
struct Sink
{
    size_t size = 0;
    std::string head, tail;

    static void write(void *stream, std::string_view data)
    {
        auto *sink = static_cast<Sink *>(stream);
        for (const char ch : data) {
            const auto c = static_cast<unsigned char>(ch);
            if (c != '\n' && c < 0x20) {
                fail();
            }
        }
        sink->size += data.size();
        if (sink->head.size() < 64) {
            sink->head.append(data.substr(0, 64 - sink->head.size()));
        }
        sink->tail.append(data);
        if (sink->tail.size() > 256) {
            sink->tail.erase(0, sink->tail.size() - 64);
        }
    }

    bool startsWith(std::string_view s) const { return std::string_view(head).substr(0, s.size()) == s; }
    bool endsWith(std::string_view s) const
    {
        return tail.size() >= s.size() && std::string_view(tail).substr(tail.size() - s.size()) == s;
    }
};

// What one conversion may write: twice the charstring bytes its budget allows (hex), and per glyph, CID and
// block of 256 CIDs the text around them (a name of up to 255 bytes escaped threefold, a CIDMap entry, an
// encoding line).
size_t outputBound(size_t inputSize)
{
    const size_t budget = std::clamp<size_t>(64 * inputSize, size_t{1} << 20, size_t{1} << 29);
    return 2 * budget + 2048 * inputSize + 64 * 65537 + 65536;
}

void quiet(ErrorCategory, Goffset, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(data, size));
    if (!font) {
        return 0;
    }
    const size_t bound = outputBound(size);
    {
        Sink sink;
        font->convertToType1(nullptr, &Sink::write, &sink);
        if (sink.size > bound || !sink.startsWith("%!FontType1-1.0: ") || !sink.endsWith("\ncleartomark\n")) {
            fail();
        }
    }
    {
        Sink sink;
        font->convertToCIDType0("CIDFont", {}, &Sink::write, &sink);
        if (sink.size > bound || !sink.startsWith("/CIDInit /ProcSet findresource begin\n")) {
            fail();
        }
    }
    {
        // A code map from the input, with entries that name no glyph.
        std::vector<int> codeMap(std::min<size_t>(size, 600));
        for (size_t i = 0; i < codeMap.size(); ++i) {
            codeMap[i] = static_cast<int>(data[i]) - 8;
        }
        Sink sink;
        font->convertToType0("Type0", codeMap, &Sink::write, &sink);
        if (sink.size > bound || !sink.endsWith("FontName currentdict end definefont pop\n")) {
            fail();
        }
    }
    return 0;
}
