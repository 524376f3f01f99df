// Fonts of the form's default resources: the W array builder, adding font files to DR, and the lookups that
// find added fonts again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "forms/CidWidthArrayBuilder.h"
#include "forms/Form.h"
#include "interpreter/GfxResources.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/forms/FormTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/StreamReading.h"
#include "tests/support/TestSupport.h"

namespace {

// Tests the W array builder by itself, then the fonts that a form adds to its default resources.
// Builder output is rendered as short text, so a case is just CID and width pairs beside a string.
// For font files, a shared check adds the file to an empty form, saves, opens the saved bytes as a
// new document and compares widths and glyphs for all 65536 codes with a table. The remaining
// tests cover refused files, the naming of added fonts and lookups that find nothing, and compare
// captured error reports as text.
std::string describeEntries(const std::vector<CidWidthArrayBuilder::Entry> &entries)
{
    std::string text;
    for (const CidWidthArrayBuilder::Entry &entry : entries) {
        if (!text.empty()) {
            text += ", ";
        }
        // A range is written as first, last and width, "7 11 700", and a list as its first CID and
        // the widths in brackets, "5 [500 600]". get_if gives null when the entry is not a range,
        // and std::get below throws if it is not a list either.
        if (const auto *range = std::get_if<CidWidthArrayBuilder::RangeEntry>(&entry)) {
            text +=
                std::to_string(range->first) + " " + std::to_string(range->last) + " " + std::to_string(range->width);
        } else {
            const auto &list = std::get<CidWidthArrayBuilder::ListEntry>(entry);
            text += std::to_string(list.first) + " [";
            for (size_t i = 0; i < list.widths.size(); ++i) {
                text += (i ? " " : "") + std::to_string(list.widths[i]);
            }
            text += "]";
        }
    }
    return text;
}

TEST(CidWidthArrayBuilder, GroupsWidthsIntoRangesAndLists)
{
    struct Case
    {
        std::vector<std::pair<int, int>> pairs;
        std::string entries;
    };
    // In the first case the five zeros make a range, 500 and 600 a list, and the five 700s a range
    // again. Three equal widths alone stay a list while four become a range, as the second and
    // third cases show.
    const Case cases[] = {
        {{{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {4, 0},
          {5, 500},
          {6, 600},
          {7, 700},
          {8, 700},
          {9, 700},
          {10, 700},
          {11, 700}},
         "0 4 0, 5 [500 600], 7 11 700"},
        {{{0, 250}, {1, 250}, {2, 250}}, "0 [250 250 250]"},
        {{{0, 250}, {1, 250}, {2, 250}, {3, 250}}, "0 3 250"},
        {{{0, 300}, {1, 400}, {2, 300}, {3, 400}, {4, 300}}, "0 [300 400 300 400 300]"},
        // A CID not above the previous one is ignored.
        {{{5, 100}, {6, 200}, {6, 900}, {4, 900}, {7, 300}}, "5 [100 200 300]"},
        // A gap starts a new entry.
        {{{0, 100}, {1, 100}, {3, 100}, {4, 100}}, "0 [100 100], 3 [100 100]"},
        {{{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}, {10, 7}}, "0 4 100, 10 [7]"},
        // A list never ends with more than two widths equal to the range after it.
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}, "0 [1 2 3], 3 7 4"},
        {{{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 9}}, "0 [1 5 5 5 9]"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pairs));
        CidWidthArrayBuilder builder;
        for (const auto &[cid, width] : c.pairs) {
            builder.add(cid, width);
        }
        EXPECT_EQ(describeEntries(builder.finish()), c.entries);
        // finish leaves the builder empty for another font.
        EXPECT_EQ(describeEntries(builder.finish()), "");
    }
}

// Keeps the order of capture, so comparing the whole vector checks the number and order of the
// reports along with their text.
std::vector<std::string> reports(const testsupport::ErrorCapture &errors)
{
    std::vector<std::string> texts;
    for (const auto &record : errors.records()) {
        texts.push_back(testsupport::formatRecord(record));
    }
    return texts;
}

