#ifndef CORVANE_TESTS_FONTFILES_TYPE1CONVERSIONORACLE_H
#define CORVANE_TESTS_FONTFILES_TYPE1CONVERSIONORACLE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiType1C.h"
#include "tests/fontfiles/FoFiType1CTestAccess.h"
#include "tests/fontfiles/FreeTypeOracle.h"
#include "tests/support/TestSupport.h"

#include FT_OUTLINE_H

// The PostScript font programs converted from CFF fonts, loaded back with FreeType and compared glyph by glyph
// with FreeType's reading of the CFF program itself.
namespace fttest {

inline void appendToString(void *stream, std::string_view data)
{
    static_cast<std::string *>(stream)->append(data);
}

inline std::string toType1(FoFiType1C &font, const char *psName = nullptr)
{
    std::string out;
    font.convertToType1(psName, &appendToString, &out);
    return out;
}

inline std::string toCIDType0(FoFiType1C &font, const std::string &psName, const std::vector<int> &codeMap = {})
{
    std::string out;
    font.convertToCIDType0(psName, codeMap, &appendToString, &out);
    return out;
}

inline std::string toType0(FoFiType1C &font, const std::string &psName, const std::vector<int> &codeMap = {})
{
    std::string out;
    font.convertToType0(psName, codeMap, &appendToString, &out);
    return out;
}

// One glyph as FreeType loads it unscaled and unhinted: the contours' points (26.6 values of font units, so that
// the fraction a real coordinate keeps shows), their on-curve flags, and the advance in font units.
struct GlyphOutline
{
    bool loaded = false;
    std::vector<std::vector<FT_Vector>> contours;
    std::vector<std::vector<char>> tags;
    long advance = 0;
};

// The glyph at 1 pixel per font unit in 26.6: FreeType's unscaled load rounds points to whole units, which would
// hide the divide form of reals.
inline GlyphOutline loadOutline(const Face &face, unsigned int gid)
{
    GlyphOutline g;
    FT_Face f = face.get();
    if (!f || FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(f->units_per_EM) * 64, 72, 72) != 0 ||
        FT_Load_Glyph(f, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0 ||
        f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return g;
    }
    g.loaded = true;
    const FT_Outline &o = f->glyph->outline;
    g.advance = f->glyph->linearHoriAdvance >> 16;
    int start = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        const int end = o.contours[c];
        std::vector<FT_Vector> points;
        std::vector<char> tags;
        for (int i = start; i <= end; ++i) {
            points.push_back(o.points[i]);
            tags.push_back(static_cast<char>(FT_CURVE_TAG(o.tags[i])));
        }
        g.contours.push_back(points);
        g.tags.push_back(tags);
        start = end + 1;
    }
    return g;
}

// Whether two outlines have the same contours point by point within `tolerance` (26.6 units). A contour of one
// may repeat its first point at its end where the other closes without it, or repeat a point where the other
// does not.
inline bool sameOutline(const GlyphOutline &a, const GlyphOutline &b, long tolerance, std::string *why)
{
    std::ostringstream msg;
    if (a.advance != b.advance) {
        msg << "advance " << a.advance << " vs " << b.advance;
        *why = msg.str();
        return false;
    }
    if (a.contours.size() != b.contours.size()) {
        msg << a.contours.size() << " contours vs " << b.contours.size();
        *why = msg.str();
        return false;
    }
    auto near = [tolerance](const FT_Vector &p, const FT_Vector &q) {
        return std::labs(p.x - q.x) <= tolerance && std::labs(p.y - q.y) <= tolerance;
    };
    for (size_t c = 0; c < a.contours.size(); ++c) {
        std::vector<FT_Vector> pa = a.contours[c], pb = b.contours[c];
        std::vector<char> ta = a.tags[c], tb = b.tags[c];
        for (auto *p : {&pa, &pb}) {
            auto &tags = p == &pa ? ta : tb;
            // A line of no length, which one reader keeps and another drops.
            for (size_t i = 1; i < p->size();) {
                if (tags[i] == FT_CURVE_TAG_ON && tags[i - 1] == FT_CURVE_TAG_ON && near((*p)[i - 1], (*p)[i])) {
                    p->erase(p->begin() + static_cast<long>(i));
                    tags.erase(tags.begin() + static_cast<long>(i));
                } else {
                    ++i;
                }
            }
            if (p->size() > 1 && tags.back() == FT_CURVE_TAG_ON && near(p->front(), p->back())) {
                p->pop_back();
                tags.pop_back();
            }
        }
        if (pa.size() != pb.size() || ta != tb) {
            msg << "contour " << c << ": " << pa.size() << " points vs " << pb.size();
            *why = msg.str();
            return false;
        }
        for (size_t i = 0; i < pa.size(); ++i) {
            if (!near(pa[i], pb[i])) {
                msg << "contour " << c << " point " << i << ": (" << pa[i].x << ", " << pa[i].y << ") vs ("
                    << pb[i].x << ", " << pb[i].y << ") in 1/64 units";
                *why = msg.str();
                return false;
            }
        }
    }
    return true;
}

