#ifndef CORVANE_TESTS_FONTFILES_CFFORACLE_H
#define CORVANE_TESTS_FONTFILES_CFFORACLE_H

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fontfiles/FoFiType1C.h"
#include "fontfiles/FontEncodingTables.h"
#include "tests/fontfiles/FoFiType1CTestAccess.h"
#include "tests/fontfiles/FreeTypeOracle.h"

namespace fttest {

// What compareCFF compared.
struct CFFFacts
{
    bool parsed = false;
    bool cidKeyed = false;
    int glyphs = 0;
    int encodedCodes = 0;
    FT_Encoding charmap = FT_ENCODING_NONE;
};

// Expects FoFiType1C to read a bare CFF program as FreeType does: the font name, the FontInfo strings and values,
// every glyph's name or CID, and every code of the built-in encoding. FreeType keeps CFF encodings as a charmap of
// glyphs, so a code that FreeType maps to no glyph must have no name with us or a name the font lacks (the
// predefined encodings name glyphs whatever the font holds).
inline CFFFacts compareCFF(const std::vector<unsigned char> &program)
{
    using Access = FoFiType1CTestAccess;
    CFFFacts facts;
    const Face face(program);
    EXPECT_TRUE(face.ok()) << "FreeType cannot open the program";
    EXPECT_EQ(face.format(), "CFF");
    const std::unique_ptr<FoFiType1C> font = FoFiType1C::make(std::span<const unsigned char>(program));
    EXPECT_TRUE(font) << "the program does not parse";
    if (!font || !face.ok()) {
        return facts;
    }
    facts.parsed = true;
    facts.glyphs = Access::nGlyphs(*font);
    EXPECT_EQ(font->getName(), face.postscriptName());
    const Type1CTopDict &top = Access::topDict(*font);
    PS_FontInfoRec info;
    if (face.fontInfo(&info)) {
        auto str = [&](int sid) { return sid ? Access::string(*font, sid).value_or("?") : ""; };
        auto ft = [](const FT_String *s) { return std::string(s ? s : ""); };
        EXPECT_EQ(str(top.versionSID), ft(info.version));
        EXPECT_EQ(str(top.noticeSID), ft(info.notice));
        EXPECT_EQ(str(top.fullNameSID), ft(info.full_name));
        EXPECT_EQ(str(top.familyNameSID), ft(info.family_name));
        EXPECT_EQ(str(top.weightSID), ft(info.weight));
        EXPECT_EQ(top.isFixedPitch != 0, info.is_fixed_pitch != 0);
        // FreeType keeps the angle of a CFF font in 16.16 fixed point.
        EXPECT_NEAR(top.italicAngle, static_cast<double>(info.italic_angle) / 65536.0, 1e-4);
    }
    // FreeType rounds these to integers.
    EXPECT_NEAR(top.underlinePosition, face.underlinePosition(), 1.0);
    EXPECT_NEAR(top.underlineThickness, face.underlineThickness(), 1.0);
    facts.cidKeyed = top.firstOp == 0x0C1E;
    EXPECT_EQ(facts.cidKeyed, face.isCIDKeyed());
    if (facts.cidKeyed) {
        EXPECT_EQ(font->getEncodingA(), nullptr);
        EXPECT_EQ(Access::string(*font, top.registrySID).value_or("?") + "-" +
                      Access::string(*font, top.orderingSID).value_or("?") + "-" + std::to_string(top.supplement),
                  face.ros());
        // FreeType loads the glyphs of a CID-keyed font by CID, so it counts the CIDs up to the highest.
        const std::vector<int> map = font->getCIDToGIDMap();
        EXPECT_EQ(static_cast<long>(map.size()), face.numGlyphs());
        for (int gid = 0; gid < facts.glyphs; ++gid) {
            const long cid = face.cidOfGlyph(static_cast<unsigned int>(gid));
            const bool known = cid >= 0 && cid < static_cast<long>(map.size());
            EXPECT_TRUE(known) << "glyph " << gid << " has CID " << cid << " of " << map.size();
            if (!known) {
                continue;
            }
            // The highest glyph of a CID wins.
            EXPECT_GE(map[static_cast<size_t>(cid)], gid) << "glyph " << gid;
            EXPECT_EQ(face.cidOfGlyph(static_cast<unsigned int>(map[static_cast<size_t>(cid)])), cid);
        }
        return facts;
    }
    EXPECT_EQ(facts.glyphs, face.numGlyphs());
    EXPECT_TRUE(font->getCIDToGIDMap().empty());
    EXPECT_TRUE(face.hasGlyphNames());
    for (int gid = 0; gid < std::min(facts.glyphs, Access::charsetLength(*font)); ++gid) {
        EXPECT_EQ(Access::glyphName(*font, gid).value_or("?"), face.glyphName(static_cast<unsigned int>(gid)))
            << "glyph " << gid;
    }
    const char *const *encoding = font->getEncodingA();
    facts.charmap =
        face.selectCharmap({FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT, FT_ENCODING_ADOBE_CUSTOM});
    EXPECT_EQ(encoding == standardGlyphEncoding, facts.charmap == FT_ENCODING_ADOBE_STANDARD);
    EXPECT_EQ(encoding == expertGlyphEncoding, facts.charmap == FT_ENCODING_ADOBE_EXPERT);
    EXPECT_NE(encoding, nullptr);
    if (!encoding || facts.charmap == FT_ENCODING_NONE) {
        return facts;
    }
    std::set<std::string> names;
    for (int gid = 0; gid < facts.glyphs; ++gid) {
        names.insert(face.glyphName(static_cast<unsigned int>(gid)));
    }
    for (int code = 0; code < 256; ++code) {
        // FreeType's Expert encoding names Dotaccentsmall at 175 as well as at 199, where the font's table has
        // Macronsmall.
        if (encoding == expertGlyphEncoding && code == 175) {
            continue;
        }
        const unsigned int gid = face.charIndex(static_cast<unsigned long>(code));
        const std::string ours = encoding[code] ? encoding[code] : "";
        if (gid != 0) {
            EXPECT_EQ(ours, face.glyphName(gid)) << "code " << code;
            ++facts.encodedCodes;
        } else if (!ours.empty() && ours != ".notdef") {
            EXPECT_EQ(names.count(ours), 0U) << "code " << code << " names " << ours;
        }
    }
    return facts;
}

} // namespace fttest

#endif
