// Notes, stamps and file attachments of a PyMuPDF file against what PyMuPDF reads of them; sounds, movies,
// screens, 3D and rich-media annotations of a pikepdf file against the records its script wrote; the pictures the
// library draws for them (their stored appearances removed) against their geometry and colours; and a stamp with
// a custom image through a save, against mutool draw and pikepdf. tests/data/annotations/make_icon_fixtures.py
// made the files, the tables and the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "annotations/Annot3D.h"
#include "annotations/AnnotFileAttachment.h"
#include "annotations/AnnotMovie.h"
#include "annotations/AnnotRichMedia.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotSound.h"
#include "annotations/AnnotStamp.h"
#include "annotations/AnnotText.h"
#include "annotations/Annots.h"
#include "base/UTF.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "objects/Dict.h"
#include "tests/annotations/PaintedPixels.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/StreamReading.h"
#include "tests/support/TestSupport.h"

namespace {

using painted::Painted;
using painted::pixel;
using painted::Rgb;
using testsupport::numbersOf;
using testsupport::split;

// One row of icons.tsv or media.tsv: page, index, subtype, rectangle, then the table's own columns.
struct Row
{
    // Counted from 1, as getPage expects, whereas the index below counts from 0 within the page's
    // annotations.
    int page;
    int index;
    std::string subtype;
    std::vector<double> rect;
    // Starts at the fifth column, so rest[0] is the colour in icons.tsv and the whole record in
    // media.tsv.
    std::vector<std::string> rest;
};

// Lines with fewer than five tab-separated fields are skipped without a word, blank ones included.
// The tests therefore check how many rows they got or used, or a damaged table would simply test
// less.
std::vector<Row> readRows(const char *table)
{
    std::vector<Row> rows;
    std::istringstream in(testsupport::readFile(testsupport::dataPath(std::string("annotations/") + table)));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() >= 5) {
            rows.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], numbersOf(f[3], ' '), {f.begin() + 4, f.end()}});
        }
    }
    return rows;
}

// An empty string becomes a dash, so that the column is not left blank in the table. The loop
// variable has to be unsigned: a byte 0xe9 held in a signed char would print as ffffffe9, and the
// three-character buffer would cut that to "ff".
std::string hexOf(const std::string &bytes)
{
    if (bytes.empty()) {
        return "-";
    }
    std::string hex;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    return hex;
}

// Reads the name from the dictionary and not from the C++ class, so it shows what the file says
// even if the annotation was made as some other type.
std::string subtypeOf(const Annot &annot)
{
    const Object subtype = annot.getAnnotObj().dictLookupFetched("Subtype");
    return subtype.isName() ? subtype.getNameString() : "?";
}

// Expects four numbers in the order left, bottom, right, top; the length of the vector is not
// checked here.
void expectRect(const Annot &annot, const std::vector<double> &rect)
{
    const PDFRectangle &r = annot.getRect();
    const double ours[4] = {r.x1, r.y1, r.x2, r.y2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ours[i], rect[static_cast<size_t>(i)], 1e-3) << "corner value " << i;
    }
}

// Every page of the file lists exactly the rows' annotations, each checked by `check`.
template <typename Check> void compareWithRows(const char *pdf, const std::vector<Row> &rows, Check check)
{
    // Declared before the document so that it is destroyed after it; the document's fonts depend
    // on the global parameters.
    GlobalParamsIniter params(nullptr);
    auto doc =
        std::make_unique<PDFDoc>(std::make_unique<GooString>(testsupport::dataPath(std::string("annotations/") + pdf)));
    ASSERT_TRUE(doc->isOk());
    std::map<int, int> perPage;
    for (const Row &row : rows) {
        SCOPED_TRACE("page " + std::to_string(row.page) + " annotation " + std::to_string(row.index) + " (" +
                     row.subtype + ")");
        Annots *annots = doc->getPage(row.page)->getAnnots();
        // Fatal, because getAnnot must not be asked for an index beyond the list. It ends the
        // whole comparison, while an ASSERT inside `check` just leaves that call and the loop goes
        // on to the next row.
        ASSERT_LT(row.index, annots->getNumAnnots());
        Annot *annot = annots->getAnnot(row.index);
        EXPECT_EQ(subtypeOf(*annot), row.subtype);
        expectRect(*annot, row.rect);
        check(annot, row);
        ++perPage[row.page];
    }
    // The rows have shown that the listed annotations are there; the equal count shows that there
    // are no others. Pages without a row are not looked at.
    for (const auto &[page, count] : perPage) {
        EXPECT_EQ(doc->getPage(page)->getAnnots()->getNumAnnots(), count) << "page " << page;
    }
}

