// Font location in each of its steps: embedded programs, fonts resident in a PostScript printer, registered and
// standard-font files (the URW base-35 OpenType fonts) and the substitute grid; and the standard-font set-up
// behind it, with its "No display font" reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fonts/CharCodeToUnicode.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GlobalParams.h"
#include "fonts/PSFontSwitches.h"
#include "fonts/StandardFontNames.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

using fonttest::urwDir;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;

namespace {

// A PostScript device whose five switches a test sets directly. By default each embedded program
// type is allowed and resident font names are off, so a test changes only the switch it is about.
// Passing null instead of a `FakePS` to `locateFont` means there is no PostScript device, and
// results then have to come from the document or from font files.
struct FakePS : PSFontSwitches
{
    bool type1 = true, trueType = true, cidType0 = true, cidTrueType = true, resident = false;

    bool allowEmbedType1() const override { return type1; }
    bool allowEmbedTrueType() const override { return trueType; }
    bool allowEmbedCIDType0() const override { return cidType0; }
    bool allowEmbedCIDTrueType() const override { return cidTrueType; }
    bool useResidentFontNames() const override { return resident; }
};

// A composite font reduced to what location reads: its name, type and embedded program.
class StubCIDFont : public GfxFont
{
public:
    // `Ref::INVALID()` as `embA` stands for a font without an embedded program, and an empty
    // `nameA` for one that cannot be looked up by name. With both, location has nothing to go on.
    StubCIDFont(std::optional<std::string> nameA, GfxFontType typeA, Ref embA)
        : GfxFont("F1", Ref{1, 0}, std::move(nameA), typeA, embA)
    {
        // Set by hand, since no font dictionary is parsed here that could show the font to be
        // usable.
        ok = true;
    }
    bool isCIDFont() const override { return true; }
    const CharCodeToUnicode *getToUnicode() const override { return nullptr; }
    int getNextChar(const char *, int, CharCode *, const Unicode **, int *, double *, double *, double *,
                    double *) const override
    {
        return 1;
    }
    double getWidth(CharCode) const override { return 0; }
};

// A simple font and the file its objects live in. `embedded`, when given, is the body of the object that the
// descriptor's `fontFileKey` names.
struct BuiltFont
{
    // Declared before `font`, so it is destroyed after it: the objects the font was made from
    // outlive the font. Moving a `BuiltFont` leaves the builder at its heap address, so the
    // pointer that `xref()` hands out stays good.
    std::unique_ptr<PdfBuilder> pdf;
    std::unique_ptr<Gfx8BitFont> font;