// Reals go out as x × 256 truncated, divided by 256: within 1/256 unit, which is 1/4 of a 26.6 step, plus the
// rounding of both readers to 26.6.
constexpr long realTolerance = 1;

// What a comparison covered.
struct ConversionFacts
{
    int glyphs = 0;    // glyphs (or CIDs) of the source compared
    int different = 0; // of them, with another outline, advance or name
};

// The source glyph, which FreeType loads by CID in a CID-keyed font.
inline GlyphOutline sourceOutline(const Face &source, unsigned int gid)
{
    if (source.isCIDKeyed()) {
        const long cid = source.cidOfGlyph(gid);
        return cid >= 0 ? loadOutline(source, static_cast<unsigned int>(cid)) : GlyphOutline();
    }
    return loadOutline(source, gid);
}

// Records a difference between the converted glyph and the source glyph, if there is one.
inline void compareGlyph(const GlyphOutline &want, const GlyphOutline &got, const std::string &what,
                         ConversionFacts *facts)
{
    std::string why;
    ++facts->glyphs;
    if (!want.loaded || !got.loaded) {
        why = want.loaded ? "not in the output" : "not in the source";
    } else {
        sameOutline(want, got, realTolerance, &why);
    }
    if (!why.empty()) {
        ++facts->different;
        ADD_FAILURE() << what << ": " << why;
    }
}

// A glyph the output must not have: FreeType finds none, or an empty one.
inline bool hasNoOutline(const GlyphOutline &g)
{
    return !g.loaded || (g.contours.empty() && g.advance == 0);
}

// The glyph of every CID in a CID-keyed font: FreeType's CIDs of the glyphs, the highest glyph winning.
inline std::map<long, unsigned int> glyphsByCID(const Face &source, int nGlyphs)
{
    std::map<long, unsigned int> map;
    for (int gid = 0; gid < nGlyphs; ++gid) {
        const long cid = source.isCIDKeyed() ? source.cidOfGlyph(static_cast<unsigned int>(gid)) : gid;
        if (cid >= 0) {
            map[cid] = static_cast<unsigned int>(gid);
        }
    }
    return map;
}

// The parsed program, with a failure recorded when it does not parse.
inline std::unique_ptr<FoFiType1C> parseCFF(const std::vector<unsigned char> &cff)
{
    std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(cff));
    EXPECT_TRUE(font) << "the CFF program does not parse";
    return font;
}