TEST(IconFixtures, NotesStampsAndAttachmentsReadAsPyMuPDFReadsThem)
{
    const std::vector<Row> rows = readRows("icons.tsv");
    // Pins the size of the table, since a shortened one would otherwise pass with fewer
    // comparisons.
    ASSERT_EQ(rows.size(), 38u);
    compareWithRows("fitz-icons.pdf", rows, [](Annot *annot, const Row &row) {
        // colour, opacity, icon, open, state, contents
        const std::vector<double> color = numbersOf(row.rest[0], ',');
        ASSERT_NE(annot->getColor(), nullptr);
        // The counts have to agree before the loop, which indexes the annotation's values by the
        // length of the table's list.
        ASSERT_EQ(annot->getColor()->getCount(), static_cast<int>(color.size()));
        for (size_t i = 0; i < color.size(); ++i) {
            EXPECT_NEAR(annot->getColor()->getValues()[i], color[i], 1e-4);
        }
        auto *markup = dynamic_cast<AnnotMarkup *>(annot);
        ASSERT_NE(markup, nullptr);
        EXPECT_NEAR(markup->getOpacity(), std::stod(row.rest[1]), 1e-4);
        // Which getter supplies the icon depends on the class the library chose, so a wrong class
        // shows up either in the last branch or as a differing name.
        std::string icon;
        if (auto *note = dynamic_cast<AnnotText *>(annot)) {
            icon = note->getIcon();
            EXPECT_EQ(note->getOpen() ? "1" : "0", row.rest[3]);
            // The open flag is expected to agree between the note and its popup, and the popup
            // must exist before it can be asked.
            ASSERT_NE(note->getPopup(), nullptr);
            EXPECT_EQ(note->getPopup()->getOpen() ? "1" : "0", row.rest[3]);
            // The state is compared as the number of the enumerator, so reordering that enum would
            // break the table.
            EXPECT_EQ(std::to_string(note->getState()), row.rest[4]);
        } else if (auto *stamp = dynamic_cast<AnnotStamp *>(annot)) {
            icon = stamp->getIcon();
        } else if (auto *attachment = dynamic_cast<AnnotFileAttachment *>(annot)) {
            icon = attachment->getIconName()->toStr();
            EXPECT_TRUE(attachment->getFile().isDictObject());
        } else {
            ADD_FAILURE() << "made as a plain annotation";
        }
        EXPECT_EQ(icon, row.rest[2]);
        // Contents are compared as hex of their UTF-8 form, which keeps tabs and line breaks in
        // the text from upsetting a table split on both.
        EXPECT_EQ(hexOf(TextStringToUtf8(annot->getContents()->toStr())), row.rest[5]);
    });
}

//------------------------------------------------------------------------
// Multimedia records
//------------------------------------------------------------------------

const char *const actionKinds[] = {"goto",  "gotor",      "launch", "uri",  "named",     "movie",      "rendition",
                                   "sound", "javascript", "ocg",    "hide", "resetform", "submitform", "unknown"};

// A missing action is written as "none". For URI and rendition actions the kind alone would say
// too little, so the target or the operation follows it.
std::string actionText(const LinkAction *action)
{
    if (!action) {
        return "none";
    }
    // The array is indexed by the value of the action type, so its order has to follow the enum; a
    // type added in the middle would shift the names after it.
    std::string text = actionKinds[action->getActionType()];
    if (action->getActionType() == actionURI) {
        text += " " + static_cast<const LinkURI *>(action)->getURI();
    } else if (action->getActionType() == actionRendition) {
        static const char *const operations[] = {"none", "play", "stop", "pause", "resume"};
        text += std::string(" ") + operations[static_cast<const LinkRendition *>(action)->getOperation()];
    }
    return text;
}

std::string orDash(const GooString *s)
{
    return s ? s->toStr() : "-";
}

// Used for instances and for configurations alike, so the type enums of both must number the four
// kinds in this order.
const char *const contentTypes[] = {"3D", "Flash", "Sound", "Video"};

