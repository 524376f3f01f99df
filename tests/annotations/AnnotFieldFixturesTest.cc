// Generated field appearances of PyMuPDF's widgets against independent readers: mutool draw of the appearances
// PyMuPDF made, PyMuPDF's words of ours placed alone on a page (tests/data/annotations/field_words.py), mutool
// trace of those pages, and qpdf of the saved files. tests/data/annotations/make_field_fixtures.py made the
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/FormField.h"
#include "forms/FormFieldChoice.h"
#include "forms/FormFieldText.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/StreamReading.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::split;

// Collects the form widgets of page 1 in the order the page lists them; the tests index into the
// result, so that order matters. The pointers are borrowed from the document's annotations and
// must not be used after the PDFDoc is gone.
std::vector<AnnotWidget *> widgetsOf(PDFDoc *doc)
{
    std::vector<AnnotWidget *> widgets;
    for (const std::shared_ptr<Annot> &annot : doc->getPage(1)->getAnnots()->getAnnots()) {
        // The cast gives null for other kinds of annotation, and a widget with no form field
        // behind it is left out as well, so callers may use getField() without a check.
        if (auto *widget = dynamic_cast<AnnotWidget *>(annot.get()); widget && widget->getField()) {
            widgets.push_back(widget);
        }
    }
    return widgets;
}

TEST(FieldFixtures, BackgroundsAndBordersMatchMutoolOfPyMuPDFsAppearances)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed (tools/bootstrap installs it)";
    }
    // One widget on each page, filling most of it: solid (RGB, gray, CMYK), dashed and underlined borders, a
    // combo box and a check box that is off.
    const std::vector<int> pages = {1, 2, 3, 4, 5, 6, 7, 8};
    testsupport::MutoolComparisonOptions options;
    // The two renderers read different files: mutool draws this one, which carries PyMuPDF's
    // appearances, while the render tool gets the one passed to compareWithMutool below and has to
    // produce the field's look itself.
    options.referencePdf = testsupport::dataPath("annotations/fitz-fields.pdf");
    for (int dpi : {72, 144}) {
        std::string failure;
        const std::vector<testsupport::PageComparison> figures = testsupport::compareWithMutool(
            CORVANE_RENDER_TOOL, testsupport::dataPath("annotations/fitz-fields-noap.pdf"), dpi, pages, &failure,
            options);
        // Without this stop a page missing from the figures would go unnoticed, because the loop
        // below checks just the figures it is given.
        ASSERT_EQ(figures.size(), pages.size()) << failure;
        for (const testsupport::PageComparison &f : figures) {
            std::cout << "fitz-fields page " << f.page << " at " << dpi << " dpi: " << f.outlierPercent
                      << " % outliers, PSNR " << f.psnr << " dB\n";
            // The outlier share decides; the PSNR is printed for the reader and has no limit of
            // its own.
            EXPECT_LE(f.outlierPercent, 1.0) << "page " << f.page << " at " << dpi;
        }
    }
}

// One field as field_words.py reports it. `page` is its page in placed.pdf, which the mutool
// traces need. `chars` pairs a character with the x of its middle, measured from the field's left
// edge, and `colour` is six hex digits such as ff0000.
struct ReadBack
{
    int page = 0;
    std::string words;
    int lines = 0;
    std::vector<std::pair<std::string, double>> chars;
    std::string colour;
};