// The tests that add these fonts skip themselves on a machine where the file is not at this path.
const std::string dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string nimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Opens the file instead of only looking for it, so one that cannot be read counts as missing.
bool haveFile(const std::string &path)
{
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// The widths a W array gives each CID.
std::map<int, double> expandWidths(const Array &w)
{
    std::map<int, double> widths;
    // The step depends on the entry, so the body advances i. "5 [500 600]" gives CID 5 the width
    // 500 and CID 6 the width 600 and takes two elements; "7 11 700" gives CIDs 7 to 11 the width
    // 700 and takes three.
    for (int i = 0; i + 1 < w.getLength();) {
        const int first = w.get(i).getInt();
        const Object second = w.get(i + 1);
        if (second.isArray()) {
            for (int k = 0; k < second.getArray()->getLength(); ++k) {
                widths[first + k] = second.getArray()->get(k).getNumber();
            }
            i += 2;
        } else {
            for (int cid = first; cid <= second.getInt(); ++cid) {
                widths[cid] = w.get(i + 2).getNumber();
            }
            i += 3;
        }
    }
    return widths;
}

// A font added from a file, as the saved document reads back: every W width and CIDToGIDMap entry against
// what fontTools reads of the file (make_font_widths.py).
void checkAddedFont(const std::string &fontFile, const std::string &expectedFile, const char *cidFontType,
                    const char *fontFileKey)
{
    // The skip returns from this helper only, so a calling test should have nothing after the call
    // that relies on the font.
    if (!haveFile(fontFile)) {
        GTEST_SKIP() << fontFile << " is not installed";
    }
    std::unique_ptr<PDFDoc> doc = formtest::openForm("<< /Fields [] >>", {});
    Form *form = doc->getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    const Form::AddedFontResource added = form->addFontToDefaultResources(fontFile, 0, "Test Sans", "", false);
    ASSERT_EQ(added.fontName, "rozozevuvor");
    // Looking up the family and style passed in must lead back to the name the form chose.
    EXPECT_EQ(form->findFontInDefaultResources("Test Sans", ""), "rozozevuvor");

    testsupport::TempOutputFile out("fonts.pdf");
    ASSERT_EQ(doc->saveAs(out.path(), writeForceIncremental), 0);
    // The outside check runs only where qpdf is installed. Its error output is joined to the
    // normal output so that a failure shows the reason.
    if (testsupport::haveTool("qpdf")) {
        int status = 0;
        const std::string check = testsupport::runCommand(std::string("qpdf --check ") + out.path() + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }

    // Everything below is read from the saved bytes, so it tests what was written and not the
    // objects still held in memory.
    std::unique_ptr<PDFDoc> saved = testsupport::openPdf(out.contents());
    ASSERT_TRUE(saved->isOk());
    const Object acroForm = saved->getCatalog()->getAcroForm().copy();
    const Object fonts = acroForm.dictLookupFetched("DR").dictLookupFetched("Font");
    ASSERT_TRUE(fonts.isDictObject());
    const Object font = fonts.dictLookupFetched("rozozevuvor");
    ASSERT_TRUE(font.isDictObject());
    EXPECT_EQ(font.dictLookupFetched("Subtype").getNameString(), "Type0");
    // Identity-H takes each two-byte code as the CID itself, which is why W and CIDToGIDMap can be
    // indexed below by the character code.
    EXPECT_EQ(font.dictLookupFetched("Encoding").getNameString(), "Identity-H");
    const Object descendant = font.dictLookupFetched("DescendantFonts").getArrayItem(0);
    ASSERT_TRUE(descendant.isDictObject());
    EXPECT_EQ(descendant.dictLookupFetched("Subtype").getNameString(), cidFontType);
    const Object descriptor = descendant.dictLookupFetched("FontDescriptor");
    EXPECT_EQ(descriptor.dictLookupFetched("Flags").getInt(), 0);
    EXPECT_TRUE(descriptor.dictLookupFetched(fontFileKey).isStream());

    const Object w = descendant.dictLookupFetched("W");
    ASSERT_TRUE(w.isArray());
    const std::map<int, double> widths = expandWidths(*w.getArray());
    Object mapObj = descendant.dictLookupFetched("CIDToGIDMap");
    ASSERT_TRUE(mapObj.isStream());
    const std::string map = testsupport::readByChar(mapObj.getStream());
    // Two bytes for each of the 65536 codes: 65536 * 2 = 131072.
    ASSERT_EQ(map.size(), 131072u);
    // Glyph numbers are stored high byte first. Code 65 is read from bytes 130 and 131, and the
    // bytes 01 2c give glyph 300. The casts keep bytes above 0x7f from turning negative.
    auto gidAt = [&map](int u) {
        return (static_cast<unsigned char>(map[2 * u]) << 8) | static_cast<unsigned char>(map[2 * u + 1]);
    };

    std::map<int, std::pair<int, double>> expected;
    double notdefWidth = 0;
    for (const std::string &line :
         testsupport::split(testsupport::readFile(testsupport::dataPath(expectedFile)), '\n')) {
        int u = 0, gid = 0;
        double width = 0;
        // One line of the table gives the width of the missing glyph and the others a code, glyph
        // and width. A line of neither shape is ignored.
        if (std::sscanf(line.c_str(), "notdef %lf", &width) == 1) {
            notdefWidth = width;
        } else if (std::sscanf(line.c_str(), "%d %d %lf", &u, &gid, &width) == 3) {
            expected[u] = {gid, width};
        }
    }
    // Guards against a missing or cut-off table, with which nearly every code would be expected to
    // have no glyph.
    ASSERT_GT(expected.size(), 800u);
    int mismatches = 0;
    // Codes absent from the table are checked too and must have glyph 0 and the notdef width. The
    // loop stops after ten mismatches to keep a broken font from flooding the log.
    for (int u = 0; u <= 0xFFFF && mismatches < 10; ++u) {
        const auto it = expected.find(u);
        const int gid = it == expected.end() ? 0 : it->second.first;
        const double width = it == expected.end() ? notdefWidth : it->second.second;
        const auto got = widths.find(u);
        // A code with no entry in W fails even if a default width would suit it. The difference of
        // up to 1 allows for rounding: 633.8 in the table accepts both 633 and 634.
        const bool ok = got != widths.end() && std::fabs(got->second - width) <= 1 && gidAt(u) == gid;
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << "U+" << u << ": glyph " << gidAt(u) << " (expected " << gid << "), width "
                          << (got == widths.end() ? -1 : got->second) << " (expected " << width << ")";
        }
    }
}

TEST(FormFonts, AddsTrueTypeFileAsIdentityCompositeFont)
{
    // TrueType outlines go into a CIDFontType2 font with the program under FontFile2.
    checkAddedFont(dejaVuSans, "forms/font-widths-DejaVuSans.txt", "CIDFontType2", "FontFile2");
}

TEST(FormFonts, AddsOpenTypeCffFileAsIdentityCompositeFont)
{
    // CFF outlines need the other pair, CIDFontType0 and FontFile3; the widths and the glyph map
    // are checked in the same way.
    checkAddedFont(nimbusSans, "forms/font-widths-NimbusSans-Regular.txt", "CIDFontType0", "FontFile3");
}

TEST(FormFonts, RefusedFilesLeaveTheFormUnchanged)
{
    if (!haveFile(dejaVuSans)) {
        GTEST_SKIP() << dejaVuSans << " is not installed";
    }
    // The name ends in .ttf but the content is no font, so this file has to be refused for what it
    // contains. Its message also names the type that was found.
    testsupport::TempFile notAFont("not a font program", "plain.ttf");
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    struct Case
    {
        std::string acroForm;
        std::string path;
        std::string family;
        bool forceName;
        std::string message;
    };
    const Case cases[] = {
        {"<< /Fields [] >>", "/fonts/DejaVuSans.TTF", "A", false,
         "4 -1 We only support embedding ttf/ttc/otf fonts for now. The font file for A  was /fonts/DejaVuSans.TTF"},
        {"<< /Fields [] >>", notAFont.path(), "A", false,
         "4 -1 We only support embedding ttf/ttc/otf fonts for now. The font file for A  was " + notAFont.path() +
             " of type 8"},
        {"<< /Fields [] /DR << /Font << /Taken 5 0 R >> >> >>", dejaVuSans, "Taken", true,
         "7 -1 Form::addFontToDefaultResources: Asked to forceName but font name exists Taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The extra objects are numbered from 5, so "5 0 R" in the last case is this Helvetica
        // font. The other cases do not refer to it.
        std::unique_ptr<PDFDoc> doc = formtest::openForm(c.acroForm, {helvetica});
        Form *form = doc->getCatalog()->getForm();
        ASSERT_NE(form, nullptr);
        // Starts after the document is open, so only reports from adding the font are compared.
        testsupport::ErrorCapture errors;
        const Form::AddedFontResource added =
            form->addFontToDefaultResources(c.path, 0, c.family, "", false, c.forceName);
        EXPECT_EQ(added.fontName, "");
        EXPECT_EQ(added.ref, (Ref{0, 0}));
        EXPECT_EQ(reports(errors), std::vector<std::string>{c.message});
        // A refusal must come before any object is created or changed, or a later save would write
        // parts of a font nobody uses.
        EXPECT_FALSE(doc->getXRef()->hasChanges());
    }
}

TEST(FormFonts, NamesAndRecordsAddedFonts)
{
    if (!haveFile(dejaVuSans)) {
        GTEST_SKIP() << dejaVuSans << " is not installed";
    }
    testsupport::TempDir dataDir;
    // Declared after dataDir and therefore destroyed before it, so the directory outlasts the
    // parameters that point to it.
    testsupport::GlobalParamsScope params(dataDir.path());
    // A form without DR gets a direct one; the second font lands in it too and both survive saving.
    std::unique_ptr<PDFDoc> doc = formtest::openForm("<< /Fields [] >>", {});
    Form *form = doc->getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->addFontToDefaultResources(dejaVuSans, 0, "DejaVu Sans", "", false).fontName, "rozozevuvor");
    // The base name is taken by the first font, so the second gets the suffix 0.
    EXPECT_EQ(form->addFontToDefaultResources(dejaVuSans, 0, "DejaVu Serif", "Book", false).fontName, "rozozevuvor0");
    // Standard fonts may be written as bare Type 1 fonts, and a forced name is the font name itself.
    const Form::AddedFontResource helvetica =
        form->addFontToDefaultResources(dejaVuSans, 0, "Helvetica", "", true, true);
    EXPECT_EQ(helvetica.fontName, "Helvetica");
    EXPECT_EQ(form->findFontInDefaultResources("DejaVu Serif", "Book"), "rozozevuvor0");
    // Only the form's own names are searched.
    EXPECT_EQ(form->findFontInDefaultResources("Helvetica", ""), "");
    ASSERT_NE(form->getDefaultResources(), nullptr);
    EXPECT_NE(form->getDefaultResources()->lookupFont("rozozevuvor0"), nullptr);

    testsupport::TempOutputFile out("named.pdf");
    ASSERT_EQ(doc->saveAs(out.path(), writeForceIncremental), 0);
    std::unique_ptr<PDFDoc> saved = testsupport::openPdf(out.contents());
    const Object acroForm = saved->getCatalog()->getAcroForm().copy();
    // Looked up without following references, since a fetched lookup would show a dictionary even
    // if DR had become an indirect object.
    EXPECT_TRUE(acroForm.dictLookupUnfetched("DR").isDictObject());
    const Object fonts = acroForm.dictLookupFetched("DR").dictLookupFetched("Font");
    ASSERT_TRUE(fonts.isDictObject());
    ASSERT_EQ(fonts.dictGetLength(), 3);
    // The base font name is the family and the style joined by a space.
    EXPECT_EQ(fonts.dictLookupFetched("rozozevuvor0").dictLookupFetched("BaseFont").getNameString(),
              "DejaVu Serif Book");
    // The value 2 is the Serif flag. The same font file added as "Test Sans" above gets 0, so the
    // flag follows the names passed in and not the file.
    EXPECT_EQ(fonts.dictLookupFetched("rozozevuvor0")
                  .dictLookupFetched("DescendantFonts")
                  .getArrayItem(0)
                  .dictLookupFetched("FontDescriptor")
                  .dictLookupFetched("Flags")
                  .getInt(),
              2);
    const Object type1 = fonts.dictLookupFetched("Helvetica");
    EXPECT_EQ(type1.dictLookupFetched("Subtype").getNameString(), "Type1");
    EXPECT_EQ(type1.dictGetLength(), 3) << "no encoding, no embedding";
}

TEST(FormFonts, LookupsFindNothingWithoutSystemFonts)
{
    std::unique_ptr<PDFDoc> doc = formtest::openForm("<< /Fields [] /DR << /Font << /Helv 5 0 R >> >> >>",
                                                     {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    Form *form = doc->getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    testsupport::ErrorCapture errors;
    EXPECT_EQ(form->findPdfFontNameToUseForSigning(), "");
    EXPECT_EQ(reports(errors),
              std::vector<std::string>{"7 -1 Form::findPdfFontNameToUseForSigning: No suitable font found'"});
    // Drops the report of the signing lookup, so that the next comparison sees only what
    // ensureFontsForAllCharacters reports.
    errors.clear();
    const GooString text(std::string("\xfe\xff\x00A\x04\x10\x00\x01", 8));
    // With a font that exists in DR, finding nothing to add is no error: the result is empty and
    // nothing is reported.
    EXPECT_TRUE(form->ensureFontsForAllCharacters(&text, "Helv").empty());
    EXPECT_EQ(reports(errors), std::vector<std::string>{});
    EXPECT_TRUE(form->ensureFontsForAllCharacters(&text, "Missing").empty());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported. Only the last report is compared; others may come before it.
    ASSERT_FALSE(errors.records().empty());
    EXPECT_EQ(reports(errors).back(), "7 -1 Form::ensureFontsForAllCharacters: No ccToUnicode, this should not happen");
    // Lookups that end without a font must not leave a changed object behind.
    EXPECT_FALSE(doc->getXRef()->hasChanges());
}

} // namespace