    XRef *xref() const { return pdf->xref(); }
};

// Objects are added from the inside out, because each reference needs the number that `add`
// returned for its target. With an embedded program the numbers run 1 program, 2 descriptor, 3
// font; without one the descriptor is 1 and the font 2.
BuiltFont simpleFont(const std::string &subtype, const std::string &baseFont, int flags,
                     const std::string &embedded = {}, const std::string &fontFileKey = "FontFile2")
{
    BuiltFont built{std::make_unique<PdfBuilder>(), nullptr};
    std::string descriptor = "<< /Type /FontDescriptor /Flags " + std::to_string(flags);
    if (!embedded.empty()) {
        descriptor += " /" + fontFileKey + " " + PdfBuilder::ref(built.pdf->add(embedded));
    }
    const int desc = built.pdf->add(descriptor + " >>");
    std::string dict = "<< /Type /Font /Subtype /" + subtype + " /FontDescriptor " + PdfBuilder::ref(desc);
    // An empty `baseFont` leaves the key out altogether, which makes a font without a name rather
    // than one with an empty name.
    if (!baseFont.empty()) {
        dict += " /BaseFont /" + baseFont;
    }
    const int num = built.pdf->add(dict + " >>");
    // Held in a local so that the dictionary pointer taken from it stays valid throughout the
    // construction of the font.
    const Object obj = built.pdf->fetch(num);
    built.font = fonttest::makeSimpleFont(built.pdf->xref(), Ref{num, 0}, obj.getDictPtr());
    return built;
}

// The body is plain text and no real font program. That is enough here, as location hands back a
// reference to the stream and the type the font already has.
const std::string programStream = PdfBuilder::stream("", "program");

class FontLocate : public fonttest::FontFilesTest
{
protected:
    // A fatal failure in `SetUp` keeps GoogleTest from running the test body, so a machine without
    // the URW fonts gives this one clear failure instead of many misleading ones about paths.
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(urwDir + "/NimbusSans-Regular.otf")); }

    // Dates the font directory an hour back, as a folder that nothing has changed lately: what lookups learn
    // of it may then be kept.
    void settleFontDir() const
    {
        std::filesystem::last_write_time(fontDir.path(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
};

TEST_F(FontLocate, Type3FontsHaveNoProgram)
{
    BuiltFont built = simpleFont("Type3", "Helvetica", 32);
    // The file for Helvetica is there on purpose: a lookup by name would succeed, so an empty
    // result shows that the Type 3 check comes before it.
    addUrw({"NimbusSans-Regular.otf"});
    ErrorCapture errors;
    EXPECT_FALSE(built.font->locateFont(built.xref(), nullptr));
    EXPECT_TRUE(errors.messages().empty());
}

TEST_F(FontLocate, EmbeddedStreamComesFirst)
{
    // Arial could also be resolved through its standard font, so the embedded result shows the
    // order of the steps and not just the lack of another choice.
    BuiltFont built = simpleFont("TrueType", "Arial", 32, programStream);
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), nullptr);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocEmbedded);
    EXPECT_EQ(loc->fontType, fontTrueType);
    EXPECT_EQ(loc->embFontID, built.font->getEmbeddedFontID());
    // -1 marks a font that was located as itself; 0 to 11 are positions in the substitute grid.
    EXPECT_EQ(loc->substIdx, -1);
}

TEST_F(FontLocate, EmbeddedObjectThatIsNoStreamIsReportedAndPassedOver)
{
    addUrw({"NimbusSans-Regular.otf"});
    // A dictionary where the descriptor promises a stream. Location reports it and goes on to the
    // lookup by name, for which Helvetica's file has been provided.
    BuiltFont built = simpleFont("TrueType", "Helvetica", 32, "<< /Length 0 >>");
    // Capturing starts after the font is built, so only messages from location itself are counted.
    ErrorCapture errors;
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), nullptr);
    EXPECT_EQ(errors.count("Embedded font object is wrong type"), 1);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocExternal);
    EXPECT_EQ(loc->path, inFontDir("NimbusSans-Regular.otf"));
}

