// Font creation: the name and the kind of a font dictionary, and the simple or composite font built from it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fontfiles/FoFiIdentifier.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

namespace {

// What the dictionary says of the font; the embedded program may contradict it.
struct Declaration
{
    GfxFontType expected = fontUnknownType;
    bool isType0 = false;
    // The font-file entry disagrees with the subtype.
    bool mismatch = false;
};

Declaration readSubtype(const Dict *fontDict)
{
    Declaration decl;
    const Object subtype = fontDict->lookup("Subtype");
    if (subtype.isNameEqual("Type1") || subtype.isNameEqual("MMType1")) {
        decl.expected = fontType1;
    } else if (subtype.isNameEqual("Type1C")) {
        decl.expected = fontType1C;
    } else if (subtype.isNameEqual("Type3")) {
        decl.expected = fontType3;
    } else if (subtype.isNameEqual("TrueType")) {
        decl.expected = fontTrueType;
    } else if (subtype.isNameEqual("Type0")) {
        decl.isType0 = true;
    } else {
        error(errSyntaxWarning, -1, "Unknown font type: '{0:s}'", subtype.isName() ? subtype.getName() : "???");
    }
    return decl;
}

// The descendant font when there is a usable one, else a null object: the dictionary that holds the descriptor.
Object readDescendant(const Dict *fontDict, Declaration &decl)
{
    const Object descendants = fontDict->lookup("DescendantFonts");
    if (!descendants.isArray()) {
        return Object(objNull);
    }
    if (descendants.arrayGetLength() == 0) {
        error(errSyntaxWarning, -1, "Empty DescendantFonts array in font");
        return Object(objNull);
    }
    Object descendant = descendants.getArrayItem(0);
    if (!descendant.isDictObject()) {
        return Object(objNull);
    }
    if (!decl.isType0) {
        error(errSyntaxWarning, -1, "Non-CID font with DescendantFonts array");
    } else {
        const Object subtype = descendant.dictLookupFetched("Subtype");
        if (subtype.isNameEqual("CIDFontType0")) {
            decl.expected = fontCIDType0;
        } else if (subtype.isNameEqual("CIDFontType2")) {
            decl.expected = fontCIDType2;
        }
    }
    return descendant;
}

// A FontFile3 stream names the program's format in its own Subtype.
void readFontFile3Subtype(XRef *xref, const Object &ref, Declaration &decl)
{
    const Object file = ref.fetch(xref);
    if (!file.isStream()) {
        return;
    }
    const Object subtype = file.streamGetDict()->lookup("Subtype");
    GfxFontType &expected = decl.expected;
    if (subtype.isNameEqual("Type1")) {
        decl.mismatch = expected != fontType1;
        expected = decl.isType0 ? fontCIDType0 : fontType1;
    } else if (subtype.isNameEqual("Type1C")) {
        decl.mismatch = expected != fontType1 && expected != fontType1C;
        expected = decl.isType0 ? fontCIDType0C : fontType1C;
    } else if (subtype.isNameEqual("TrueType")) {
        decl.mismatch = expected != fontTrueType;
        expected = decl.isType0 ? fontCIDType2 : fontTrueType;
    } else if (subtype.isNameEqual("CIDFontType0C")) {
        decl.mismatch = expected != fontCIDType0;
        expected = decl.isType0 || expected == fontCIDType0 ? fontCIDType0C : fontType1C;
    } else if (subtype.isNameEqual("OpenType")) {
        switch (expected) {
        case fontType1:
            expected = fontType1COT;
            break;
        case fontTrueType:
            expected = fontTrueTypeOT;
            break;
        case fontCIDType0:
            expected = fontCIDType0COT;
            break;
        case fontCIDType2:
            expected = fontCIDType2OT;
            break;
        default:
            decl.mismatch = true;
            break;
        }
    } else {
        error(errSyntaxError, -1, "Unknown font type '{0:s}'", subtype.isName() ? subtype.getName() : "???");
    }
}

// The first font-file entry of the descriptor that is a reference; the invalid reference when there is none.
Ref readFontFileEntry(XRef *xref, const Dict *holder, Declaration &decl)
{
    const Object desc = holder->lookup("FontDescriptor");
    if (!desc.isDictObject()) {
        return Ref::INVALID();
    }
    decl.mismatch = false;
    if (const Object &obj = desc.dictLookupUnfetched("FontFile"); obj.isRefObject()) {
        decl.mismatch = decl.expected != fontType1;
        return obj.getRefValue();
    }
    if (const Object &obj = desc.dictLookupUnfetched("FontFile2"); obj.isRefObject()) {
        if (decl.isType0) {
            decl.expected = fontCIDType2;
        } else if (decl.expected != fontTrueType) {
            decl.mismatch = true;
        }
        return obj.getRefValue();
    }
    if (const Object &obj = desc.dictLookupUnfetched("FontFile3"); obj.isRefObject()) {
        readFontFile3Subtype(xref, obj, decl);
        return obj.getRefValue();
    }
    return Ref::INVALID();
}

// The identifier pulls bytes one at a time; they come out of the stream in blocks, kept in `bytes` for a caller
// that goes on to read the whole program.
struct StreamByteSource
{
    Stream *str;
    std::vector<unsigned char> bytes;
    size_t pos = 0;
};

constexpr int streamBlockSize = 4096;

// Appends the next block of the stream; false at its end.
bool readBlock(StreamByteSource *src)
{
    const size_t had = src->bytes.size();
    src->bytes.resize(had + streamBlockSize);
    const int got = std::max(src->str->fetchChars(streamBlockSize, src->bytes.data() + had), 0);
    src->bytes.resize(had + static_cast<size_t>(got));
    return got > 0;
}

int readFromStream(void *data)
{
    auto *src = static_cast<StreamByteSource *>(data);
    if (src->pos == src->bytes.size() && !readBlock(src)) {
        return -1;
    }
    return src->bytes[src->pos++];
}

GfxFontType typeOfProgram(FontFileKind kind, bool isType0)
{
    switch (kind) {
    case FontFileKind::Type1PFA:
    case FontFileKind::Type1PFB:
        // A Type 1 program in a Type 0 font stays composite, as a Type1 FontFile3 does.
        return isType0 ? fontCIDType0 : fontType1;
    case FontFileKind::CFF8Bit:
        return isType0 ? fontCIDType0C : fontType1C;
    case FontFileKind::CFFCID:
        return fontCIDType0C;
    case FontFileKind::TrueType:
    case FontFileKind::TrueTypeCollection:
        return isType0 ? fontCIDType2 : fontTrueType;
    case FontFileKind::OpenTypeCFF8Bit:
        return isType0 ? fontCIDType0COT : fontType1COT;
    case FontFileKind::OpenTypeCFFCID:
        return fontCIDType0COT;
    case FontFileKind::Unknown:
    case FontFileKind::CannotOpen:
        break;
    }
    error(errSyntaxError, -1, "Embedded font file may be invalid");
    return fontUnknownType;
}

// Simple Type 1 and bare CFF fonts read their encoding from the program itself.
bool readsWholeProgram(GfxFontType type)
{
    return type == fontType1 || type == fontType1C;
}

// What the embedded program is, from its first bytes; unknown when it cannot be read or identified. When the font
// will be of a kind that reads the whole program, the stream goes on to its end into *program, so that it is
// decoded once.
GfxFontType identifyProgram(XRef *xref, Ref embID, const Declaration &decl,
                            std::optional<std::vector<unsigned char>> *program)
{
    const Object file = Object(embID).fetch(xref);
    if (!file.isStream() || !file.getStream()->rewind()) {
        return fontUnknownType;
    }
    StreamByteSource src{file.getStream(), {}};
    const FontFileKind kind = identifyFontStream(&readFromStream, &src);
    const GfxFontType type = typeOfProgram(kind, decl.isType0);
    if (readsWholeProgram(type == fontUnknownType ? decl.expected : type)) {
        while (readBlock(&src)) {
        }
        src.bytes.shrink_to_fit();
        *program = std::move(src.bytes);
    }
    file.streamClose();
    return type;
}

std::optional<std::string> readFontName(const Dict *fontDict)
{
    if (const Object obj = fontDict->lookup("BaseFont"); obj.isName()) {
        return obj.getNameString();
    }
    if (const Object desc = fontDict->lookup("FontDescriptor"); desc.isDictObject()) {
        if (const Object obj = desc.dictLookupFetched("FontName"); obj.isName()) {
            return obj.getNameString();
        }
    }
    if (const Object obj = fontDict->lookup("Name"); obj.isName()) {
        return obj.getNameString();
    }
    return std::nullopt;
}

} // namespace

