#ifndef CORVANE_FUZZ_FONTFUZZING_H
#define CORVANE_FUZZ_FONTFUZZING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

// What the font fuzz targets share: the input as the body of a PDF file ("1 0 obj << ... >> endobj 2 0 obj
// ..."), whose cross-reference table is rebuilt by scanning, so that fonts reach their descriptors, programs,
// CMaps and ToUnicode streams through references; and the calls made on every font built from it.
namespace fontfuzzing {

class FuzzedFile
{
public:
    FuzzedFile(const uint8_t *data, size_t size)
    {
        text = "%PDF-1.7\n";
        text.append(reinterpret_cast<const char *>(data), size);
        text += "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
        stream = std::make_unique<MemStream>(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull));
        bool reconstructed = false;
        table = std::make_unique<XRef>(stream.get(), 0, 0, &reconstructed, true);
    }

    XRef *xref() const { return table.get(); }
    // Object 1 when the table could be rebuilt and it is a dictionary, else a null object.
    Object firstDict() const
    {
        Object obj = table->isValid() ? table->fetch(1, 0) : Object(objNull);
        return obj.isDictObject() ? std::move(obj) : Object(objNull);
    }

private:
    std::string text;
    std::unique_ptr<MemStream> stream;
    std::unique_ptr<XRef> table;
};

// The configuration for the whole run, with its messages dropped.
inline void quietConfiguration()
{
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char *) {});
}

[[noreturn]] inline void fail()
{
    __builtin_trap();
}

inline void sink(double value)
{
    volatile double keep = value;
    (void)keep;
}

// Decodes every character of `s` as text drawing does, checking what getNextChar promises.
inline void decodeAll(const GfxFont &font, const char *s, int len)
{
    double total = 0;
    for (int i = 0; i < len;) {
        CharCode code = 0;
        const Unicode *u = nullptr;
        int n = -1;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        const int used = font.getNextChar(s + i, len - i, &code, &u, &n, &dx, &dy, &ox, &oy);
        if (used < 1 || used > len - i || n < 0 || (n > 0 && !u)) {
            fail();
        }
        for (int k = 0; k < n; ++k) {
            total += u[k];
        }
        total += dx + dy + ox + oy + font.getWidth(code);
        i += used;
    }
    sink(total);
}

inline void exerciseFont(const GfxFont &font)
{
    char bytes[256 + 512];
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<char>(i);
    }
    // Two-byte codes spread over the whole range, for the CMaps of composite fonts.
    std::uint32_t x = 1;
    for (int i = 256; i < static_cast<int>(sizeof bytes); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 16);
    }
    decodeAll(font, bytes, static_cast<int>(sizeof bytes));
    if (font.isCIDFont()) {
        const auto &cid = static_cast<const GfxCIDFont &>(font);
        sink(cid.getWidth(bytes + 256, 2) + static_cast<double>(cid.getCIDToGID().size()));
        if (const std::string *collection = cid.getCollection()) {
            sink(static_cast<double>(collection->size()));
        }
        return;
    }
    const auto &simple = static_cast<const Gfx8BitFont &>(font);
    for (int code = 0; code < 256; ++code) {
        if (const char *name = simple.getEncoding()[static_cast<size_t>(code)]) {
            sink(static_cast<double>(std::strlen(name)));
        }
        simple.getCharProc(code);
    }
}

} // namespace fontfuzzing

#endif