// Our appearances of every widget of the file, stored and saved, as field_words.py reads them; `output` gets
// what it printed.
std::map<std::string, ReadBack> readOurAppearances(const std::string &pdf, const testsupport::TempDir &dir,
                                                   std::string *output)
{
    std::map<std::string, ReadBack> result;
    PDFDoc doc(std::make_unique<GooString>(pdf));
    EXPECT_TRUE(doc.isOk());
    // ASSERT macros need a function returning void, so the failure is recorded above and an empty
    // map returned; the caller then stops at its first lookup.
    if (!doc.isOk()) {
        return result;
    }
    for (AnnotWidget *widget : widgetsOf(&doc)) {
        if (widget->getField()->getFieldType() == formButton) {
            // Buttons show their state, which storing a new appearance drops; once the annotation is updated,
            // the appearance made from the state is stored.
            widget->update("F", Object(static_cast<int>(widget->getFlags())));
            widget->generateFieldAppearance(nullptr);
        } else {
            widget->updateAppearanceStream();
        }
    }
    const std::string saved = dir.path() + "/ours.pdf";
    // The appearances have to be stored in the loop above before this save, since both qpdf and
    // the script read the file and not the document in memory.
    EXPECT_EQ(doc.saveAs(saved), 0);
    int status = 0;
    const std::string check = testsupport::runCommand("qpdf --check '" + saved + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;

    *output = testsupport::runCommand(
        std::string(testsupport::systemPython()) + " '" + testsupport::dataPath("annotations/field_words.py") +
            "' '" + saved + "' '" + dir.path() + "/placed.pdf' 2>&1",
        &status);
    EXPECT_EQ(status, 0) << *output;
    // A record is six fields parted by tabs: name, page, words, number of lines, characters with
    // positions, colour. The command's error output is mixed into the same text, so lines with
    // another number of fields are passed over rather than taken as a failure.
    for (const std::string &line : split(*output, '\n')) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() != 6) {
            continue;
        }
        ReadBack r{std::stoi(f[1]), f[2], std::stoi(f[3]), {}, f[5]};
        for (const std::string &c : split(f[4], ' ')) {
            // The last colon parts character from position, so a colon itself can be read:
            // "::12.5" gives ":" at 12.5. An entry for a space is broken by the split on spaces
            // and leaves a bare ":30", whose colon is at 0, so `chars` holds no spaces.
            if (const size_t colon = c.rfind(':'); colon != std::string::npos && colon > 0) {
                r.chars.emplace_back(c.substr(0, colon), std::stod(c.substr(colon + 1)));
            }
        }
        // Fields are keyed by name; a second record of the same name would replace the first.
        result[f[0]] = r;
    }
    return result;
}

// These are the tools the value test cannot do without. mutool is left out on purpose of this
// condition, as that test looks for it separately before its last part.
bool haveTextOracles()
{
    return testsupport::haveTool("qpdf") && testsupport::havePythonModules("fitz, pikepdf");
}

