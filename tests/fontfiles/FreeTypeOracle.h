#ifndef CORVANE_TESTS_FONTFILES_FREETYPEORACLE_H
#define CORVANE_TESTS_FONTFILES_FREETYPEORACLE_H

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "fontfiles/FoFiType1.h"
#include "fontfiles/FontEncodingTables.h"

namespace fttest {

inline std::vector<unsigned char> toBytes(const std::string &s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// FreeType's view of one font program, the independent oracle of the font-file tests.
class Face
{
public:
    explicit Face(std::vector<unsigned char> bytesA, long faceIndex = 0) : bytes(std::move(bytesA))
    {
        // FreeType's PostScript parsers read numbers with strtol, which may look one byte past a program that
        // ends in a digit; a zero byte kept behind the data (and not passed as part of it) stops it there.
        const auto size = static_cast<FT_Long>(bytes.size());
        bytes.push_back(0);
        if (FT_Init_FreeType(&library) == 0 &&
            FT_New_Memory_Face(library, bytes.data(), size, faceIndex, &face) != 0) {
            face = nullptr;
        }
    }
    ~Face()
    {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;

    bool ok() const { return face != nullptr; }
    FT_Face get() const { return face; }
    // "Type 1", "CFF", "TrueType", "CID Type 1", ...
    std::string format() const { return face ? FT_Get_Font_Format(face) : ""; }
    long numFaces() const { return face ? face->num_faces : 0; }
    bool isSfnt() const { return face && FT_IS_SFNT(face); }
    bool isCIDKeyed() const
    {
        FT_Bool cid = 0;
        return face && FT_Get_CID_Is_Internally_CID_Keyed(face, &cid) == 0 && cid;
    }

    // The character maps FreeType accepted, in the order of the font's cmap table.
    int numCharmaps() const { return face ? face->num_charmaps : 0; }
    int charmapPlatform(int k) const { return face->charmaps[k]->platform_id; }
    int charmapEncoding(int k) const { return face->charmaps[k]->encoding_id; }
    long charmapFormat(int k) const { return FT_Get_CMap_Format(face->charmaps[k]); }
    // Makes charmap k the one charIndex reads; FreeType gives 0 for a glyph at or above numGlyphs.
    void selectCharmap(int k) const { FT_Set_Charmap(face, face->charmaps[k]); }
    // Every code the selected charmap maps to a glyph other than 0, ascending.
    std::vector<unsigned long> mappedCodes() const
    {
        std::vector<unsigned long> codes;
        FT_UInt gid = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &gid); gid != 0; code = FT_Get_Next_Char(face, code, &gid)) {
            codes.push_back(code);
        }
        return codes;
    }

    // The /FontName of a Type 1 program; empty when FreeType has none.
    std::string type1FontName() const { return psString(PS_DICT_FONT_NAME, 0); }
    // T1_ENCODING_TYPE_NONE, _ARRAY, _STANDARD, _ISOLATIN1 or _EXPERT; -1 when FreeType cannot say.
    int type1EncodingType() const
    {
        T1_EncodingType type = T1_ENCODING_TYPE_NONE;
        if (!face || FT_Get_PS_Font_Value(face, PS_DICT_ENCODING_TYPE, 0, &type, sizeof(type)) < 0) {
            return -1;
        }
        return type;
    }
    // The glyph name of a code in an encoding array, "" for none.
    std::string type1EncodingEntry(int code) const { return psString(PS_DICT_ENCODING_ENTRY, code); }

    // The bytes of an sfnt table ("CFF " with its space); empty when there is none.
    std::vector<unsigned char> sfntTable(const char *tag) const
    {
        const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
        FT_ULong length = 0;
        if (!face || !FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, t, 0, nullptr, &length) != 0) {
            return {};
        }
        std::vector<unsigned char> table(length);
        FT_Load_Sfnt_Table(face, t, 0, table.data(), &length);
        return table;
    }