// Every glyph of the converted Type 1 font, found by the source glyph's name, has FreeType's outline and advance
// of the source glyph.
inline ConversionFacts compareType1Conversion(const std::vector<unsigned char> &cff, std::string *type1 = nullptr)
{
    ConversionFacts facts;
    std::unique_ptr<FoFiType1C> font = parseCFF(cff);
    if (!font) {
        return facts;
    }
    const std::string output = toType1(*font);
    if (type1) {
        *type1 = output;
    }
    const Face source(cff), converted(toBytes(output));
    EXPECT_TRUE(converted.ok()) << "FreeType cannot load the Type 1 output";
    if (!converted.ok() || !source.ok()) {
        return facts;
    }
    EXPECT_EQ(converted.format(), "Type 1");
    EXPECT_EQ(converted.type1FontName(), font->getName());
    const int n = std::min(FoFiType1CTestAccess::nGlyphs(*font), FoFiType1CTestAccess::charsetLength(*font));
    for (int gid = 0; gid < n; ++gid) {
        const std::string name = source.glyphName(static_cast<unsigned int>(gid));
        const FT_UInt index = FT_Get_Name_Index(converted.get(), name.c_str());
        const bool named = converted.glyphName(index) == name;
        compareGlyph(sourceOutline(source, static_cast<unsigned int>(gid)),
                     named ? loadOutline(converted, index) : GlyphOutline(),
                     "glyph " + std::to_string(gid) + " (" + name + ")", &facts);
    }
    return facts;
}

// The CIDFontType 0 program in the form FreeType's CID driver reads: it wants the resource header line, and it
// finds the font dictionaries of the FDArray only by the comment before each. PostScript ignores both.
inline std::vector<unsigned char> cidFontForFreeType(std::string program)
{
    const size_t data = program.find("StartData\n");
    for (size_t p = program.find("\ndup "); p != std::string::npos && p < data; p = program.find("\ndup ", p + 1)) {
        program.insert(p + 1, "%ADOBeginFontDict\n");
        p += 18;
    }
    return toBytes("%!PS-Adobe-3.0 Resource-CIDFont\n" + program);
}

// Every CID of the CIDFontType 0 output of a font without a code map has the outline and advance of the source
// glyph of that CID (of glyph CID in an 8-bit font); CIDs that no glyph has are empty.
inline ConversionFacts compareCIDType0Conversion(const std::vector<unsigned char> &cff)
{
    ConversionFacts facts;
    std::unique_ptr<FoFiType1C> font = parseCFF(cff);
    if (!font) {
        return facts;
    }
    const Face source(cff), converted(cidFontForFreeType(toCIDType0(*font, "CIDFontName")));
    EXPECT_TRUE(converted.ok()) << "FreeType cannot load the CIDFontType 0 output";
    if (!converted.ok() || !source.ok()) {
        return facts;
    }
    EXPECT_EQ(converted.format(), "CID Type 1");
    const std::map<long, unsigned int> glyphs = glyphsByCID(source, FoFiType1CTestAccess::nGlyphs(*font));
    const long nCIDs = glyphs.empty() ? 0 : glyphs.rbegin()->first + 1;
    EXPECT_EQ(converted.numGlyphs(), nCIDs);
    for (long cid = 0; cid < nCIDs; ++cid) {
        const GlyphOutline got = loadOutline(converted, static_cast<unsigned int>(cid));
        const auto it = glyphs.find(cid);
        if (it == glyphs.end()) {
            EXPECT_TRUE(hasNoOutline(got)) << "CID " << cid << " has no glyph";
            continue;
        }
        compareGlyph(sourceOutline(source, it->second), got, "CID " + std::to_string(cid), &facts);
    }
    return facts;
}

// The Type 0 output: its descendant Type 1 fonts, and the Type 0 font after them.
struct Type0Parts
{
    std::vector<std::string> descendants;
    std::string type0;
};

inline Type0Parts splitType0(const std::string &program)
{
    Type0Parts parts;
    size_t start = 0;
    for (size_t end; (end = program.find("cleartomark\n", start)) != std::string::npos; start = end + 12) {
        parts.descendants.push_back(program.substr(start, end + 12 - start));
    }
    parts.type0 = program.substr(start);
    return parts;
}