TEST(FieldFixtures, PyMuPDFReadsTheValuesOfOurAppearances)
{
    if (!haveTextOracles()) {
        GTEST_SKIP() << "qpdf, PyMuPDF or pikepdf is missing (tools/bootstrap installs them)";
    }
    // The directory belongs to the test and not to readOurAppearances, because placed.pdf is read
    // again by the mutool traces at the end.
    testsupport::TempDir dir;
    std::string output;
    const std::map<std::string, ReadBack> read =
        readOurAppearances(testsupport::dataPath("annotations/fitz-field-values-noap.pdf"), dir, &output);

    // `words` is the text joined by single spaces whatever the line breaks, so the three lines of
    // "multiline" read as one string and `lines` tells them apart.
    struct Expected
    {
        const char *field;
        std::string words;
        int lines;
    };
    const Expected expected[] = {
        {"left", "Left aligned", 1},
        {"centre", "In the middle", 1},
        {"right", "To the right", 1},
        {"autosize", "Sized to fit", 1},
        {"multiline", "first line second line third line", 3},
        {"password", "******", 1},
        {"specials", "(a) b\\c 50%", 1},
        {"rot90", "Turned", 1},
        {"rot180", "Upside", 1},
        {"rot270", "Down", 1},
        {"combo", "Second", 1},
        {"list", "Alpha Beta Gamma", 3},
        {"push", "Press", 1},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.field);
        const auto it = read.find(e.field);
        // The script's whole output goes with the failure, since a field is missing here when the
        // script stopped early or printed its record in another form.
        ASSERT_NE(it, read.end()) << output;
        EXPECT_EQ(it->second.words, e.words);
        EXPECT_EQ(it->second.lines, e.lines);
    }

    // The fields are 140 wide: the centred line's middle at 70, the right-aligned one ending 2 before the edge
    // ("t" is 2.78 wide at 10).
    const auto centre = read.find("centre");
    const auto right = read.find("right");
    ASSERT_NE(centre, read.end());
    ASSERT_NE(right, read.end());
    ASSERT_FALSE(centre->second.chars.empty());
    ASSERT_FALSE(right->second.chars.empty());
    // The positions are middles of characters, so half a width leads to the outer edge: 1.39 is
    // half of 2.78 here, and 2.78 is half of 5.56 on the next line.
    const double firstLeft = centre->second.chars.front().second - 1.39; // "I" is 2.78 wide
    const double lastRight = centre->second.chars.back().second + 2.78;  // "e" is 5.56 wide
    EXPECT_NEAR((firstLeft + lastRight) / 2, 70, 0.6);
    // The last "t" ends at 140 - 2 = 138, so its middle is expected at 138 - 1.39 = 136.61.
    EXPECT_NEAR(right->second.chars.back().second, 140 - 2 - 1.39, 0.5);

    // The check box's mark centred in its 20 wide box and in the DA's red (its glyph is checked below).
    const auto check = read.find("check");
    ASSERT_NE(check, read.end());
    ASSERT_EQ(check->second.chars.size(), 1u);
    EXPECT_NEAR(check->second.chars[0].second, 10, 0.5);
    EXPECT_EQ(check->second.colour, "ff0000");
    // The caption of the 60 wide push button is centred too, at the automatic size of 18 that its 18 high
    // inside allows ("P" is 0.667 wide, "s" 0.5).
    const auto push = read.find("push");
    ASSERT_NE(push, read.end());
    ASSERT_FALSE(push->second.chars.empty());
    // Widths are per unit of font size: the "P" reaches 0.667 * 18 / 2 = 6.0 left of its middle
    // and the last "s" 0.5 * 18 / 2 = 4.5 right of its own. A wrong automatic size would show up
    // only slightly here, as it shifts both edges outwards or inwards.
    const double captionLeft = push->second.chars.front().second - 0.667 * 18 / 2;
    const double captionRight = push->second.chars.back().second + 0.5 * 18 / 2;
    EXPECT_NEAR((captionLeft + captionRight) / 2, 30, 0.5);
    EXPECT_EQ(push->second.colour, "000000");

    // Seven cells of 20 across the 140 of the field, left aligned: each character centred in its own cell.
    const auto comb = read.find("comb");
    ASSERT_NE(comb, read.end());
    const std::string letters = "CELLS";
    // The size must match before the loop indexes `chars`. Five letters in seven cells leave the
    // last two empty, and the middles run 10, 30, 50, 70, 90.
    ASSERT_EQ(comb->second.chars.size(), letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(comb->second.chars[i].first, std::string(1, letters[i]));
        EXPECT_NEAR(comb->second.chars[i].second, 20 * i + 10, 0.5) << i;
    }

    // What mutool shows: exactly the value's characters (the spaces included), on as many baselines as lines.
    if (!testsupport::haveTool("mutool")) {
        return;
    }
    // Glyphs are strung together with nothing between lines, which is why the expected text reads
    // "linesecond". The line count is a size_t to compare with the size of a set.
    for (const auto &[field, lines, text] : std::vector<std::tuple<std::string, size_t, std::string>>{
             {"specials", 1, "(a) b\\c 50%"}, {"multiline", 3, "first linesecond linethird line"}}) {
        SCOPED_TRACE(field);
        const auto it = read.find(field);
        ASSERT_NE(it, read.end());
        const std::string trace = testsupport::runCommand("mutool trace '" + dir.path() + "/placed.pdf' " +
                                                          std::to_string(it->second.page) + " 2>/dev/null");
        // Group 1 is the character and group 2 its y; the x is matched but not kept.
        const std::regex glyphRe("<g unicode=\"([^\"]*)\" glyph=\"[^\"]*\" x=\"[^\"]*\" y=\"([^\"]*)\"");
        std::string shown;
        std::set<std::string> baselines;
        for (auto m = std::sregex_iterator(trace.begin(), trace.end(), glyphRe); m != std::sregex_iterator(); ++m) {
            shown += (*m)[1].str();
            // Glyphs on one line share a y, so the set ends up with one entry per baseline. The
            // values are compared as printed, not as numbers.
            baselines.insert((*m)[2].str());
        }
        // The trace is XML, so its escapes are undone. The ampersand comes last: done first, it
        // would turn "&amp;lt;" into "&lt;" and then wrongly into "<".
        shown = std::regex_replace(shown, std::regex("&quot;"), "\"");
        shown = std::regex_replace(shown, std::regex("&lt;"), "<");
        shown = std::regex_replace(shown, std::regex("&gt;"), ">");
        shown = std::regex_replace(shown, std::regex("&amp;"), "&");
        EXPECT_EQ(shown, text) << trace;
        EXPECT_EQ(baselines.size(), lines) << trace;
    }
    // ZapfDingbats' check mark of the code "3", as mutool names it.
    const std::string checkTrace = testsupport::runCommand("mutool trace '" + dir.path() + "/placed.pdf' " +
                                                           std::to_string(check->second.page) + " 2>/dev/null");
    EXPECT_NE(checkTrace.find("font=\"ZapfDingbats\""), std::string::npos) << checkTrace;
    EXPECT_NE(checkTrace.find("glyph=\"a19\""), std::string::npos) << checkTrace;
}