std::string instanceText(const AnnotRichMedia::Instance *instance)
{
    if (!instance) {
        return "none";
    }
    std::string text = contentTypes[instance->getType()];
    // The file specification is handed over as an owned object. Declaring it in the condition
    // keeps it alive for as long as its name is being read.
    if (const std::unique_ptr<FileSpec> file = instance->getEmbeddedFile()) {
        text += " embedded " + orDash(file->getFileName());
    }
    if (instance->getParams() && instance->getParams()->getFlashVars()) {
        text += " " + instance->getParams()->getFlashVars()->toStr();
    }
    return text;
}

// Flattens the nested rich-media objects into one line. Settings, their two halves and the content
// may each be missing, and a missing part is written as a dash, so that absence can be compared
// like a value.
std::string richMediaText(const AnnotRichMedia &media)
{
    const AnnotRichMedia::Settings *settings = media.getSettings();
    std::string text = "activation=";
    text += settings && settings->getActivation() ? std::to_string(settings->getActivation()->getCondition()) : "-";
    text += ";deactivation=";
    text += settings && settings->getDeactivation() ? std::to_string(settings->getDeactivation()->getCondition()) : "-";
    const AnnotRichMedia::Content *content = media.getContent();
    std::string assets, configs;
    if (content) {
        for (const auto &asset : content->getAssets()) {
            assets += (assets.empty() ? "" : ",") + asset->getName()->toStr();
            // The record has no place for the file itself, so its presence is checked while the
            // text is put together.
            EXPECT_TRUE(asset->getFileSpec().isDictObject());
        }
        for (const auto &config : content->getConfigurations()) {
            // The separator is added before the null check, so that an unreadable configuration
            // keeps its place: a good one followed by a bad one reads as "name:Flash[...]|none".
            configs += configs.empty() ? "" : "|";
            if (!config) {
                configs += "none";
                continue;
            }
            configs += orDash(config->getName()) + ":" + contentTypes[config->getType()] + "[";
            for (size_t i = 0; i < config->getInstances().size(); ++i) {
                configs += (i ? "," : "") + instanceText(config->getInstances()[i].get());
            }
            configs += "]";
        }
    }
    return text + ";assets=" + (assets.empty() ? "-" : assets) + ";configs=" + (configs.empty() ? "-" : configs);
}

// The record the fixture script wrote, as this library reads it back.
std::string mediaRecord(Annot *annot)
{
    // The classes are tried one after another, and each writes its fields in the order the table
    // has them. The result is compared as a whole string, so the order, the separators and the
    // spelling all count.
    std::ostringstream out;
    if (auto *sound = dynamic_cast<AnnotSound *>(annot)) {
        static const char *const encodings[] = {"Raw", "Signed", "muLaw", "ALaw"};
        const Sound *s = sound->getSound();
        out << "rate=" << s->getSamplingRate() << ";channels=" << s->getChannels() << ";bits=" << s->getBitsPerSample()
            << ";encoding=" << encodings[s->getEncoding()] << ";icon=" << sound->getIconName()->toStr();
    } else if (auto *movie = dynamic_cast<AnnotMovie *>(annot)) {
        const Movie *m = movie->getMovie();
        // A width of -1 after the call means that the movie gives no aspect, and the record then
        // shows a dash.
        int width, height;
        m->getAspect(&width, &height);
        // The poster is either a picture or a mere wish to show one. The stream is tested first,
        // and the flag is consulted when there is none.
        out << "title=" << orDash(movie->getTitle()) << ";file=" << m->getFileName().value_or("-")
            << ";aspect=" << (width == -1 ? "-" : std::to_string(width) + "x" + std::to_string(height))
            << ";rotate=" << m->getRotationAngle() << ";poster="
            << (m->getPoster().fetch(annot->getDoc()->getXRef()).isStream() ? "stream"
                : m->getShowPoster()                                        ? "true"
                                                                            : "none")
            << ";controls=" << m->getActivationParameters()->showControls
            << ";mode=" << m->getActivationParameters()->repeatMode;
    } else if (auto *screen = dynamic_cast<AnnotScreen *>(annot)) {
        out << "title=" << orDash(screen->getTitle()) << ";action=" << actionText(screen->getAction())
            << ";mk=" << (screen->getAppearCharacs() ? std::to_string(screen->getAppearCharacs()->getRotation()) : "-");
        static const char *const triggers[] = {"CursorEntering", "CursorLeaving", "MousePressed", "MouseReleased",
                                               "FocusIn",        "FocusOut",      "PageOpening",  "PageClosing",
                                               "PageVisible",    "PageInvisible"};
        // The loop value also indexes the names above, so the enum has to start at 0 and run
        // without gaps through the ten triggers. Triggers without an action leave no trace in the
        // record.
        for (int t = Annot::actionCursorEntering; t <= Annot::actionPageInvisible; ++t) {
            if (const std::unique_ptr<LinkAction> action =
                    screen->getAdditionalAction(static_cast<Annot::AdditionalActionsType>(t))) {
                out << ";" << triggers[t] << "=" << actionKinds[action->getActionType()];
            }
        }
    } else if (auto *threeD = dynamic_cast<Annot3D *>(annot)) {
        // The triggers and states are written as bare enumerator values, which ties the table to
        // the numbering of these enums.
        const Annot3D::Activation *a = threeD->getActivation();
        out << "a=" << a->getATrigger() << ";ais=" << a->getAState() << ";d=" << a->getDTrigger()
            << ";dis=" << a->getDState() << ";tb=" << a->getDisplayToolbar() << ";np=" << a->getDisplayNavigation();
    } else if (auto *media = dynamic_cast<AnnotRichMedia *>(annot)) {
        out << richMediaText(*media);
    } else {
        out << "made as a plain annotation";
    }
    return out.str();
}