// Every descendant of the Type 0 output loads as a Type 1 font (given the header line FreeType looks for) whose
// codes c00 to cff name the glyphs of its 256 CIDs; CIDs without a glyph have no code.
inline ConversionFacts compareType0Conversion(const std::vector<unsigned char> &cff)
{
    ConversionFacts facts;
    std::unique_ptr<FoFiType1C> font = parseCFF(cff);
    if (!font) {
        return facts;
    }
    const Face source(cff);
    const std::map<long, unsigned int> glyphs = glyphsByCID(source, FoFiType1CTestAccess::nGlyphs(*font));
    const long nCIDs = glyphs.empty() ? 0 : glyphs.rbegin()->first + 1;
    const Type0Parts parts = splitType0(toType0(*font, "T0"));
    EXPECT_EQ(static_cast<long>(parts.descendants.size()), (nCIDs + 255) / 256);
    EXPECT_NE(parts.type0.find("/FontType 0 def\n"), std::string::npos);
    for (size_t k = 0; k < parts.descendants.size(); ++k) {
        const Face converted(toBytes("%!FontType1-1.0: T0\n" + parts.descendants[k]));
        EXPECT_TRUE(converted.ok()) << "FreeType cannot load descendant " << k;
        if (!converted.ok()) {
            continue;
        }
        char name[8];
        std::snprintf(name, sizeof name, "T0_%02x", static_cast<unsigned int>(k));
        EXPECT_EQ(converted.type1FontName(), name);
        EXPECT_EQ(converted.type1EncodingType(), T1_ENCODING_TYPE_ARRAY);
        for (long j = 0; j < 256 && 256 * static_cast<long>(k) + j < nCIDs; ++j) {
            const long cid = 256 * static_cast<long>(k) + j;
            char code[4];
            std::snprintf(code, sizeof code, "c%02lx", j);
            EXPECT_EQ(converted.type1EncodingEntry(static_cast<int>(j)), code);
            const FT_UInt index = FT_Get_Name_Index(converted.get(), code);
            const bool named = converted.glyphName(index) == code;
            const auto it = glyphs.find(cid);
            if (it == glyphs.end()) {
                EXPECT_FALSE(named) << "CID " << cid << " has no glyph";
                continue;
            }
            compareGlyph(sourceOutline(source, it->second), named ? loadOutline(converted, index) : GlyphOutline(),
                         "descendant " + std::to_string(k) + " " + code, &facts);
        }
    }
    return facts;
}

// Type 1 programs as fontTools draws them (tests/data/fontfiles/type1_outlines.py), by glyph name.
struct FontToolsFont
{
    bool read = false;
    std::map<std::string, GlyphOutline> glyphs;
    int undrawn = 0;
};

inline std::vector<FontToolsFont> fontToolsOutlines(const std::vector<std::string> &paths)
{
    std::string command = std::string(testsupport::systemPython()) + " " +
                          testsupport::dataPath("fontfiles/type1_outlines.py");
    for (const std::string &path : paths) {
        command += " '" + path + "'";
    }
    std::istringstream in(testsupport::runCommand(command));
    std::vector<FontToolsFont> fonts;
    GlyphOutline *glyph = nullptr;
    auto point = [](double x, double y) {
        return FT_Vector{static_cast<FT_Pos>(std::lround(x * 64)), static_cast<FT_Pos>(std::lround(y * 64))};
    };
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag, name;
        words >> tag;
        if (tag == "font" || tag == "unread") {
            fonts.emplace_back();
            fonts.back().read = tag == "font";
        } else if (fonts.empty()) {
            continue;
        } else if (tag == "undrawn") {
            ++fonts.back().undrawn;
        } else if (tag == "glyph") {
            double advance = 0;
            words >> name >> advance;
            glyph = &fonts.back().glyphs[name];
            glyph->loaded = true;
            glyph->advance = std::lround(advance);
        } else if (glyph && (tag == "M" || tag == "L" || tag == "C")) {
            if (tag == "M") {
                glyph->contours.emplace_back();
                glyph->tags.emplace_back();
            }
            if (glyph->contours.empty()) {
                continue;
            }
            for (double x, y; words >> x >> y;) {
                glyph->contours.back().push_back(point(x, y));
                glyph->tags.back().push_back(FT_CURVE_TAG_CUBIC);
            }
            glyph->tags.back().back() = FT_CURVE_TAG_ON;
        }
    }
    return fonts;
}

} // namespace fttest

#endif