    long numGlyphs() const { return face ? face->num_glyphs : 0; }
    bool hasGlyphNames() const { return face && FT_HAS_GLYPH_NAMES(face); }
    std::string glyphName(unsigned int gid) const
    {
        char name[256] = "";
        if (!face || FT_Get_Glyph_Name(face, gid, name, sizeof(name)) != 0) {
            return "";
        }
        return name;
    }
    std::string postscriptName() const
    {
        const char *name = face ? FT_Get_Postscript_Name(face) : nullptr;
        return name ? name : "";
    }
    // The first charmap of the face with one of the encodings, selected; 0 when there is none.
    FT_Encoding selectCharmap(std::initializer_list<FT_Encoding> encodings) const
    {
        for (int i = 0; face && i < face->num_charmaps; ++i) {
            for (FT_Encoding e : encodings) {
                if (face->charmaps[i]->encoding == e && FT_Set_Charmap(face, face->charmaps[i]) == 0) {
                    return e;
                }
            }
        }
        return FT_ENCODING_NONE;
    }
    // The glyph of a code in the selected charmap, 0 for none.
    unsigned int charIndex(unsigned long code) const { return face ? FT_Get_Char_Index(face, code) : 0; }
    // The CID of a glyph of a CID-keyed font, -1 when FreeType has none.
    long cidOfGlyph(unsigned int gid) const
    {
        FT_UInt cid = 0;
        return face && FT_Get_CID_From_Glyph_Index(face, gid, &cid) == 0 ? static_cast<long>(cid) : -1;
    }
    // "Registry-Ordering-Supplement" of a CID-keyed font; empty when FreeType has none.
    std::string ros() const
    {
        const char *registry = nullptr, *ordering = nullptr;
        FT_Int supplement = 0;
        if (!face || FT_Get_CID_Registry_Ordering_Supplement(face, &registry, &ordering, &supplement) != 0) {
            return "";
        }
        return std::string(registry ? registry : "") + "-" + (ordering ? ordering : "") + "-" +
               std::to_string(supplement);
    }
    // In font units, as FreeType's face record keeps them.
    int underlinePosition() const { return face ? face->underline_position : 0; }
    int underlineThickness() const { return face ? face->underline_thickness : 0; }
    bool fontInfo(PS_FontInfoRec *info) const { return face && FT_Get_PS_Font_Info(face, info) == 0; }

private:
    std::string psString(PS_Dict_Keys key, FT_UInt index) const
    {
        if (!face) {
            return "";
        }
        const FT_Long size = FT_Get_PS_Font_Value(face, key, index, nullptr, 0);
        if (size <= 0) {
            return "";
        }
        std::string value(static_cast<size_t>(size), '\0');
        FT_Get_PS_Font_Value(face, key, index, value.data(), size);
        value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
        return value;
    }

    std::vector<unsigned char> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// What compareType1 found FreeType to say of a program's encoding.
struct Type1Facts
{
    bool standard = false;
    bool array = false;
};

// The glyph name of an encoding entry, with no glyph and .notdef alike shown as "".
inline std::string glyphOrEmpty(const std::string &name)
{
    return name == ".notdef" ? "" : name;
}

// Expects FoFiType1 to read the same font name and encoding from a Type 1 program as FreeType does.
inline Type1Facts compareType1(const std::vector<unsigned char> &program)
{
    Type1Facts facts;
    const Face face(program);
    EXPECT_TRUE(face.ok()) << "FreeType cannot open the program";
    const std::unique_ptr<FoFiType1> t1 = FoFiType1::make(std::vector<unsigned char>(program));
    EXPECT_EQ(t1->getName(), face.type1FontName());
    const char *const *encoding = t1->getEncoding();
    switch (face.type1EncodingType()) {
    case T1_ENCODING_TYPE_STANDARD:
        EXPECT_EQ(encoding, standardGlyphEncoding);
        facts.standard = true;
        break;
    case T1_ENCODING_TYPE_ARRAY:
        facts.array = true;
        EXPECT_NE(encoding, standardGlyphEncoding);
        EXPECT_NE(encoding, nullptr);
        for (int code = 0; encoding && code < 256; ++code) {
            EXPECT_EQ(glyphOrEmpty(encoding[code] ? encoding[code] : ""), glyphOrEmpty(face.type1EncodingEntry(code)))
                << "code " << code;
        }
        break;
    default:
        // FreeType also knows ISOLatin1Encoding and ExpertEncoding by name; the font layer takes neither from the
        // program.
        EXPECT_EQ(encoding, nullptr);
        break;
    }
    return facts;
}

} // namespace fttest

#endif