TEST(MediaFixtures, RecordsReadAsTheScriptWroteThem)
{
    const std::vector<Row> rows = readRows("media.tsv");
    ASSERT_EQ(rows.size(), 12u);
    compareWithRows("pikepdf-media.pdf", rows,
                    [](Annot *annot, const Row &row) { EXPECT_EQ(mediaRecord(annot), row.rest[0]); });
}

//------------------------------------------------------------------------
// What the generated pictures paint
//------------------------------------------------------------------------

constexpr Rgb darkGray = {136, 138, 133};  // 0.533333 0.541176 0.521569
// Each component is the fraction times 255, rounded: 0.729412 * 255 gives 186.
constexpr Rgb lightGray = {186, 189, 182}; // 0.729412 0.741176 0.713725

// The tolerance applies to each channel separately, so a pixel can differ by that much in all
// three and still count as near.
bool near(const Rgb &a, const Rgb &b, int tolerance)
{
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
           std::abs(a[2] - b[2]) <= tolerance;
}

struct Extent
{
    // The limits start inside out, so the first pixel sets all four. If nothing was painted they
    // stay infinite, and expectSpans then fails instead of accepting an empty picture.
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    int outside = 0;
    bool darkGray = false, lightGray = false;
};

// Where the painted pixels lie, how many lie outside the box (by more than a pixel), and whether the raised
// frame's two grays are among them.
Extent extentOf(const std::vector<Painted> &painted, const std::vector<double> &box)
{
    Extent e;
    for (const Painted &p : painted) {
        e.x1 = std::min(e.x1, p.at.x), e.y1 = std::min(e.y1, p.at.y);
        e.x2 = std::max(e.x2, p.at.x), e.y2 = std::max(e.y2, p.at.y);
        // One pixel of slack allows for edges that fall between pixels and are smoothed over the
        // neighbouring one.
        if (p.at.x < box[0] - pixel || p.at.x > box[2] + pixel || p.at.y < box[1] - pixel || p.at.y > box[3] + pixel) {
            ++e.outside;
        }
        // Compares the colour after painting, since the frame is recognised by the grays it leaves
        // on the page.
        e.darkGray = e.darkGray || near(p.after, darkGray, 6);
        e.lightGray = e.lightGray || near(p.after, lightGray, 6);
    }
    return e;
}

// The painted pixels reach every side of the box to within `inset`, and two pixels: the centre of the last
// pixel painted in full lies up to one and a half inside the edge.
void expectSpans(const Extent &e, const std::vector<double> &box, double insetX, double insetY)
{
    // These four checks find a picture that is too small. One that is too large passes them, and
    // is caught by the count of pixels outside the box.
    EXPECT_LE(e.x1, box[0] + insetX + 2 * pixel);
    EXPECT_LE(e.y1, box[1] + insetY + 2 * pixel);
    EXPECT_GE(e.x2, box[2] - insetX - 2 * pixel);
    EXPECT_GE(e.y2, box[3] - insetY - 2 * pixel);
}

