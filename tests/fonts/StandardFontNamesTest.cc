#include <gtest/gtest.h>
#include <string>

#include "fonts/StandardFontNames.h"

namespace {

TEST(StandardFontNames, SubstituteGridByFamilyBoldItalic)
{
    struct Case
    {
        int family; // 0 fixed pitch, 1 sans-serif, 2 serif
        int bold;
        int italic;
        const char *name;
    };
    const Case cases[] = {
        {0, 0, 0, "Courier"},        {0, 0, 1, "Courier-Oblique"},
        {0, 1, 0, "Courier-Bold"},   {0, 1, 1, "Courier-BoldOblique"},
        {1, 0, 0, "Helvetica"},      {1, 0, 1, "Helvetica-Oblique"},
        {1, 1, 0, "Helvetica-Bold"}, {1, 1, 1, "Helvetica-BoldOblique"},
        {2, 0, 0, "Times-Roman"},    {2, 0, 1, "Times-Italic"},
        {2, 1, 0, "Times-Bold"},     {2, 1, 1, "Times-BoldItalic"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(standardFontNames[4 * c.family + 2 * c.bold + c.italic], c.name);
    }
    EXPECT_STREQ(standardFontNames[12], "Symbol");
    EXPECT_STREQ(standardFontNames[13], "ZapfDingbats");
}

TEST(StandardFontNames, AlternateNamesFindTheirStandardFont)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Arial,Bold", "Helvetica-Bold"},
        {"ArialMT", "Helvetica"},
        {"Times New Roman", "Times-Roman"}, // spaces are removed first
        {"Times New Roman PS MT,Bold Italic", "Times-BoldItalic"},
        {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
        {"SymbolMT,Italic", "Symbol"},
        {"Arial", "Helvetica"},           // the first entry
        {"ZapfDingbats", "ZapfDingbats"}, // the last
        {"Helvetica-Oblique", "Helvetica-Oblique"},
    };
    for (const auto &[key, standard] : cases) {
        EXPECT_STREQ(lookupBase14FontMap(key), standard) << key;
    }
}

// A key that sorts before every name, one past the last, prefixes, extensions and other cases find nothing.
TEST(StandardFontNames, NearMissesFindNothing)
{
    for (const char *key :
         {"AAArial", "", " ", "Cour", "Arial,", "ArialMT,Bold", "arial", "ARIAL", "Zzz", "ZapfDingbatsX", "Times",
          "Times-Roman-Bold", "TimesNewRomanPSMT,BoldItalicX", "Helvetica-Narrow", "Symbo", "Symbol,Regular"}) {
        EXPECT_EQ(lookupBase14FontMap(key), nullptr) << '"' << key << '"';
    }
}

// Each of the 69 entries is found by its own name, to an entry of standardFontNames itself (fonts compare the
// answer by identity), and the name cut short or lengthened finds nothing unless that is another entry.
TEST(StandardFontNames, EveryAlternateNameAndItsNeighbours)
{
    auto isEntry = [](const std::string &name) {
        for (const Base14FontMapEntry &entry : base14FontMap) {
            if (entry.altName == name) {
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < base14FontMapSize; ++i) {
        const Base14FontMapEntry &entry = base14FontMap[i];
        if (i > 0) {
            EXPECT_LT(base14FontMap[i - 1].altName, entry.altName);
        }
        ASSERT_GE(entry.standardIndex, 0);
        ASSERT_LT(entry.standardIndex, standardFontNameCount);
        const std::string name(entry.altName);
        EXPECT_EQ(lookupBase14FontMap(name), standardFontNames[entry.standardIndex]) << name;
        const std::string shorter = name.substr(0, name.size() - 1);
        EXPECT_EQ(lookupBase14FontMap(shorter) != nullptr, isEntry(shorter)) << shorter;
        for (const std::string &longer : {name + "X", name + ",Bold", "A" + name}) {
            EXPECT_EQ(lookupBase14FontMap(longer) != nullptr, isEntry(longer)) << longer;
        }
    }
}

} // namespace
