// Simple fonts from arbitrary objects: the input is the body of a PDF file ("1 0 obj << ... >> endobj 2 0 obj
// ..."), whose cross-reference table is rebuilt by scanning, so that fonts reach their descriptors, Differences,
// ToUnicode CMaps, Type 3 glyph procedures and embedded Type 1 and Type 1C programs through references. Object 1
// is the font dictionary; it is built as each of the simple font types, and every code is then decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/CharCodeToUnicode.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

void checkFont(const Gfx8BitFont &font)
{
    for (int code = 0; code < 256; ++code) {
        const char byte = static_cast<char>(code);
        CharCode c = 0;
        const Unicode *u = nullptr;
        int n = 0;
        double dx = 0, dy = 0, ox = 0, oy = 0;
        if (font.getNextChar(&byte, 1, &c, &u, &n, &dx, &dy, &ox, &oy) != 1 || c != static_cast<CharCode>(code) ||
            n < 0 || (n > 0 && !u)) {
            __builtin_trap();
        }
        Unicode sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += u[i];
        }
        if (const char *name = font.getEncoding()[static_cast<size_t>(code)]) {
            sum += static_cast<Unicode>(std::strlen(name));
        }
        volatile Unicode sink = sum;
        (void)sink;
        font.getCharProc(code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GlobalParamsIniter initer([](ErrorCategory, Goffset, const char *) {});
    std::string file = "%PDF-1.7\n";
    file.append(reinterpret_cast<const char *>(data), size);
    file += "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    MemStream stream(file.data(), 0, static_cast<Goffset>(file.size()), Object(objNull));
    bool reconstructed = false;
    XRef xref(&stream, 0, 0, &reconstructed, true);
    if (!xref.isValid()) {
        return 0;
    }
    const Object dict = xref.fetch(1, 0);
    if (!dict.isDictObject()) {
        return 0;
    }
    Ref embedded = Ref::INVALID();
    if (const Object desc = dict.getDictPtr()->lookup("FontDescriptor"); desc.isDictObject()) {
        for (const char *key : {"FontFile", "FontFile2", "FontFile3"}) {
            if (const Object &obj = desc.dictLookupUnfetched(key); obj.isRefObject()) {
                embedded = obj.getRefValue();
                break;
            }
        }
    }
    std::optional<std::string> name;
    if (const Object obj = dict.getDictPtr()->lookup("BaseFont"); obj.isName()) {
        name = obj.getNameString();
    }
    for (GfxFontType type : {fontUnknownType, fontType1, fontType1C, fontType3, fontTrueType}) {
        std::optional<std::string> fontName = name;
        Gfx8BitFont font(&xref, "F1", {1, 0}, std::move(fontName), type, embedded, dict.getDictPtr());
        checkFont(font);
    }
    return 0;
}