class GeneratedPictures : public testing::Test
{
protected:
    GeneratedPictures() : params(nullptr) {}
    std::unique_ptr<PDFDoc> open(const char *pdf)
    {
        auto doc = std::make_unique<PDFDoc>(
            std::make_unique<GooString>(testsupport::dataPath(std::string("annotations/") + pdf)));
        // Not fatal, because the function has to return the document; a failed open is reported
        // here and the test carries on with it.
        EXPECT_TRUE(doc->isOk());
        return doc;
    }
    // Every annotation of both fixture files with its row, the stored appearances of the first removed.
    template <typename Fn> void forEachAnnot(Fn fn)
    {
        for (const auto &[pdf, table] :
             {std::pair{"fitz-icons-noap.pdf", "icons.tsv"}, std::pair{"pikepdf-media.pdf", "media.tsv"}}) {
            // One document serves all rows of its table and is opened anew for each call. A
            // callback may therefore change an annotation, as the opacity test does, without
            // affecting another test.
            std::unique_ptr<PDFDoc> doc = open(pdf);
            for (const Row &row : readRows(table)) {
                SCOPED_TRACE(std::string(pdf) + " page " + std::to_string(row.page) + " annotation " +
                             std::to_string(row.index) + " (" + row.subtype + ")");
                fn(doc.get(), row, doc->getPage(row.page)->getAnnots()->getAnnot(row.index));
            }
        }
    }

    // A member of the fixture, so it is ready before a test body opens a document and outlives the
    // documents held there.
    GlobalParamsIniter params;
};

// The colour a plain note icon draws its figure in, whatever the note's colour; none for the framed icons.
std::vector<double> plainNoteIconColor(const std::string &icon)
{
    static const std::map<std::string, std::vector<double>> colors = {
        {"Check", {0.8, 0.2, 0.8}},        {"Star", {0.2, 0.8, 0.6}},    {"RightArrow", {0.533333, 0.541176, 0.521569}},
        {"RightPointer", {0.9, 0.4, 0.2}}, {"UpArrow", {0.2, 0.6, 0.9}}, {"UpLeftArrow", {0.9, 0.2, 0.8}},
        {"CrossHairs", {0.2, 0.8, 0.3}},
    };
    const auto it = colors.find(icon);
    // An empty result tells the caller to check the frame instead of a single colour. Names
    // missing from the map get it too, so an unknown icon has to be dealt with first.
    return it != colors.end() ? it->second : std::vector<double>{};
}

TEST_F(GeneratedPictures, NotesPaintOnlyTheirIconBoxAtTheTopLeftCorner)
{
    std::unique_ptr<PDFDoc> doc = open("fitz-icons-noap.pdf");
    int checked = 0;
    for (const Row &row : readRows("icons.tsv")) {
        if (row.subtype != "Text") {
            continue;
        }
        const std::string &icon = row.rest[2];
        SCOPED_TRACE("note " + std::to_string(row.index) + " (" + icon + ")");
        // The icon is 24 units square and hangs from the top left corner, whatever the size of the
        // rectangle. A rectangle 50 700 70 720 gives the box 50 696 74 720.
        const std::vector<double> box = {row.rect[0], row.rect[3] - 24, row.rect[0] + 24, row.rect[3]};
        // The region covers the box and the rectangle together, so paint in a part of the
        // rectangle that the icon should leave alone is noticed as well.
        const std::vector<double> region = {std::min(box[0], row.rect[0]), std::min(box[1], row.rect[1]),
                                            std::max(box[2], row.rect[2]), row.rect[3]};
        const std::vector<Painted> painted =
            painted::paintedBy(doc.get(), row.page, doc->getPage(row.page)->getAnnots()->getAnnot(row.index), region);
        if (icon == "Frobnicate") {
            EXPECT_TRUE(painted.empty()) << "an unknown icon draws nothing";
            // Leaves before the counter, so the total at the end does not include the unknown
            // icon.
            continue;
        }
        const Extent e = extentOf(painted, box);
        EXPECT_EQ(e.outside, 0) << "of " << painted.size() << " painted pixels";
        if (const std::vector<double> own = plainNoteIconColor(icon); !own.empty()) {
            // Guards the colour comparison: a few stray pixels should not be enough to stand for
            // the icon.
            EXPECT_GT(painted.size(), 50u);
            painted::expectColor(painted::strongestColor(painted), painted::expectedColor(own, std::stod(row.rest[1])));
        } else {
            // The frame fills the box (Note's from 0 to 24, the others' from 1 to 23), raised in two grays.
            expectSpans(e, box, icon == "Note" ? 0 : 1, icon == "Note" ? 0 : 1);
            // At lower opacity the grays mix with the white page and no longer match. At 0.5, for
            // instance, 136 becomes about 196, far beyond the tolerance of 6.
            if (std::stod(row.rest[1]) == 1) {
                EXPECT_TRUE(e.darkGray && e.lightGray);
            }
        }
        ++checked;
    }
    // Shows that the filter and the table still lead to real checks; a loop that skipped every row
    // would otherwise pass.
    EXPECT_EQ(checked, 16);
}

