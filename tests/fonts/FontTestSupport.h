#ifndef CORVANE_TESTS_FONTS_FONTTESTSUPPORT_H
#define CORVANE_TESTS_FONTS_FONTTESTSUPPORT_H

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace fonttest {

// A font made as a resource's font would be, through GfxFont::makeFont, when it is of the family asked for; null
// when the dictionary makes a font of the other family.
template <typename FontClass> std::unique_ptr<FontClass> makeFontAs(XRef *xref, Ref ref, const Dict *fontDict)
{
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F1", ref, fontDict);
    if (font->isCIDFont() != std::is_same_v<FontClass, GfxCIDFont>) {
        return nullptr;
    }
    return std::unique_ptr<FontClass>(static_cast<FontClass *>(font.release()));
}

inline std::unique_ptr<Gfx8BitFont> makeSimpleFont(XRef *xref, Ref ref, const Dict *fontDict)
{
    return makeFontAs<Gfx8BitFont>(xref, ref, fontDict);
}

// The font's name as a resource would give it (BaseFont, else the descriptor's FontName) and the reference of
// its embedded program (FontFile, FontFile2 or FontFile3), for tests that build a font of a given type directly.
inline std::optional<std::string> fontName(const Dict *fontDict)
{
    if (const Object obj = fontDict->lookup("BaseFont"); obj.isName()) {
        return obj.getNameString();
    }
    if (const Object desc = fontDict->lookup("FontDescriptor"); desc.isDictObject()) {
        if (const Object obj = desc.dictLookupFetched("FontName"); obj.isName()) {
            return obj.getNameString();
        }
    }
    return std::nullopt;
}

inline Ref embeddedProgram(const Dict *fontDict)
{
    if (const Object desc = fontDict->lookup("FontDescriptor"); desc.isDictObject()) {
        for (const char *key : {"FontFile", "FontFile2", "FontFile3"}) {
            if (const Object &obj = desc.dictLookupUnfetched(key); obj.isRefObject()) {
                return obj.getRefValue();
            }
        }
    }
    return Ref::INVALID();
}

// A simple font of the type the test asks for, whatever the dictionary's own type detection would give.
inline std::unique_ptr<Gfx8BitFont> makeSimpleFont(XRef *xref, Ref ref, const Dict *fontDict, GfxFontType type)
{
    return std::make_unique<Gfx8BitFont>(xref, "F1", ref, fontName(fontDict), type, embeddedProgram(fontDict),
                                         fontDict);
}

// A parsed TrueType program and the bytes it borrows; `tt` is null when they do not parse.
struct TrueTypeProgram
{
    explicit TrueTypeProgram(std::string bytesA)
        : bytes(std::move(bytesA)),
          tt(FoFiTrueType::make({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()}, 0))
    {
    }
    std::string bytes;
    std::unique_ptr<FoFiTrueType> tt;
};

// Unicode values as "0041" or "0066 0069" (with another separator: "0066+0069"); "-" when there are none.
inline std::string formatUnicode(const Unicode *u, int n, char separator = ' ')
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04x", u[i]);
        if (i) {
            out += separator;
        }
        out += buf;
    }
    return n ? out : "-";
}

// The Unicode values of a code, formatted as above.
inline std::string unicodeOf(const CharCodeToUnicode &ctu, CharCode code)
{
    const Unicode *u = nullptr;
    Unicode scratch = 0;
    const int n = ctu.mapToUnicode(code, &u, &scratch);
    return formatUnicode(u, n);
}

// Where Debian's fonts-urw-base35 installs the OpenType files that stand in for the standard fonts.
inline const std::string urwDir = "/usr/share/fonts/opentype/urw-base35";

// A configuration over an empty data directory, with an empty font directory of the test's own; the reports of
// the fonts made and of lookups a test does not check are kept off its output.
class FontFilesTest : public ::testing::Test
{
protected:
    std::string inFontDir(const std::string &file) const { return fontDir.path() + "/" + file; }
    // Links URW files into the font directory.
    void addUrw(std::initializer_list<const char *> files) const
    {
        for (const char *file : files) {
            std::filesystem::create_symlink(urwDir + "/" + file, inFontDir(file));
        }
    }

    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params{dataDir.path()};
    testsupport::TempDir fontDir;
    testsupport::FontDirScope fontDirScope{fontDir.path()};
    testsupport::ErrorCapture quiet;
};

} // namespace fonttest

#endif