// Each embedded type against the one switch that governs it; composite types through a stub font, as a
// composite font with nothing else to go on then finds nothing at all.
TEST_F(FontLocate, PostScriptSwitchesGovernEmbeddedPrograms)
{
    struct Case
    {
        GfxFontType type;
        // A pointer to member lets the table name the governing switch, and the loop below can
        // then set it, and tell it from the others, without a branch for each type.
        bool FakePS::*sw; // null: no switch governs the type
    };
    const Case cases[] = {
        {fontType1, &FakePS::type1},
        {fontType1C, &FakePS::type1},
        {fontType1COT, &FakePS::type1},
        {fontTrueType, &FakePS::trueType},
        {fontTrueTypeOT, &FakePS::trueType},
        {fontCIDType0C, &FakePS::cidType0},
        {fontCIDType0COT, &FakePS::cidType0},
        {fontCIDType2, &FakePS::cidTrueType},
        {fontCIDType2OT, &FakePS::cidTrueType},
        {fontUnknownType, nullptr},
        {fontCIDType0, nullptr},
    };
    PdfBuilder pdf;
    const Ref program{pdf.add(programStream), 0};
    for (const Case &c : cases) {
        // The stub takes any type, so types that belong to simple fonts run through the same loop
        // as the composite ones.
        SCOPED_TRACE(c.type);
        StubCIDFont font(std::nullopt, c.type, program);
        // For `fontType1C` the first pass leaves only `type1` on and expects the embedded program;
        // the second has all four off and expects nothing. A type with no switch runs with all
        // four off in both passes and must be found each time.
        for (bool on : {true, false}) {
            FakePS ps;
            FakePS others;
            if (c.sw) {
                ps.*(c.sw) = on;
                others.*(c.sw) = true;
            }
            // Every other switch off must not matter.
            for (bool FakePS::*sw : {&FakePS::type1, &FakePS::trueType, &FakePS::cidType0, &FakePS::cidTrueType}) {
                if (sw != c.sw) {
                    ps.*sw = false;
                }
            }
            std::optional<GfxFontLoc> loc = font.locateFont(pdf.xref(), &ps);
            const bool allowed = on || !c.sw;
            // Fatal, because the checks below dereference `loc` whenever the program is allowed.
            ASSERT_EQ(loc.has_value(), allowed);
            if (allowed) {
                EXPECT_EQ(loc->locType, gfxFontLocEmbedded);
                EXPECT_EQ(loc->fontType, c.type);
                EXPECT_EQ(loc->embFontID, program);
            }
        }
    }
}

TEST_F(FontLocate, RefusedEmbeddedTrueTypeFallsToTheResidentStandardFont)
{
    BuiltFont built = simpleFont("TrueType", "Arial,Bold", 32, programStream);
    FakePS ps;
    // With the embedded program refused, location carries on with the name: "Arial,Bold" leads to
    // the standard font Helvetica-Bold, which the printer is taken to have. No font file has been
    // added, so none is needed for this answer.
    ps.trueType = false;
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), &ps);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocResident);
    // The type describes the printer's own font, not the TrueType font of the document.
    EXPECT_EQ(loc->fontType, fontType1);
    EXPECT_EQ(loc->path, "Helvetica-Bold");
    // Reached through the name, not through the grid of substitutes, hence no index.
    EXPECT_EQ(loc->substIdx, -1);
}

TEST_F(FontLocate, ResidentFontNamesNameEverySimpleFontAsItIs)
{
    FakePS ps;
    // With this switch on, the name goes out unchanged: "Arial,Bold" is not turned into
    // Helvetica-Bold, an unknown name is not replaced, and a font without a name gives an empty
    // path. In each case the result is resident and Type 1.
    ps.resident = true;
    for (const char *name : {"Arial,Bold", "SomeFont", ""}) {
        SCOPED_TRACE(name);
        BuiltFont built = simpleFont("Type1", name, 32);
        std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), &ps);
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->locType, gfxFontLocResident);
        EXPECT_EQ(loc->fontType, fontType1);
        EXPECT_EQ(loc->path, name);
    }
}

TEST_F(FontLocate, RegisteredFileOfTheFontsName)
{
    addUrw({"NimbusSans-Regular.otf"});
    BuiltFont built = simpleFont("Type1", "Helvetica", 32);
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), nullptr);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocExternal);
    // The type comes from the file that was found, an OpenType font with CFF outlines, and not
    // from the /Type1 subtype in the dictionary.
    EXPECT_EQ(loc->fontType, fontType1COT);
    EXPECT_EQ(loc->path, inFontDir("NimbusSans-Regular.otf"));
    EXPECT_EQ(loc->fontNum, 0);
    EXPECT_EQ(loc->substIdx, -1);

    // A file added to the configuration under another name is found the same way, also with a PostScript device
    // for a font that is not a standard one.
    globalParams->addFontFile("DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    BuiltFont other = simpleFont("TrueType", "DejaVu", 32);
    // All embedding is allowed and resident names are off, so the device does not get in the way:
    // the registered file is used, as DejaVu is no name a printer is expected to have.
    FakePS ps;
    loc = other.font->locateFont(other.xref(), &ps);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocExternal);
    EXPECT_EQ(loc->fontType, fontTrueType);
}