GfxFontType GfxFont::getFontType(XRef *xref, const Dict *fontDict, Ref *embID)
{
    std::optional<std::vector<unsigned char>> program;
    return getFontType(xref, fontDict, embID, &program);
}

GfxFontType GfxFont::getFontType(XRef *xref, const Dict *fontDict, Ref *embID,
                                 std::optional<std::vector<unsigned char>> *program)
{
    *embID = Ref::INVALID();
    Declaration decl = readSubtype(fontDict);
    const Object descendant = readDescendant(fontDict, decl);
    const Dict *holder = descendant.isDictObject() ? descendant.getDictPtr() : fontDict;
    *embID = readFontFileEntry(xref, holder, decl);

    GfxFontType result = decl.expected;
    if (*embID != Ref::INVALID()) {
        result = identifyProgram(xref, *embID, decl, program);
        if (result == fontUnknownType) {
            result = decl.expected;
        }
    }
    if (result != decl.expected || decl.mismatch) {
        error(errSyntaxWarning, -1, "Mismatch between font type and embedded font file");
    }
    return result;
}

std::unique_ptr<GfxFont> GfxFont::makeFont(XRef *xref, std::string_view tagA, Ref idA, const Dict *fontDict)
{
    std::optional<std::string> fontName = readFontName(fontDict);
    Ref embFontID = Ref::INVALID();
    std::optional<std::vector<unsigned char>> program;
    const GfxFontType type = getFontType(xref, fontDict, &embFontID, &program);
    if (type >= fontCIDType0) {
        return std::make_unique<GfxCIDFont>(tagA, idA, std::move(fontName), type, embFontID, fontDict);
    }
    return std::make_unique<Gfx8BitFont>(xref, tagA, idA, std::move(fontName), type, embFontID, fontDict,
                                         std::move(program));
}
