// Fonts of the form's default resources: finding fonts added earlier, embedding font files as composite
// fonts whose CIDs are BMP code points, and choosing fonts for the characters of a text.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Error.h"
#include "base/FTFace.h"
#include "base/GooFile.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "fontfiles/FoFiIdentifier.h"
#include "fontfiles/FoFiTrueType.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GfxCIDFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "forms/CidWidthArrayBuilder.h"
#include "forms/Form.h"
#include "interpreter/GfxResources.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// The base of the resource names the form gives the fonts it adds; only such keys are searched.
constexpr std::string_view addedFontBaseName = "rozozevuvor";

// Goes with an empty resource name after a failed addition. The name is what tells failure from
// success, so callers test it.
constexpr Ref failedAddRef{0, 0};

// Arial with Bold gives "Arial Bold", and an empty style gives the family alone. The same text is
// written as BaseFont and later searched for, so both sides have to build it here or an added font
// would not be found again.
std::string fontNameOf(const std::string &family, const std::string &style)
{
    return style.empty() ? family : family + " " + style;
}

Form::AddedFontResource failedAdd()
{
    return {std::string(), failedAddRef};
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A serif face unless the family also says sans.
int descriptorFlags(const std::string &family)
{
    std::string lower = family;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // 2 is the Serif bit of a font descriptor's Flags. "Noto Serif" gives 2, "Sans Serif" gives 0,
    // and so does a name with neither word, such as "Times".
    return lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos ? 2 : 0;
}

// Writes the two forms a W array may mix. A range of CIDs 65 to 70 with width 600 becomes 65 70
// 600; a list starting at 65 with widths 500 and 600 becomes 65 [500 600].
std::unique_ptr<Array> widthArray(XRef *xref, const std::vector<CidWidthArrayBuilder::Entry> &entries)
{
    auto w = std::make_unique<Array>(xref);
    for (const CidWidthArrayBuilder::Entry &entry : entries) {
        if (const auto *range = std::get_if<CidWidthArrayBuilder::RangeEntry>(&entry)) {
            w->add(Object(range->first));
            w->add(Object(range->last));
            w->add(Object(range->width));
        } else {
            const auto &list = std::get<CidWidthArrayBuilder::ListEntry>(entry);
            w->add(Object(list.first));
            auto widths = std::make_unique<Array>(xref);
            for (int width : list.widths) {
                widths->add(Object(width));
            }
            w->add(Object(std::move(widths)));
        }
    }
    return w;
}

// Owns a FreeType library and face for the length of one addition.
struct FreeTypeFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace() = default;
    FreeTypeFace(const FreeTypeFace &) = delete;
    FreeTypeFace &operator=(const FreeTypeFace &) = delete;
    ~FreeTypeFace()
    {
        // The face goes first: FT_Done_FreeType also destroys the faces still open in the library,
        // so the opposite order would release this one twice. Null members are skipped, which lets
        // the destructor run after a failure at either step.
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

bool readWholeFile(const std::string &path, std::vector<char> *contents)
{
    std::unique_ptr<GooFile> file = GooFile::open(path);
    if (!file) {
        error(errIO, -1, "Failed to open {0:r}", &path);
        return false;
    }
    const Goffset size = file->size();
    if (size < 0) {
        error(errIO, -1, "Failed to get file size for {0:r}", &path);
        return false;
    }
    // The read below takes its length as an int, so 2147483647 bytes is the largest size let
    // through.
    if (size >= (Goffset(1) << 31)) {
        error(errIO, -1, "Font size is too big {0:r}", &path);
        return false;
    }
    contents->resize(static_cast<size_t>(size));
    const int n = static_cast<int>(size);
    // A short read counts as a failure, so a truncated font is never embedded. An empty file is
    // not read at all and yields an empty vector with success.
    if (n > 0 && file->read(contents->data(), n, 0) != n) {
        error(errIO, -1, "Failed to read contents of {0:r}", &path);
        return false;
    }
    return true;
}

} // namespace

// Returns the resource name of a font the form added earlier for this family and style, or the
// empty string. Callers ask here before adding, so that the same font is not embedded again.
std::string Form::findFontInDefaultResources(const std::string &fontFamily, const std::string &fontStyle) const
{
    if (!resDict.isDictObject()) {
        return {};
    }
    const std::string fontName = fontNameOf(fontFamily, fontStyle);
    const Object fontDictObj = resDict.getDictPtr()->lookup("Font");
    if (!fontDictObj.isDictObject()) {
        return {};
    }
    const Dict *fontDict = fontDictObj.getDictPtr();
    for (int i = 0; i < fontDict->getLength(); ++i) {
        const std::string_view key = fontDict->getKey(i);
        // Fonts the document brought along are passed over even if their BaseFont matches, and so
        // is a font added with forceName, whose key is its own name.
        if (key.size() < addedFontBaseName.size() || !key.starts_with(addedFontBaseName)) {
            continue;
        }
        const Object font = fontDict->getVal(i);
        if (!font.isDictObject() || !font.getDictPtr()->is("Font")) {
            continue;
        }
        const Object baseFont = font.getDictPtr()->lookup("BaseFont");
        if (baseFont.isName() && baseFont.getNameString() == fontName) {
            return std::string(key);
        }
    }
    return {};
}

// Asks the system for a font file and tries to add it. When one cannot be used, it joins the
// ignore list and the lookup is repeated: if the first file is refused and the second works, the
// second is returned. The result has an empty name when the lookup runs out of files.
Form::AddedFontResource Form::addFontToDefaultResources(const std::string &fontFamily, const std::string &fontStyle,
                                                        bool forceName)
{
    if (!globalParams) {
        return {};
    }
    FamilyStyleFontSearchResult found = globalParams->findSystemFontFileForFamilyAndStyle(fontFamily, fontStyle);
    std::vector<std::string> filesToIgnore;
    while (!found.filepath.empty()) {
        AddedFontResource added = addFontToDefaultResources(found.filepath, found.faceIndex, fontFamily, fontStyle,
                                                            found.allowBase14, forceName);
        if (!added.fontName.empty()) {
            return added;
        }
        // A file the lookup keeps offering would otherwise be tried for ever.
        if (std::find(filesToIgnore.begin(), filesToIgnore.end(), found.filepath) != filesToIgnore.end()) {
            break;
        }
        filesToIgnore.push_back(found.filepath);
        found = globalParams->findSystemFontFileForFamilyAndStyle(fontFamily, fontStyle, filesToIgnore);
    }
    return {};
}

// Builds the font dictionary for one file and enters it in the default resources. A base-14 font,
// where allowed, becomes a plain Type1 dictionary; other fonts are embedded as a Type0 font with
// one descendant. DR is touched last, so the failures on the way leave the resource names
// unchanged.
Form::AddedFontResource Form::addFontToDefaultResources(const std::string &filepath, int faceIndex,
                                                        const std::string &fontFamily, const std::string &fontStyle,
                                                        bool allowBase14, bool forceName)
{
    if (!endsWith(filepath, ".ttf") && !endsWith(filepath, ".ttc") && !endsWith(filepath, ".otf")) {
        error(errIO, -1, "We only support embedding ttf/ttc/otf fonts for now. The font file for {0:r} {1:r} was {2:r}",
              &fontFamily, &fontStyle, &filepath);
        return failedAdd();
    }
    // The extension does not settle the format, as an .otf file may hold TrueType or CFF outlines.
    // The two need different descendant subtypes and font file keys, so the contents decide.
    const FontFileKind kind = identifyFontFile(filepath.c_str());
    const bool trueType = kind == FontFileKind::TrueType || kind == FontFileKind::TrueTypeCollection;
    const bool openTypeCff = kind == FontFileKind::OpenTypeCFF8Bit || kind == FontFileKind::OpenTypeCFFCID;
    if (!trueType && !openTypeCff) {
        const int kindNumber = static_cast<int>(kind);
        error(errIO, -1,
              "We only support embedding ttf/ttc/otf fonts for now. The font file for {0:r} {1:r} was {2:r} of type "
              "{3:d}",
              &fontFamily, &fontStyle, &filepath, kindNumber);
        return failedAdd();
    }
    const std::string fontName = fontNameOf(fontFamily, fontStyle);
    // Looked up only when DR names it, so that a free name reports no unknown font.
    const bool nameInDr = resDict.isDictObject() && resDict.getDictPtr()->lookup("Font").isDictObject() &&
                          resDict.getDictPtr()->lookup("Font").getDictPtr()->hasKey(fontName);
    // A forced name is one that existing text already uses, so it must become the key exactly. If
    // it were taken, addFontToDefaultResourcesDict() would pick another key and the text would
    // still reach the old font.
    if (forceName && nameInDr && defaultResources && defaultResources->lookupFont(fontName)) {
        error(errInternal, -1, "Form::addFontToDefaultResources: Asked to forceName but font name exists {0:r}",
              &fontName);
        return failedAdd();
    }

    XRef *xref = doc->getXRef();
    // Viewers supply the base-14 fonts, so neither a descriptor nor the file is written for them.
    // The file still had to pass the format checks above.
    const bool asType1 = allowBase14 && GfxFont::isBase14Font(fontFamily, fontStyle);
    auto fontDict = std::make_unique<Dict>(xref);
    fontDict->add("Type", Object::fromNameString("Font"));
    fontDict->add("Subtype", Object::fromNameString(asType1 ? "Type1" : "Type0"));
    fontDict->add("BaseFont", Object::fromNameString(fontName));

    if (!asType1) {
        // Identity-H reads two bytes as one CID. As the CIDs here are BMP code points, UTF-16BE
        // text without its mark can serve as the string to show: 00 41 selects CID 65.
        fontDict->add("Encoding", Object::fromNameString("Identity-H"));
        auto descendant = std::make_unique<Dict>(xref);
        descendant->add("Type", Object::fromNameString("Font"));
        descendant->add("Subtype", Object::fromNameString(trueType ? "CIDFontType2" : "CIDFontType0"));
        descendant->add("BaseFont", Object::fromNameString(fontName));
        auto systemInfo = std::make_unique<Dict>(xref);
        systemInfo->add("Registry", Object(objString, "Adobe"));
        systemInfo->add("Ordering", Object(objString, "Identity"));
        systemInfo->add("Supplement", Object(0));
        descendant->add("CIDSystemInfo", Object(std::move(systemInfo)));

        FreeTypeFace ft;
        if (FT_Init_FreeType(&ft.library)) {
            // The destructor releases whatever is not null, so a handle from a failed call is
            // cleared before returning.
            ft.library = nullptr;
            error(errIO, -1, "FT_Init_FreeType failed");
            return failedAdd();
        }
        if (ft_new_face_from_file(ft.library, filepath.c_str(), faceIndex, &ft.face)) {
            ft.face = nullptr;
            error(errIO, -1, "ft_new_face_from_file failed for {0:r}", &filepath);
            return failedAdd();
        }
        // At 1000 units per em the unhinted advance is the width in thousandths of an em.
        if (FT_Set_Char_Size(ft.face, 1000, 1000, 0, 0)) {
            error(errIO, -1, "FT_Set_Char_Size failed for {0:r}", &filepath);
            return failedAdd();
        }

        auto descriptor = std::make_unique<Dict>(xref);
        descriptor->add("Type", Object::fromNameString("FontDescriptor"));
        descriptor->add("FontName", Object::fromNameString(fontName));
        descriptor->add("Flags", Object(descriptorFlags(fontFamily)));
        auto bbox = std::make_unique<Array>(xref);
        bbox->add(Object(static_cast<int>(ft.face->bbox.xMin)));
        bbox->add(Object(static_cast<int>(ft.face->bbox.yMin)));
        bbox->add(Object(static_cast<int>(ft.face->bbox.xMax)));
        bbox->add(Object(static_cast<int>(ft.face->bbox.yMax)));
        descriptor->add("FontBBox", Object(std::move(bbox)));
        descriptor->add("Ascent", Object(static_cast<int>(ft.face->ascender)));
        descriptor->add("Descent", Object(static_cast<int>(ft.face->descender)));

        std::vector<char> contents;
        if (!readWholeFile(filepath, &contents)) {
            return failedAdd();
        }
        auto fileDict = std::make_unique<Dict>(xref);
        // FontFile3 can hold several formats and its stream has to name the one used; FontFile2
        // means TrueType by itself.
        if (openTypeCff) {
            fileDict->add("Subtype", Object::fromNameString("OpenType"));
        }
        const Ref fileRef =
            xref->addStreamObject(std::move(fileDict), std::move(contents), StreamCompression::Compress);
        descriptor->add(trueType ? "FontFile2" : "FontFile3", Object(fileRef));
        const Ref descriptorRef = xref->addIndirectObject(Object(std::move(descriptor)));
        descendant->add("FontDescriptor", Object(descriptorRef));

        if (std::unique_ptr<FoFiTrueType> fofi = FoFiTrueType::load(filepath.c_str(), faceIndex)) {
            // Both tables, Unicode BMP (0, 3) and Windows BMP (3, 1), are keyed by BMP code point,
            // so the loop below can pass u to either. Without one of them the code points could
            // not be matched to glyphs.
            int cmap = fofi->findCmap(0, 3);
            if (cmap < 0) {
                cmap = fofi->findCmap(3, 1);
            }
            if (cmap < 0) {
                error(errIO, -1, "Font does not have an unicode BMP cmap {0:r}", &filepath);
                return failedAdd();
            }
            CidWidthArrayBuilder widths;
            // Two bytes for each of 65536 CIDs, high byte first. If U+0041 maps to glyph 300
            // (0x012C), bytes 130 and 131 become 01 and 2C.
            std::vector<char> cidToGid(65536 * 2);
            // The counter must be wider than 16 bits, or it would wrap from FFFF to 0 and the loop
            // would not end.
            for (unsigned int u = 0; u <= 0xFFFF; ++u) {
                const int gid = fofi->mapCodeToGID(cmap, u);
                // Stays 0 when the glyph cannot be loaded. Otherwise a glyph 1024 units wide in a
                // font of 2048 units per em gets 500.
                int width = 0;
                if (FT_Load_Glyph(ft.face, static_cast<FT_UInt>(gid), FT_LOAD_NO_HINTING) == 0) {
                    // A 26.6 value at a size of 1000/64 pixels: thousandths of an em.
                    width = static_cast<int>(ft.face->glyph->metrics.horiAdvance);
                }
                widths.add(static_cast<int>(u), width);
                cidToGid[2 * u] = static_cast<char>((gid >> 8) & 0xFF);
                cidToGid[2 * u + 1] = static_cast<char>(gid & 0xFF);
            }
            descendant->add("W", Object(widthArray(xref, widths.finish())));
            const Ref mapRef =
                xref->addStreamObject(std::make_unique<Dict>(xref), std::move(cidToGid), StreamCompression::Compress);
            descendant->add("CIDToGIDMap", Object(mapRef));
        }

        auto descendants = std::make_unique<Array>(xref);
        descendants->add(Object(std::move(descendant)));
        fontDict->add("DescendantFonts", Object(std::move(descendants)));
    }

    // An indirect object, so that several resource dictionaries can name the same font:
    // FormFieldText::ensureContentFonts() puts this reference into a field's own DR as well.
    const Ref fontDictRef = xref->addIndirectObject(Object(std::move(fontDict)));
    const std::string resourceName =
        addFontToDefaultResourcesDict(forceName ? fontName : std::string(addedFontBaseName), fontDictRef);
    return {resourceName, fontDictRef};
}

// Enters the font under baseName or, if that is taken, under a free key made from it, and returns
// the key used. Callers must use the returned name, not the one they asked for. It also marks the
// changed object for saving and rebuilds defaultResources.
std::string Form::addFontToDefaultResourcesDict(const std::string &baseName, Ref fontDictRef)
{
    XRef *xref = doc->getXRef();
    Catalog *catalog = doc->getCatalog();
    const Object &acroForm = catalog->getAcroForm();
    std::string resourceName;
    if (!resDict.isDictObject() && acroForm.isDictObject()) {
        // A DR without fonts keeps its other resources.
        if (Object dr = acroForm.getDictPtr()->lookup("DR"); dr.isDictObject()) {
            resDict = std::move(dr);
        }
    }
    if (resDict.isDictObject()) {
        Ref fontDictObjRef = Ref::INVALID();
        Object fontDictObj = resDict.getDictPtr()->lookup("Font", &fontDictObjRef);
        if (!fontDictObj.isDictObject()) {
            fontDictObj = Object(std::make_unique<Dict>(xref));
            // The copy shares the dictionary, so the font added below shows up in DR too. The old
            // reference, if there was one, did not lead to a dictionary and is no longer the
            // object to save.
            resDict.getDictPtr()->set("Font", fontDictObj.copy());
            fontDictObjRef = Ref::INVALID();
        }
        resourceName = fontDictObj.getDictPtr()->findAvailableKey(baseName);
        fontDictObj.getDictPtr()->add(resourceName, Object(fontDictRef));
        // lookupNF keeps a reference unresolved, which shows where DR is stored. The change is
        // marked on the nearest indirect object holding it: the Font dictionary, else DR, else the
        // AcroForm.
        const Object *drNF = acroForm.isDictObject() ? &acroForm.getDictPtr()->lookupNF("DR") : nullptr;
        if (fontDictObjRef != Ref::INVALID()) {
            xref->setModifiedObject(&fontDictObj, fontDictObjRef);
        } else if (drNF && drNF->isRefObject()) {
            xref->setModifiedObject(&resDict, drNF->getRefValue());
        } else {
            catalog->setAcroFormModified();
        }
        // Rebuilt so that lookups see the new font. The previous GfxResources is destroyed here,
        // so a raw pointer taken from defaultResources before this call must not be used after it.
        defaultResources = std::make_unique<GfxResources>(xref, resDict.getDictPtr(), nullptr);
        return resourceName;
    }

    // The Font dictionary is new and empty, so the base name is free as it stands.
    resourceName = baseName;
    auto fonts = std::make_unique<Dict>(xref);
    fonts->add(resourceName, Object(fontDictRef));
    auto dr = std::make_unique<Dict>(xref);
    dr->add("Font", Object(std::move(fonts)));
    resDict = Object(std::move(dr));
    defaultResources = std::make_unique<GfxResources>(xref, resDict.getDictPtr(), nullptr);
    if (acroForm.isDictObject()) {
        // Shared rather than duplicated, so that fonts added later are in what the AcroForm saves too.
        acroForm.getDictPtr()->set("DR", resDict.copy());
        catalog->setAcroFormModified();
    }
    return resourceName;
}

// Looks but never adds. It makes the same system lookup as doGetAddFontToDefaultResources(), so it
// finds a font added there for the same character; if none was added, the name is empty.
std::string Form::getFallbackFontForChar(Unicode uChar, const GfxFont &fontToEmulate) const
{
    if (!globalParams) {
        return {};
    }
    const UCharFontSearchResult found = globalParams->findSystemFontFileForUChar(uChar, fontToEmulate);
    return findFontInDefaultResources(found.family, found.style);
}

// Reuses an added font of the family and style found for the character, or else adds the file. A
// reused font comes back with Ref::INVALID(), which tells the caller that nothing new was made.
Form::AddedFontResource Form::doGetAddFontToDefaultResources(Unicode uChar, const GfxFont &fontToEmulate)
{
    if (!globalParams) {
        return {std::string(), Ref::INVALID()};
    }
    const UCharFontSearchResult found = globalParams->findSystemFontFileForUChar(uChar, fontToEmulate);
    std::string name = findFontInDefaultResources(found.family, found.style);
    if (name.empty() && !found.filepath.empty()) {
        return addFontToDefaultResources(found.filepath, found.faceIndex, found.family, found.style, true, false);
    }
    return {name, Ref::INVALID()};
}

// Returns the fonts newly added for characters that the named font cannot show. An empty result
// therefore does not mean that the font covers the text: a suitable font may have been there
// already, or none could be added.
std::vector<Form::AddedFontResource> Form::ensureFontsForAllCharacters(const GooString *unicodeText,
                                                                       const std::string &pdfFontNameToEmulate,
                                                                       GfxResources *fontResources)
{
    // These resources serve just to find the font to match. Additions go to the form's default
    // resources even when the caller passes its own.
    GfxResources *resources = fontResources ? fontResources : defaultResources.get();
    if (!resources) {
        // With no resources at all, the font is first added under exactly the requested name, so
        // that the lookup below can find it.
        addFontToDefaultResources(pdfFontNameToEmulate, std::string(), true);
        resources = defaultResources.get();
        if (!resources) {
            return {};
        }
    }
    // Holding the font by shared pointer keeps it and its tables valid through the loop. The
    // resources pointer is not used past this line, because an addition may replace
    // defaultResources.
    const std::shared_ptr<GfxFont> font = resources->lookupFont(pdfFontNameToEmulate);
    const CharCodeToUnicode *toUnicode = font ? font->getToUnicode() : nullptr;
    if (!toUnicode) {
        error(errInternal, -1, "Form::ensureFontsForAllCharacters: No ccToUnicode, this should not happen");
        return {};
    }
    const std::vector<int> *cidToGid = nullptr;
    if (font->isCIDFont()) {
        cidToGid = &static_cast<const GfxCIDFont *>(font.get())->getCIDToGID();
    }

    std::vector<AddedFontResource> added;
    if (!unicodeText) {
        return added;
    }
    const std::string &text = unicodeText->toStr();
    std::vector<bool> handled(0x10000, false);
    // Starts behind the FE FF mark and reads two bytes at a time; an odd last byte is left out. FE
    // FF 00 41 20 AC gives 0x41, then 0x20AC.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        const Unicode u = (static_cast<unsigned char>(text[i]) << 8) | static_cast<unsigned char>(text[i + 1]);
        // Control characters need no glyph, and a repeated character was settled the first time,
        // so AAA leads to one lookup.
        if (u < 32 || u == 127 || handled[u]) {
            continue;
        }
        handled[u] = true;
        CharCode c = 0;
        bool needsFont = !toUnicode->mapToCharCode(&u, 1, &c);
        // Having a code is not enough in a composite font: the code may lead to glyph 0, the
        // missing glyph, and then another font is needed. Codes 0, 10 and 13 are exempt, and so
        // are codes past the end of the map.
        if (!needsFont && cidToGid && c < cidToGid->size() && c != 0 && c != 10 && c != 13) {
            needsFont = (*cidToGid)[c] == 0;
        }
        if (!needsFont) {
            continue;
        }
        AddedFontResource result = doGetAddFontToDefaultResources(u, *font);
        // An invalid reference means the font was there before, an empty name that the addition
        // failed. If two characters need the same font, the first adds it and the second finds it,
        // so it is listed once.
        if (result.ref != Ref::INVALID() && !result.fontName.empty()) {
            added.push_back(std::move(result));
        }
    }
    return added;
}

// Returns a resource name for Helvetica or, failing that, Arial. For each family an earlier
// addition is preferred to a new one, so repeated calls do not pile up copies. The name is empty
// when neither can be had.
std::string Form::findPdfFontNameToUseForSigning()
{
    for (const char *family : {"Helvetica", "Arial"}) {
        std::string name = findFontInDefaultResources(family, std::string());
        if (!name.empty()) {
            return name;
        }
        // Without forceName the key starts with the form's own base name, which is what
        // findFontInDefaultResources() searches for on the next call.
        name = addFontToDefaultResources(family, std::string(), false).fontName;
        if (!name.empty()) {
            return name;
        }
    }
    error(errInternal, -1, "Form::findPdfFontNameToUseForSigning: No suitable font found'");
    return {};
}