TEST_F(FontLocate, CompositeFontsTakeOnlyCompositeFiles)
{
    // One file of each sort, registered under names of their own, so that the lookup by name
    // succeeds for both and only the kind of file decides.
    globalParams->addFontFile("T1Font", "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    globalParams->addFontFile("TTFont", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    StubCIDFont type1(std::string("T1Font"), fontCIDType0, Ref::INVALID());
    // Null for the xref will do, since these fonts have no embedded program to fetch from a
    // document.
    EXPECT_FALSE(type1.locateFont(nullptr, nullptr));
    StubCIDFont trueType(std::string("TTFont"), fontCIDType2, Ref::INVALID());
    std::optional<GfxFontLoc> loc = trueType.locateFont(nullptr, nullptr);
    ASSERT_TRUE(loc);
    // The same TrueType file that serves a simple font as `fontTrueType` is given the composite
    // type here.
    EXPECT_EQ(loc->fontType, fontCIDType2);
    EXPECT_EQ(loc->path, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // No substitute for a composite font.
    StubCIDFont nothing(std::string("Unknown"), fontCIDType2, Ref::INVALID());
    EXPECT_FALSE(nothing.locateFont(nullptr, nullptr));
}

TEST_F(FontLocate, StandardFontEntryFindsTheStandardFile)
{
    addUrw({"NimbusSans-Bold.otf"});
    BuiltFont built = simpleFont("TrueType", "Arial,Bold", 32);
    // A marker value: the out parameter is written only when a substitute is chosen, so it has to
    // survive a font found through its standard name.
    std::string substitute = "untouched";
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), nullptr, &substitute);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocExternal);
    EXPECT_EQ(loc->fontType, fontType1COT);
    // No file is registered as "Arial,Bold". The name is mapped to Helvetica-Bold, whose file is
    // NimbusSans-Bold.otf.
    EXPECT_EQ(loc->path, inFontDir("NimbusSans-Bold.otf"));
    EXPECT_EQ(loc->substIdx, -1);
    EXPECT_EQ(substitute, "untouched");
}

TEST_F(FontLocate, NothingFoundForAStandardFontWithoutFiles)
{
    BuiltFont built = simpleFont("TrueType", "Arial,Bold", 32);
    // The second call must behave as the first: a failed lookup is not remembered in a way that
    // would silence the reports.
    for (int call = 0; call < 2; ++call) {
        ErrorCapture errors;
        EXPECT_FALSE(built.font->locateFont(built.xref(), nullptr));
        // The name, the standard name and the substitute each ask for a file, and each time every missing
        // standard font is reported.
        for (const char *name : standardFontNames) {
            EXPECT_EQ(errors.count(std::string("No display font for '") + name + "'"), 3) << name;
        }
        // With fourteen standard names this makes 42 messages, and nothing else may be among them.
        EXPECT_EQ(errors.messages().size(), 3u * standardFontNameCount);
    }

    // The same font with a PostScript device is found at once, as a resident font needs no file.
    FakePS ps;
    std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), &ps);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocResident);
    EXPECT_EQ(loc->path, "Helvetica-Bold");
}