TEST_F(GeneratedPictures, AttachmentsAndSoundsPaintAcrossTheirRectangle)
{
    int checked = 0;
    forEachAnnot([&](PDFDoc *doc, const Row &row, Annot *annot) {
        if (row.subtype != "FileAttachment" && row.subtype != "Sound") {
            return;
        }
        const std::vector<Painted> painted = painted::paintedBy(doc, row.page, annot, row.rect);
        // The first column is a colour for attachments and the full record for sounds, so this can
        // match sounds alone.
        if (row.rest[0].find("icon=Bell") != std::string::npos) {
            EXPECT_TRUE(painted.empty()) << "an unknown icon draws nothing";
            return;
        }
        const Extent e = extentOf(painted, row.rect);
        EXPECT_EQ(e.outside, 0) << "of " << painted.size() << " painted pixels";
        // The frame spans 1 to 23 of the 24 units, scaled into the rectangle (a white one does not show).
        if (annot->getColor()) {
            // One unit of the 24 is the inset, scaled separately in each direction: a rectangle 48
            // wide and 24 high allows 2 across and 1 up.
            expectSpans(e, row.rect, (row.rect[2] - row.rect[0]) / 24, (row.rect[3] - row.rect[1]) / 24);
        }
        // The cast is used unchecked and relies on both attachments and sounds being markup
        // annotations.
        if (dynamic_cast<AnnotMarkup *>(annot)->getOpacity() == 1) {
            EXPECT_TRUE(e.darkGray && e.lightGray);
        }
        ++checked;
    });
    EXPECT_EQ(checked, 9);
}

// The frame band's colour of each standard stamp, and of every other name (Draft's).
std::vector<double> stampBandColor(const std::string &icon)
{
    for (const char *teal :
         {"Approved", "AsIs", "Departmental", "Experimental", "Final", "ForComment", "ForPublicRelease"}) {
        if (icon == teal) {
            return {0, 0.298039, 0.431373};
        }
    }
    for (const char *red : {"Expired", "NotApproved", "NotForPublicRelease", "TopSecret"}) {
        if (icon == red) {
            return {0.74902, 0, 0};
        }
    }
    // A red of its own, kept apart from the one above: its green and blue are 3 of 255 and not 0.
    if (icon == "Confidential" || icon == "Sold") {
        return {0.74902, 0.0117647, 0.0117647};
    }
    return {0.211765, 0.211765, 0.211765};
}

TEST_F(GeneratedPictures, StampsFillTheirRectangleInTheirColours)
{
    std::unique_ptr<PDFDoc> doc = open("fitz-icons-noap.pdf");
    int checked = 0;
    for (const Row &row : readRows("icons.tsv")) {
        if (row.subtype != "Stamp") {
            continue;
        }
        SCOPED_TRACE("stamp " + std::to_string(row.index) + " (" + row.rest[2] + ")");
        const std::vector<Painted> painted =
            painted::paintedBy(doc.get(), row.page, doc->getPage(row.page)->getAnnots()->getAnnot(row.index), row.rect);
        const Extent e = extentOf(painted, row.rect);
        EXPECT_EQ(e.outside, 0) << "of " << painted.size() << " painted pixels";
        // The band's outer edge lies 0.4 units of the drawing's box inside it.
        expectSpans(e, row.rect, 0.4 * (row.rect[2] - row.rect[0]) / 74, 0.4 * (row.rect[3] - row.rect[1]) / 26);
        // The frame band is expected to be the strongest colour of the picture, so one sample
        // stands for the stamp, with the row's opacity taken into account.
        painted::expectColor(painted::strongestColor(painted),
                             painted::expectedColor(stampBandColor(row.rest[2]), std::stod(row.rest[1])));
        ++checked;
    }
    EXPECT_EQ(checked, 15);
}