// The bytes the last save appended to the file's.
std::string appendedBy(const std::string &saved, size_t originalSize)
{
    // An incremental save leaves the original bytes in place and writes after them, so what lies
    // past the original size is new. A file that did not grow gives an empty string.
    const std::string bytes = testsupport::readFile(saved);
    return bytes.size() > originalSize ? bytes.substr(originalSize) : std::string();
}

int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa". For "endstream" this makes no difference, as it cannot overlap itself.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

TEST(FieldFixtures, AFieldChangedTwiceSavesOneAppearance)
{
    if (!testsupport::haveTool("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed (tools/bootstrap installs it)";
    }
    // Both cases make the same two changes; with NeedAppearances set, the save is expected to hold
    // no appearance stream at all.
    for (const bool needAppearances : {false, true}) {
        SCOPED_TRACE(needAppearances);
        testsupport::PdfSpec spec;
        spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R] >>",
                       std::string("<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) ") +
                           (needAppearances ? "/NeedAppearances true " : "") + ">>",
                       "<< /Subtype /Widget /FT /Tx /T (t) /V (first) /Rect [10 10 190 40] >>"};
        testsupport::TempDir dir;
        // The bytes are kept as well as written, because their length marks where the appended
        // part begins.
        const std::string file = testsupport::buildPdf(spec);
        const std::string original = dir.write("in.pdf", file);

        PDFDoc doc(std::make_unique<GooString>(original));
        ASSERT_TRUE(doc.isOk());
        const std::vector<AnnotWidget *> widgets = widgetsOf(&doc);
        ASSERT_EQ(widgets.size(), 1u);
        auto *field = dynamic_cast<FormFieldText *>(widgets[0]->getField());
        ASSERT_NE(field, nullptr);
        // The setter takes UTF-16BE, writes V, marks the field and regenerates its widgets' appearances.
        for (const char *value : {"second", "third"}) {
            // The byte order mark comes first, then two bytes per character, the high one zero:
            // "second" becomes 2 + 12 = 14 bytes. This works for the ASCII values used here.
            std::string utf16 = "\xfe\xff";
            for (const char *c = value; *c; ++c) {
                utf16 += '\0';
                utf16 += *c;
            }
            field->setContent(std::make_unique<GooString>(utf16));
        }
        const std::string saved = dir.path() + "/out.pdf";
        // The incremental mode is forced because appendedBy depends on the original bytes staying
        // at the front.
        ASSERT_EQ(doc.saveAs(saved, writeForceIncremental), 0);
        int status = 0;
        const std::string check = testsupport::runCommand("qpdf --check '" + saved + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;

        const std::string appended = appendedBy(saved, file.size());
        // Two values were set, yet one stream is expected: the appearance of "second" must not be
        // left behind beside that of "third".
        EXPECT_EQ(countOf(appended, "endstream"), needAppearances ? 0 : 1) << appended;

        // The file is opened afresh so that the checks see what was written and not the state of
        // the first document.
        PDFDoc reopened(std::make_unique<GooString>(saved));
        ASSERT_TRUE(reopened.isOk());
        const std::vector<AnnotWidget *> again = widgetsOf(&reopened);
        ASSERT_EQ(again.size(), 1u);
        const Object ap = again[0]->getAnnotObj().getDictPtr()->lookup("AP");
        if (needAppearances) {
            EXPECT_TRUE(ap.isNullObject()) << "the stored appearance is dropped, none written";
        } else {
            ASSERT_TRUE(ap.isDictObject());
            const Object normal = ap.getDictPtr()->lookup("N");
            ASSERT_TRUE(normal.isStream());
            const std::string content = testsupport::readByChar(normal.getStream());
            EXPECT_NE(content.find("(third) Tj"), std::string::npos) << content;
        }
    }
}