TEST_F(FontLocate, SubstituteIsReturnedAndTheSharedFontKeepsItsName)
{
    addUrw({"NimbusRoman-Italic.otf"});
    for (const char *name : {"", "FancyOldStyle"}) {
        SCOPED_TRACE(name);
        // Serif and italic pick entry 9 of the grid: 8 for the serif group plus 1 for italic. Only
        // that entry's file has been added, so any other choice would find nothing.
        BuiltFont built = simpleFont("Type1", name, GfxFont::fontSerif | GfxFont::fontItalic);
        // Fonts are shared, so the substitute's name must travel in the result and the out
        // parameter and must not replace the font's own name.
        const std::optional<std::string> before = built.font->getName();
        std::string substitute;
        ErrorCapture errors;
        std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), nullptr, &substitute);
        ASSERT_TRUE(loc);
        EXPECT_EQ(errors.count(std::string("Substituting font 'Times-Italic' for '") + name + "'"), 1);
        EXPECT_EQ(loc->locType, gfxFontLocExternal);
        EXPECT_EQ(loc->fontType, fontType1COT);
        EXPECT_EQ(loc->path, inFontDir("NimbusRoman-Italic.otf"));
        EXPECT_EQ(loc->substIdx, 9);
        EXPECT_EQ(loc->substituteName, "Times-Italic");
        EXPECT_EQ(substitute, "Times-Italic");
        EXPECT_EQ(built.font->getName(), before);
    }
}

TEST_F(FontLocate, SubstituteWithoutItsFileIsNothing)
{
    // Serif alone selects Times-Roman, for which no file exists here.
    BuiltFont built = simpleFont("Type1", "FancyOldStyle", GfxFont::fontSerif);
    ErrorCapture errors;
    EXPECT_FALSE(built.font->locateFont(built.xref(), nullptr));
    // The substitution is announced only once its file has been found, so a failed attempt must
    // leave no such message.
    EXPECT_EQ(errors.countContaining("Substituting"), 0);
}

// The grid through the PostScript device, which names the substitute without needing its file.
TEST_F(FontLocate, SubstituteGridFromTheFlags)
{
    // The index is a group plus a style: 0 for fixed width, 8 for serif, 4 for neither, then 2
    // more for bold and 1 more for italic. Serif with bold and italic gives 8 + 2 + 1 = 11. Fixed
    // width goes before serif, so fixed, serif and italic together give 1, and the symbolic flag
    // has no effect.
    struct Case
    {
        int flags;
        int index;
        const char *name;
    };
    const int fixed = GfxFont::fontFixedWidth, serif = GfxFont::fontSerif, bold = GfxFont::fontBold,
              italic = GfxFont::fontItalic;
    const Case cases[] = {
        {fixed, 0, "Courier"},
        {fixed | serif | italic, 1, "Courier-Oblique"},
        {fixed | bold, 2, "Courier-Bold"},
        {fixed | bold | italic, 3, "Courier-BoldOblique"},
        {0, 4, "Helvetica"},
        {italic, 5, "Helvetica-Oblique"},
        {bold | GfxFont::fontSymbolic, 6, "Helvetica-Bold"},
        {bold | italic, 7, "Helvetica-BoldOblique"},
        {serif, 8, "Times-Roman"},
        {serif | italic, 9, "Times-Italic"},
        {serif | bold, 10, "Times-Bold"},
        {serif | bold | italic, 11, "Times-BoldItalic"},
    };
    FakePS ps;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Once without a name and once with a name nobody knows: both end at the grid, and the
        // flags alone decide.
        for (const char *fontName : {"", "NoSuchFont"}) {
            BuiltFont built = simpleFont("Type1", fontName, c.flags);
            ErrorCapture errors;
            std::optional<GfxFontLoc> loc = built.font->locateFont(built.xref(), &ps);
            ASSERT_TRUE(loc);
            EXPECT_EQ(loc->locType, gfxFontLocResident);
            EXPECT_EQ(loc->fontType, fontType1);
            EXPECT_EQ(loc->path, c.name);
            // Unlike a resident font reached through its name, a substitute carries its grid index
            // even though the printer supplies it.
            EXPECT_EQ(loc->substIdx, c.index);
            EXPECT_EQ(loc->substituteName, c.name);
            const std::string shown = *fontName ? fontName : "null";
            EXPECT_EQ(errors.count(std::string("Substituting font '") + c.name + "' for '" + shown + "'"), 1);
        }
    }
}