// At opacity 0.5 every pixel's distance from the white page is half what it is at full opacity.
TEST_F(GeneratedPictures, HalfOpacityHalvesTheContrastAgainstThePage)
{
    int checked = 0;
    forEachAnnot([&](PDFDoc *doc, const Row &row, Annot *annot) {
        auto *markup = dynamic_cast<AnnotMarkup *>(annot);
        // Exact comparison works here because 0.5 has an exact binary form. Annotations that are
        // not markup have no opacity to halve and are passed over.
        if (!markup || markup->getOpacity() != 0.5) {
            return;
        }
        std::vector<double> region = row.rect;
        region[1] = std::min(region[1], region[3] - 24); // a note's icon box may reach below its rectangle
        region[2] = std::max(region[2], region[0] + 24);
        // Has to be taken before setOpacity, which changes this same annotation; after that line
        // the half-opaque picture can no longer be drawn.
        const painted::Slice half = painted::regionSlice(doc, row.page, region, annot);
        markup->setOpacity(1);
        const painted::Slice full = painted::regionSlice(doc, row.page, region, annot);
        int strong = 0, off = 0;
        for (size_t i = 0; i < full.pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                // Contrast is the distance from white. A channel of 55 at full opacity has
                // contrast 200, and at half opacity it should be 155 with contrast 100. The
                // doubled difference may be up to 4, which allows the half-opaque channel to be
                // off by 2 through rounding.
                const int fullContrast = 255 - full.pixels[i][c], halfContrast = 255 - half.pixels[i][c];
                strong += fullContrast > 100 ? 1 : 0;
                off += std::abs(2 * halfContrast - fullContrast) > 4 ? 1 : 0;
            }
        }
        // A blank picture would satisfy the check below without proving anything, so enough
        // channels must be clearly dark.
        EXPECT_GT(strong, 20) << "the picture has contrast to halve";
        EXPECT_EQ(off, 0);
        ++checked;
    });
    EXPECT_EQ(checked, 6);
}

//------------------------------------------------------------------------
// A custom stamp through a save
//------------------------------------------------------------------------

std::vector<char> bytesOf(const std::string &relative)
{
    const std::string data = testsupport::readFile(testsupport::dataPath(relative));
    return {data.begin(), data.end()};
}