// What the field classes hold, not only what V says, is what a regenerated appearance shows: an appearance
// content that leaves V alone, and a selection made through the setters.
TEST(FieldFixtures, AppearancesShowWhatTheSettersHold)
{
    testsupport::PdfSpec spec;
    // Field 6 has Ff 131072, which is 2 to the power of 17, the flag that makes a choice field a
    // combo box.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R 6 0 R] >>",
                   "<< /Fields [5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) >>",
                   "<< /Subtype /Widget /FT /Tx /T (t) /V (value) /Rect [10 10 190 40] >>",
                   "<< /Subtype /Widget /FT /Ch /Ff 131072 /T (c) /Opt [(apple) (plum)] /V (apple) "
                   "/Rect [10 50 190 80] >>"};
    testsupport::TempDir dir;
    PDFDoc doc(std::make_unique<GooString>(dir.write("in.pdf", testsupport::buildPdf(spec))));
    ASSERT_TRUE(doc.isOk());
    const std::vector<AnnotWidget *> widgets = widgetsOf(&doc);
    ASSERT_EQ(widgets.size(), 2u);
    auto *text = dynamic_cast<FormFieldText *>(widgets[0]->getField());
    auto *choice = dynamic_cast<FormFieldChoice *>(widgets[1]->getField());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(choice, nullptr);

    // The length is given because the string holds zero bytes and would otherwise end after the
    // byte order mark: 2 + 5 * 2 = 12.
    text->setAppearanceContent(std::make_unique<GooString>(std::string("\xfe\xff\0s\0h\0o\0w\0n", 12)));
    // Options count from 0, so 1 is "plum". The file's V is "apple", so finding "plum" below shows
    // that the selection reached the appearance.
    choice->select(1, false);
    choice->updateSelection();

    // Gives an empty string when there is no AP dictionary or its N is not a stream, so a missing
    // appearance fails the searches below instead of crashing.
    auto normalContent = [](AnnotWidget *widget) {
        const Object ap = widget->getAnnotObj().getDictPtr()->lookup("AP");
        const Object normal = ap.isDictObject() ? ap.getDictPtr()->lookup("N") : Object(objNull);
        return normal.isStream() ? testsupport::readByChar(normal.getStream()) : std::string();
    };
    const std::string shownText = normalContent(widgets[0]);
    EXPECT_NE(shownText.find("(shown) Tj"), std::string::npos) << shownText;
    // This alone would also hold for an empty appearance; it means something together with the
    // search for "shown" before it.
    EXPECT_EQ(shownText.find("(value)"), std::string::npos) << shownText;
    const std::string shownChoice = normalContent(widgets[1]);
    EXPECT_NE(shownChoice.find("(plum) Tj"), std::string::npos) << shownChoice;
}

} // namespace