TEST_F(FontLocate, ExternalFontKinds)
{
    testsupport::TempDir dir;
    const std::string cidCFF =
        testsupport::readFile(testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-CIDFontType0C.cff"));
    // Writes the lowest `n` bytes of `v`, highest first, as OpenType stores its numbers: `be(28,
    // 4)` gives 00 00 00 1c. The file below starts with a 12-byte header (tag, table count, six
    // zero bytes) and one 16-byte table record, so the CFF data begins at 12 + 16 = 28.
    auto be = [](unsigned int v, int n) {
        std::string s;
        for (int i = n - 1; i >= 0; --i) {
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        return s;
    };
    // An OpenType file whose only table is the CID-keyed CFF program.
    const std::string otfCID = "OTTO" + be(1, 2) + std::string(6, '\0') + "CFF " + be(0, 4) + be(28, 4) +
                               be(static_cast<unsigned int>(cidCFF.size()), 4) + cidCFF;
    struct Case
    {
        std::string path;
        // The type expected when the file is asked for by a simple and by a composite font; no
        // value means the file does not serve that sort.
        std::optional<GfxFontType> simple, composite;
    };
    // TrueType files and collections serve both sorts of font, while Type 1 and CFF files serve
    // only one, depending on whether the CFF is CID-keyed. The .pfb needs the explicit length of
    // 6, since its segment header holds zero bytes that would otherwise end the string. Its header
    // announces 32 bytes and only 21 follow, so the start of the file is enough to recognise it.
    // Plain text and a missing file give no result.
    const Case cases[] = {
        {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", fontType1, std::nullopt},
        {dir.write("a.pfb", std::string("\x80\x01\x20\x00\x00\x00", 6) + "%!PS-AdobeFont-1.0: A"), fontType1,
         std::nullopt},
        {testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-Type1C.cff"), fontType1C, std::nullopt},
        {testsupport::dataPath("fontfiles/cff/NimbusRoman-Regular-CIDFontType0C.cff"), std::nullopt, fontCIDType0C},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fontTrueType, fontCIDType2},
        {testsupport::dataPath("fontfiles/collection.ttc"), fontTrueType, fontCIDType2},
        {urwDir + "/NimbusSans-Regular.otf", fontType1COT, std::nullopt},
        {dir.write("cid.otf", otfCID), std::nullopt, fontCIDType0COT},
        {dir.write("text.txt", "hello"), std::nullopt, std::nullopt},
        {dir.path() + "/missing.ttf", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        for (bool cid : {false, true}) {
            std::optional<GfxFontLoc> loc = GfxFont::getExternalFont(c.path, cid);
            const std::optional<GfxFontType> expected = cid ? c.composite : c.simple;
            // Fatal for a mismatch, so that `expected` is known to hold a value when `loc` does.
            ASSERT_EQ(loc.has_value(), expected.has_value()) << cid;
            if (loc) {
                EXPECT_EQ(loc->locType, gfxFontLocExternal);
                EXPECT_EQ(loc->fontType, *expected);
                EXPECT_EQ(loc->path, c.path);
                // Also for the collection, of which the first face is taken.
                EXPECT_EQ(loc->fontNum, 0);
            }
        }
    }
}

TEST_F(FontLocate, SystemFontLookupsAreNotImplemented)
{
    BuiltFont built = simpleFont("Type1", "Helvetica", 32);
    ErrorCapture errors;
    // Both out parameters start with values that the checks below can recognise, to show that a
    // lookup without a result leaves them alone.
    SysFontType kind = sysFontPFB;
    int faceIndex = 7;
    EXPECT_FALSE(globalParams->findSystemFontFile(*built.font, &kind, &faceIndex, nullptr, nullptr));
    EXPECT_EQ(kind, sysFontPFB);
    EXPECT_EQ(faceIndex, 7);
    // This lookup fails silently; the two that follow report that they are not implemented.
    EXPECT_TRUE(errors.messages().empty());

    const FamilyStyleFontSearchResult family = globalParams->findSystemFontFileForFamilyAndStyle("Arial", "Bold");
    EXPECT_TRUE(family.filepath.empty());
    EXPECT_EQ(family.faceIndex, 0);
    EXPECT_FALSE(family.allowBase14);
    const UCharFontSearchResult uchar = globalParams->findSystemFontFileForUChar(0x4e00, *built.font);
    EXPECT_TRUE(uchar.filepath.empty() && uchar.family.empty() && uchar.style.empty());
    EXPECT_EQ(uchar.faceIndex, 0);
    // The whole list is compared, so it also fixes the order and rules out further messages. Each
    // entry is the category number, the position -1 and the text.
    EXPECT_EQ(errors.formatted(),
              (std::vector<std::string>{
                  std::to_string(errUnimplemented) +
                      " -1 GlobalParams::findSystemFontFileForFamilyAndStyle not implemented for this platform",
                  std::to_string(errUnimplemented) +
                      " -1 GlobalParams::findSystemFontFileForUChar not implemented for this platform"}));
}

// Adds nothing to `FontLocate`; it gives the tests of the standard-font set-up a suite name of
// their own.
class BaseFontSetup : public FontLocate
{
};

TEST_F(BaseFontSetup, MissingFilesAreReportedOnEveryLookup)
{
    addUrw({"NimbusSans-Regular.otf", "D050000L.otf"});
    // An old date on the folder allows its state to be kept between lookups. The reports must
    // still come on every one of the three calls.
    settleFontDir();
    for (int call = 0; call < 3; ++call) {
        ErrorCapture errors;
        EXPECT_EQ(globalParams->findFontFile("Helvetica"), inFontDir("NimbusSans-Regular.otf"));
        // Fourteen standard fonts less the two whose files were added. The reports come even
        // though the font asked for is found.
        EXPECT_EQ(errors.messages().size(), 12u);
        EXPECT_EQ(errors.count("No display font for 'Courier'"), 1);
        EXPECT_EQ(errors.records().front().category, errConfig);
        EXPECT_EQ(errors.count("No display font for 'Helvetica'"), 0);
        EXPECT_EQ(errors.count("No display font for 'ZapfDingbats'"), 0);
    }
    EXPECT_FALSE(globalParams->findFontFile("NoSuchFont"));
}

TEST_F(BaseFontSetup, FilesAddedOrAFontDirectorySetLaterAreFound)
{
    // The first miss may be remembered for a folder that looks unchanged, and the second lookup
    // asks again in that state. Adding the file then updates the folder's modification time, so
    // the lookup after it must look afresh.
    settleFontDir();
    EXPECT_FALSE(globalParams->findFontFile("Courier"));
    EXPECT_FALSE(globalParams->findFontFile("Courier"));
    // The same folder, which now holds the file.
    addUrw({"NimbusMonoPS-Regular.otf"});
    EXPECT_EQ(globalParams->findFontFile("Courier"), inFontDir("NimbusMonoPS-Regular.otf"));

    testsupport::TempDir other;
    std::filesystem::create_symlink(urwDir + "/NimbusMonoPS-Bold.otf", other.path() + "/NimbusMonoPS-Bold.otf");
    // Asked for before the folder is switched, so that a miss is already on record when the new
    // folder takes effect.
    EXPECT_FALSE(globalParams->findFontFile("Courier-Bold"));
    testsupport::FontDirScope later(other.path());
    EXPECT_EQ(globalParams->findFontFile("Courier-Bold"), other.path() + "/NimbusMonoPS-Bold.otf");
    // What was found in the first folder stays registered.
    EXPECT_EQ(globalParams->findFontFile("Courier"), inFontDir("NimbusMonoPS-Regular.otf"));
}

TEST_F(BaseFontSetup, FontDirectoryWinsOverTheGivenFolderAndRegisteredFilesStay)
{
    testsupport::TempDir given;
    for (const char *file : {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf"}) {
        std::filesystem::create_symlink(urwDir + "/" + file, given.path() + "/" + file);
    }
    addUrw({"NimbusSans-Regular.otf", "NimbusRoman-Regular.otf"});
    // Registered by hand before the set-up. The set-up must neither replace it with
    // NimbusRoman-Regular.otf from the font directory nor count Times-Roman as missing, and the
    // path comes back just as it was given.
    globalParams->addFontFile("Times-Roman", "/my/times.otf");
    ErrorCapture errors;
    globalParams->setupBaseFonts(given.path().c_str());
    // Three of the fourteen are covered: Helvetica in both folders, Helvetica-Bold in the given
    // one and Times-Roman by hand. This is checked before the lookups below, which can add reports
    // of their own.
    EXPECT_EQ(errors.messages().size(), 11u);
    EXPECT_EQ(globalParams->findFontFile("Helvetica"), inFontDir("NimbusSans-Regular.otf"));
    // The given folder fills the gaps that the font directory leaves.
    EXPECT_EQ(globalParams->findFontFile("Helvetica-Bold"), given.path() + "/NimbusSans-Bold.otf");
    EXPECT_EQ(globalParams->findFontFile("Times-Roman"), "/my/times.otf");
}

TEST_F(BaseFontSetup, WithoutAFontDirectoryOnlyTheGivenFolderCounts)
{
    testsupport::FontDirScope none("");
    ErrorCapture errors;
    EXPECT_FALSE(globalParams->findFontFile("Helvetica"));
    // One report for each standard font, as there is no folder to search.
    EXPECT_EQ(errors.messages().size(), 14u);
    globalParams->setupBaseFonts(urwDir.c_str());
    EXPECT_EQ(globalParams->findFontFile("ZapfDingbats"), urwDir + "/D050000L.otf");
}

TEST(BaseFontFiles, TheBuildsFontDirectoryHoldsAllFourteen)
{
    // Runs outside the fixture, because it is about the directory set in the build and not one
    // made for a test.
    if (GlobalParams::getFontDir().empty()) {
        GTEST_SKIP() << "this build has no default font directory";
    }
    testsupport::TempDir dataDir;
    testsupport::GlobalParamsScope params(dataDir.path());
    ErrorCapture errors;
    for (const char *name : standardFontNames) {
        std::optional<std::string> path = globalParams->findFontFile(name);
        ASSERT_TRUE(path) << name;
        // A path alone is not enough: the file must exist and be of a kind that a simple font can
        // use.
        EXPECT_TRUE(GfxFont::getExternalFont(*path, false)) << *path;
    }
    EXPECT_TRUE(errors.messages().empty());
}

// Fonts are shared between threads: locating one, substitute included, changes nothing in it.
TEST_F(FontLocate, ConcurrencyOfLocatingSharedFonts)
{
    addUrw({"NimbusRoman-Italic.otf", "NimbusSans-Regular.otf"});
    // One font that goes through the substitute grid and one found by its name, so both ways run
    // side by side on the same objects.
    BuiltFont substituted = simpleFont("Type1", "FancyOldStyle", GfxFont::fontSerif | GfxFont::fontItalic);
    BuiltFont standard = simpleFont("Type1", "Helvetica", 32);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // The lambda captures by reference, so the fonts and the counter must outlive the threads;
        // the joins below see to that.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                std::optional<GfxFontLoc> a = substituted.font->locateFont(substituted.xref(), nullptr);
                std::optional<GfxFontLoc> b = standard.font->locateFont(standard.xref(), nullptr);
                // Besides the two results, the name of the substituted font is read while other
                // threads are locating it, so a name changed even for a moment could be caught
                // here.
                if (!a || a->substituteName != "Times-Italic" || !b || b->path != inFontDir("NimbusSans-Regular.otf") ||
                    substituted.font->getName() != std::optional<std::string>("FancyOldStyle")) {
                    ++failures;
                }
            }
        });
    }
    // Every thread has to be joined before the vector goes, since destroying a joinable
    // `std::thread` ends the program. The counter is final only after this.
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