TEST(CustomStampSave, TheImageAndItsSoftMaskSurviveASave)
{
    GlobalParamsIniter params(nullptr);
    // A page with something under the stamp, so that its transparent parts show.
    const std::string content = "0.2 0.6 0.3 rg 40 40 160 120 re f 0 0 1 RG 4 w 20 100 m 220 100 l S";
    // The page is object 3 and its content object 4, after the catalog and the page tree. The
    // stream length is computed from the text, so the drawing can be edited without breaking the
    // file.
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 200] /Contents 4 0 R >>"}, "",
        {"<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}));
    ASSERT_TRUE(doc->isOk());

    const std::vector<char> rgb = bytesOf("annotations/stamp-image.rgb");
    const std::vector<char> alpha = bytesOf("annotations/stamp-image.alpha");
    // The helper is given width, height and colour space apart from the samples, so the sizes must
    // fit first: 48 * 32 * 3 = 4608 bytes of colour and 48 * 32 = 1536 of alpha.
    ASSERT_EQ(rgb.size(), 48u * 32 * 3);
    ASSERT_EQ(alpha.size(), 48u * 32);
    // The mask comes first because the image refers to it by its object reference. It has one gray
    // byte for each pixel of the image.
    auto mask =
        std::make_unique<AnnotStampImageHelper>(doc.get(), 48, 32, ColorSpace::DeviceGray, 8, std::vector<char>(alpha));
    auto image = std::make_unique<AnnotStampImageHelper>(doc.get(), 48, 32, ColorSpace::DeviceRGB, 8,
                                                         std::vector<char>(rgb), mask->getRef());
    // The resource name is built from the image's object number and must be taken now, since the
    // image is moved into the stamp below.
    const std::string name = "X" + std::to_string(image->getRef().num);
    auto stamp = std::make_shared<AnnotStamp>(doc.get(), PDFRectangle(30, 50, 210, 170));
    stamp->setCustomImage(std::move(image));
    ASSERT_TRUE(doc->getPage(1)->addAnnot(stamp));

    // Both modes save the same in-memory document, once written out in full and once as an
    // addition to the existing bytes, so the image has to come through either path.
    for (const PDFWriteMode mode : {writeForceRewrite, writeForceIncremental}) {
        SCOPED_TRACE(mode == writeForceRewrite ? "rewritten" : "incremental update");
        testsupport::TempOutputFile saved("stamp.pdf");
        ASSERT_EQ(doc->saveAs(saved.path(), mode), 0);

        // Read back: the stamp's appearance draws the image, whose samples come back as they were given.
        auto reread = std::make_unique<PDFDoc>(std::make_unique<GooString>(saved.path()));
        ASSERT_TRUE(reread->isOk());
        Annots *annots = reread->getPage(1)->getAnnots();
        ASSERT_EQ(annots->getNumAnnots(), 1);
        Annot *readStamp = annots->getAnnot(0);
        EXPECT_EQ(readStamp->getType(), Annot::typeStamp);
        const Object img =
            readStamp->getAppearanceResDict().dictLookupFetched("XObject").dictLookupFetched(name.c_str());
        // Fatal, as the lines after it read the stream. The message gives the resource name, since
        // a change in naming would show up here too.
        ASSERT_TRUE(img.isStream()) << name;
        EXPECT_TRUE(img.streamGetDict()->lookup("Filter").isNameEqual("FlateDecode"));
        // Reading goes through the filter, so the comparison is with the plain samples and not
        // with the compressed bytes.
        const std::string samples = testsupport::readByChar(img.getStream());
        EXPECT_EQ(samples, std::string(rgb.begin(), rgb.end()));
        const Object smask = img.streamGetDict()->lookup("SMask");
        ASSERT_TRUE(smask.isStream());
        EXPECT_EQ(testsupport::readByChar(smask.getStream()), std::string(alpha.begin(), alpha.end()));
        // Compressed in the file: the samples would take 6 kB as they were given.
        EXPECT_LT(testsupport::readFile(saved.path()).size(), 4000u);

        // An independent reader looks at the same entries, which would reveal a file that this
        // library alone can read. The check is left out where the module is not installed.
        if (testsupport::havePythonModules("pikepdf")) {
            const std::string script = "import pikepdf,sys\n"
                                       "pdf=pikepdf.open(sys.argv[1])\n"
                                       "annot=pdf.pages[0].Annots[0]\n"
                                       "img=annot.AP.N.Resources.XObject['/" +
                                       name +
                                       "']\n"
                                       "print(annot.Subtype, img.Subtype, img.Width, img.Height, img.ColorSpace,"
                                       " img.SMask.Width, img.SMask.ColorSpace, len(img.read_bytes()),"
                                       " len(img.SMask.read_bytes()))\n";
            testsupport::TempFile program(script, "check.py");
            // Starts as a failure, so a command that never reports a status does not pass for a
            // success.
            int status = -1;
            const std::string out = testsupport::runCommand(
                std::string(testsupport::systemPython()) + " " + program.path() + " " + saved.path(), &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(out, "/Stamp /Image 48 32 /DeviceRGB 48 /DeviceGray 4608 1536\n");
        }
        if (testsupport::haveTool("mutool")) {
            // Two resolutions, because scaling the image and its mask can go wrong at one and look
            // right at the other.
            for (int dpi : {72, 150}) {
                std::string failure;
                const std::vector<testsupport::PageComparison> figures =
                    testsupport::compareWithMutool(CORVANE_RENDER_TOOL, saved.path(), dpi, {1}, &failure);
                // Must hold before the first figure is read, and the text filled in by the
                // comparison explains why a page is missing.
                ASSERT_EQ(figures.size(), 1u) << failure;
                std::cout << "saved custom stamp at " << dpi << " dpi: " << figures[0].outlierPercent
                          << " % outliers, PSNR " << figures[0].psnr << " dB\n";
                // The share of outlying pixels decides the result; the PSNR is printed for
                // information and has no limit.
                EXPECT_LE(figures[0].outlierPercent, 1.0);
            }
        }
    }
}

} // namespace
