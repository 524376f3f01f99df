/*
 * Checks how the Qt frontend turns PDF actions, destinations and link annotations into its Link
 * objects. Most tests build a small document in memory with linkDocument() and go one of two ways:
 * convert() parses a single action written as PDF text and converts it against that document,
 * while the page and document tests ask links(), action() and additionalAction() for what the PDF
 * itself holds. The last test does the same with a fixture file and compares the result with
 * records read from a text file. Tests load their own documents, so they can run in any order.
 * Expected positions are fractions of a page side, with y growing downwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "forms/Form.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/LinkPrivate.h"
#include "frontend-qt6/Page.h"
#include "frontend-qt6/PageData.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Document;
using Corvane::Link;
using Corvane::LinkDestination;
using Corvane::Page;

// Two 400 × 300 pages, the second turned by 90 degrees, with named destinations, a form of a text field, a
// field the form must not export and a field with a kid, the page's links and the document's and the first
// page's event actions.
std::string linkDocument()
{
    // Objects are numbered by their place in this list, from 1, and refer to each other by that
    // number. A body put in the middle shifts all later ones and breaks the references here as
    // well as those in the tests, such as 10 0 R and 12 0 R, so new objects belong at the end.
    testsupport::PdfSpec spec;
    spec.bodies = {
        // 1
        "<< /Type /Catalog /Pages 2 0 R /Dests << /chap1 [3 0 R /FitH 200] /side [4 0 R /XYZ 100 250 0] >>"
        " /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >>"
        " /AA << /WC << /S /JavaScript /JS (closing) >> /DP << /S /Named /N /Bogus >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R 13 0 R]"
        " /AA << /O << /S /Named /N /NextPage >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate 90 /Annots [9 0 R] >>",
        // 5: over the whole crop box
        "<< /Type /Annot /Subtype /Link /Rect [0 0 400 300] /A << /S /URI /URI (http://example.org/) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 30 20 40] /A << /S /Foo >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [100 50 200 80] /Dest [4 0 R /Fit] >>",
        // 9
        "<< /Type /Annot /Subtype /Link /Rect [100 50 200 80] /A << /S /URI /URI (http://r/) >> >>",
        "<< /FT /Tx /T (text1) /Type /Annot /Subtype /Widget /Rect [10 200 100 220] /P 3 0 R >>",
        "<< /FT /Tx /T (noexp) /Ff 4 /Type /Annot /Subtype /Widget /Rect [10 230 100 250] /P 3 0 R >>",
        "<< /T (parent) /Kids [13 0 R] >>",
        "<< /FT /Tx /T (kid) /Parent 12 0 R /Type /Annot /Subtype /Widget /Rect [10 260 100 280] /P 3 0 R >>",
    };
    return testsupport::buildPdf(spec);
}

// Gives each caller a document of its own, so that nothing one test does to it, such as creating
// form widgets, reaches another.
std::unique_ptr<Document> loadLinkDocument()
{
    return Document::loadFromData(QByteArray::fromStdString(linkDocument()));
}

// The frontend's link for an action written as PDF text, converted against the document.
std::unique_ptr<Link> convert(const Document &doc, const std::string &action, const QRectF &area = QRectF())
{
    // The action text is parsed on its own, without the document; the document comes in only at
    // the conversion, which needs it to resolve page references, names and form fields.
    const std::unique_ptr<::LinkAction> core = ::LinkAction::parseAction(testsupport::parseObject(action));
    // A null core action is reported as a failure here. A test that expects null from this helper
    // therefore passes only if the core knew the action and the frontend's conversion turned it
    // down.
    if (!core) {
        ADD_FAILURE() << "no core action for " << action;
        return nullptr;
    }
    // The core action is destroyed on return, so the link handed back has to stand without it.
    return Corvane::PageData::convertLinkActionToLink(core.get(), Corvane::DocumentData::of(doc), area);
}

// Yields null both for a null link and for one of another class, so a single ASSERT_TRUE on the
// result covers both. The pointer is borrowed and is good only while the link lives.
template <typename T> const T *as(const std::unique_ptr<Link> &link)
{
    return dynamic_cast<const T *>(link.get());
}

// The expected values of one destination, in the order the table rows list them. The kind is the
// plain number of the enum: in the rows below /XYZ is 1, /Fit 2, /FitH 3 and /FitR 5. Pages count
// from 1, and 0 means that no page was found.
struct Destination
{
    int kind;
    int page;
    double left, bottom, right, top, zoom;
    bool changeLeft, changeTop, changeZoom;
    const char *name;
};

// Uses EXPECT checks throughout, so one run shows every field that differs. The four positions get
// a tiny tolerance because they come from divisions such as 50 / 300.
void expectDestination(const LinkDestination &d, const Destination &e)
{
    EXPECT_EQ(d.kind(), e.kind);
    EXPECT_EQ(d.pageNumber(), e.page);
    EXPECT_NEAR(d.left(), e.left, 1e-12);
    EXPECT_NEAR(d.bottom(), e.bottom, 1e-12);
    EXPECT_NEAR(d.right(), e.right, 1e-12);
    EXPECT_NEAR(d.top(), e.top, 1e-12);
    EXPECT_DOUBLE_EQ(d.zoom(), e.zoom);
    EXPECT_EQ(d.isChangeLeft(), e.changeLeft);
    EXPECT_EQ(d.isChangeTop(), e.changeTop);
    EXPECT_EQ(d.isChangeZoom(), e.changeZoom);
    EXPECT_EQ(d.destinationName().toStdString(), e.name);
}

// Each row gives an action, the file name expected of the link and the destination expected.
TEST(Link, GoToDestinationsAreResolvedAndNormalisedToThePage)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    // Traced for /chap1, which is /FitH 200 on page 1: top is (300 - 200) / 300 = 100 / 300, left
    // is not given and so is 0 with its change flag off, and the absent bottom of 0 flips to (300
    // - 0) / 300 = 1. On the turned page y is not flipped, so the absent bottom stays 0. A name
    // that cannot be resolved leaves the default values, zoom 1 included, and keeps the name.
    const struct
    {
        const char *action;
        const char *file;
        Destination expected;
    } cases[] = {
        // Page 1 is upright: x / 400, (300 - y) / 300; the missing right and bottom are 0.
        {"<< /S /GoTo /D [3 0 R /XYZ 100 250 2] >>", "", {1, 1, 0.25, 1, 0, 50.0 / 300, 2, true, true, true, ""}},
        // A page index counts from 0; coordinates are rounded to whole points first.
        {"<< /S /GoTo /D [0 /XYZ 100.4 249.6 null] >>", "", {1, 1, 0.25, 1, 0, 50.0 / 300, 0, true, true, false, ""}},
        {"<< /S /GoTo /D (chap1) >>", "", {3, 1, 0, 1, 0, 100.0 / 300, 0, false, true, false, ""}},
        // Page 2 is turned: (x, y) shows at (y, x), still divided by the unturned 400 and 300.
        {"<< /S /GoTo /D /side >>", "", {1, 2, 250.0 / 400, 0, 0, 100.0 / 300, 0, true, true, false, ""}},
        {"<< /S /GoTo /D (nowhere) >>", "", {1, 0, 0, 0, 0, 0, 1, true, true, false, "nowhere"}},
        // A page past the document's last.
        {"<< /S /GoTo /D [7 /Fit] >>", "", {2, 0, 0, 0, 0, 0, 0, false, false, false, ""}},
        // Another file's destination keeps its page and view but no position; names are not looked up.
        {"<< /S /GoToR /F (other.pdf) /D [3 /FitR 10 20 30 40] >>",
         "other.pdf",
         {5, 4, 0, 0, 0, 0, 0, false, false, false, ""}},
        {"<< /S /GoToR /F (other.pdf) /D (chap1) >>", "other.pdf", {1, 0, 0, 0, 0, 0, 1, true, true, false, "chap1"}},
        // An empty file name is this document.
        {"<< /S /GoToR /F () /D [0 /XYZ 100 250 2] >>", "", {1, 1, 0.25, 1, 0, 50.0 / 300, 2, true, true, true, ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // An arbitrary area is passed in to show that the conversion hands it on unchanged, with
        // no scaling of its own.
        const std::unique_ptr<Link> link = convert(*doc, c.action, QRectF(0.1, 0.2, 0.3, 0.4));
        const auto *go = as<Corvane::LinkGoto>(link);
        ASSERT_TRUE(go);
        EXPECT_EQ(go->linkType(), Link::Goto);
        EXPECT_EQ(go->linkArea(), QRectF(0.1, 0.2, 0.3, 0.4));
        EXPECT_EQ(go->fileName().toStdString(), c.file);
        // A link counts as external exactly when it has a file name, which is why the row with an
        // empty /F expects false and a resolved page.
        EXPECT_EQ(go->isExternal(), *c.file != 0);
        expectDestination(go->destination(), c.expected);
    }

    // Looking a name up through the document must give the same values as the go-to action by that
    // name in the table, for a known name and for an unknown one.
    expectDestination(*doc->linkDestination(QStringLiteral("chap1")),
                      {3, 1, 0, 1, 0, 100.0 / 300, 0, false, true, false, ""});
    expectDestination(*doc->linkDestination(QStringLiteral("none")), {1, 0, 0, 0, 0, 0, 1, true, true, false, "none"});
}

TEST(Link, EveryOtherActionKindConverts)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);

    auto link = convert(*doc, "<< /S /Launch /Unix << /F (prog) /P (-x 1) >> >>");
    ASSERT_TRUE(as<Corvane::LinkExecute>(link));
    EXPECT_EQ(link->linkType(), Link::Execute);
    EXPECT_EQ(as<Corvane::LinkExecute>(link)->fileName(), QStringLiteral("prog"));
    EXPECT_EQ(as<Corvane::LinkExecute>(link)->parameters(), QStringLiteral("-x 1"));
    // A launch without parameters is still an execute link. The temporary link lives until the end
    // of the whole statement, so using the borrowed pointer here is fine.
    EXPECT_EQ(as<Corvane::LinkExecute>(convert(*doc, "<< /S /Launch /F (a.exe) >>"))->parameters(), QString());

    // A URI is UTF-8, a script a text string.
    link = convert(*doc, "<< /S /URI /URI (http://example.org/\xc3\xa9) >>");
    ASSERT_TRUE(as<Corvane::LinkBrowse>(link));
    EXPECT_EQ(link->linkType(), Link::Browse);
    EXPECT_EQ(as<Corvane::LinkBrowse>(link)->url(), QStringLiteral("http://example.org/\u00e9"));
    link = convert(*doc, "<< /S /JavaScript /JS <FEFF0061006C00650072007400280031002900> >>");
    ASSERT_TRUE(as<Corvane::LinkJavaScript>(link));
    EXPECT_EQ(link->linkType(), Link::JavaScript);
    EXPECT_EQ(as<Corvane::LinkJavaScript>(link)->script(), QStringLiteral("alert(1)"));

    // The operations map one to one except the last row: a name that is none of the known four,
    // here /Rewind, falls back to Play.
    const struct
    {
        const char *operation;
        Corvane::LinkMovie::Operation expected;
    } movies[] = {{"/Stop", Corvane::LinkMovie::Stop},
                  {"/Pause", Corvane::LinkMovie::Pause},
                  {"/Resume", Corvane::LinkMovie::Resume},
                  {"/Play", Corvane::LinkMovie::Play},
                  {"/Rewind", Corvane::LinkMovie::Play}};
    for (const auto &m : movies) {
        SCOPED_TRACE(m.operation);
        link = convert(*doc, std::string("<< /S /Movie /T (clip) /Operation ") + m.operation + " >>");
        ASSERT_TRUE(as<Corvane::LinkMovie>(link));
        EXPECT_EQ(link->linkType(), Link::Movie);
        EXPECT_EQ(as<Corvane::LinkMovie>(link)->operation(), m.expected);
    }
    // Named by reference only: no title, not even an empty one.
    link = convert(*doc, "<< /S /Movie /Annotation 12 0 R >>");
    // The title and the reference are read from the link's private data. The cast is unchecked, so
    // it must name the private class that belongs to the action just converted.
    const auto *movie = static_cast<const Corvane::LinkMoviePrivate *>(Corvane::LinkPrivate::get(link.get()));
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->annotationTitle.isNull());
    EXPECT_EQ(movie->annotationReference, Ref({12, 0}));
    link = convert(*doc, "<< /S /Movie /T (clip) >>");
    movie = static_cast<const Corvane::LinkMoviePrivate *>(Corvane::LinkPrivate::get(link.get()));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->annotationTitle, QStringLiteral("clip"));
    // The converse case: a title alone leaves the reference at the invalid value, so a reader can
    // tell which of the two the file used.
    EXPECT_EQ(movie->annotationReference, Ref::INVALID());

    // The rendition operation is the file's OP; one outside 0 to 4 is taken as stop.
    for (const auto &[op, expected] : {std::pair{0, 0}, {1, 1}, {3, 3}, {4, 4}, {7, 1}, {-2, 1}}) {
        SCOPED_TRACE(op);
        link = convert(*doc, "<< /S /Rendition /OP " + std::to_string(op) + " /JS (play()) /AN 12 0 R >>");
        ASSERT_TRUE(as<Corvane::LinkRendition>(link));
        EXPECT_EQ(link->linkType(), Link::Rendition);
        EXPECT_EQ(as<Corvane::LinkRendition>(link)->action(), expected);
        EXPECT_EQ(as<Corvane::LinkRendition>(link)->script(), QStringLiteral("play()"));
        // These actions have no /R entry, so there is a script but no rendition object; callers
        // have to expect null here.
        EXPECT_EQ(as<Corvane::LinkRendition>(link)->rendition(), nullptr);
    }
    link = convert(*doc, "<< /S /Rendition /OP 0 /AN 12 0 R /R << /S /MR /C << /S /MCD /CT (video/mp4) "
                         "/D << /F (clip.mp4) >> >> >> >>");
    ASSERT_TRUE(as<Corvane::LinkRendition>(link)->rendition());
    EXPECT_EQ(as<Corvane::LinkRendition>(link)->rendition()->contentType(), QStringLiteral("video/mp4"));

    link = convert(*doc, "<< /S /SetOCGState /State [/OFF 12 0 R /Toggle 13 0 R] /PreserveRB false >>");
    ASSERT_TRUE(as<Corvane::LinkOCGState>(link));
    EXPECT_EQ(link->linkType(), Link::OCGState);
    const auto *ocg = static_cast<const Corvane::LinkOCGStatePrivate *>(Corvane::LinkPrivate::get(link.get()));
    // A name in /State opens a new group and the references after it belong to that group, so four
    // items make two entries. The size is asserted first because the next lines index the list.
    ASSERT_EQ(ocg->stateList.size(), 2u);
    EXPECT_EQ(ocg->stateList[1].st, ::LinkOCGState::Toggle);
    EXPECT_EQ(ocg->stateList[1].list, std::vector<Ref>{Ref({13, 0})});
    EXPECT_FALSE(ocg->preserveRB);

    link = convert(*doc, "<< /S /Hide /T (field) /H false >>");
    ASSERT_TRUE(as<Corvane::LinkHide>(link));
    EXPECT_EQ(link->linkType(), Link::Hide);
    EXPECT_EQ(as<Corvane::LinkHide>(link)->targets(), QStringList{QStringLiteral("field")});
    // The flag is inverted on the way: /H false means do not hide, so the link is a show action.
    EXPECT_TRUE(as<Corvane::LinkHide>(link)->isShowAction());

    link = convert(*doc, "<< /S /ResetForm /Fields [(a) 12 0 R /b] /Flags 1 >>");
    ASSERT_TRUE(as<Corvane::LinkResetForm>(link));
    EXPECT_EQ(link->linkType(), Link::ResetForm);
    const auto *reset = static_cast<const Corvane::LinkResetFormPrivate *>(Corvane::LinkPrivate::get(link.get()));
    // Fields may be given as a string, a reference or a name, and all end up as text in file
    // order: a reference is written out as "12 0 R" and a name loses its slash.
    EXPECT_EQ(reset->fieldNames, (QStringList{QStringLiteral("a"), QStringLiteral("12 0 R"), QStringLiteral("b")}));
    EXPECT_TRUE(reset->exclude);

    EXPECT_EQ(convert(*doc, "<< /S /Foo >>"), nullptr);
}

TEST(Link, NamedActionsMatchExactlyAndOthersWarn)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    using A = Corvane::LinkAction;
    const struct
    {
        const char *name;
        A::ActionType type;
    } names[] = {{"NextPage", A::NextPage},   {"PrevPage", A::PrevPage},
                 {"FirstPage", A::FirstPage}, {"LastPage", A::LastPage},
                 {"GoBack", A::GoBack},       {"GoForward", A::GoForward},
                 {"Quit", A::Quit},           {"GoToPage", A::GoToPage},
                 {"Find", A::Find},           {"FullScreen", A::FullScreen},
                 {"Print", A::Print},         {"Close", A::Close},
                 {"SaveAs", A::SaveAs}};
    // The names are case-sensitive and each has its own action type; the lower-case spelling
    // further down shows what happens to a near miss.
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        const std::unique_ptr<Link> link = convert(*doc, std::string("<< /S /Named /N /") + n.name + " >>");
        ASSERT_TRUE(as<A>(link));
        EXPECT_EQ(link->linkType(), Link::Action);
        EXPECT_EQ(as<A>(link)->actionType(), n.type);
    }
    // Installed only after the loop and cleared on construction, so the count below covers just
    // the conversion that follows. The previous message handler comes back when the test ends.
    frontendtest::QtMessageCapture warnings(QtWarningMsg);
    // An unknown name gives no link, and the actions after it are not even looked at.
    EXPECT_EQ(convert(*doc, "<< /S /Named /N /nextpage /Next << /S /Named /N /Later >> >>"), nullptr);
    // Exactly one warning also proves that the chain was not followed: /Later is an unknown name
    // too and would have added a second one.
    ASSERT_EQ(warnings.texts().size(), 1);
    EXPECT_EQ(warnings.texts().front().toStdString(), "Unhandled action name \"nextpage\"");
}

TEST(Link, NextLinksKeepTheirOrderAndTheirGaps)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    const std::unique_ptr<Link> link =
        convert(*doc,
                "<< /S /URI /URI (http://a/) /Next [<< /S /Named /N /Bogus >> << /S /Foo >>"
                " << /S /JavaScript /JS (x) /Next << /S /Named /N /Print >> >>] >>",
                QRectF(1, 2, 3, 4));
    ASSERT_TRUE(link);
    const QList<Link *> next = link->nextLinks();
    // The list has one place per entry of /Next. The unknown name and the unknown kind leave null
    // at 0 and 1 instead of closing up, so whoever walks the list must check each pointer.
    ASSERT_EQ(next.size(), 3);
    EXPECT_EQ(next[0], nullptr);
    EXPECT_EQ(next[1], nullptr);
    ASSERT_TRUE(next[2]);
    EXPECT_EQ(next[2]->linkType(), Link::JavaScript);
    // Chained links get the area of the link they hang from, since an action in /Next has no
    // rectangle of its own.
    EXPECT_EQ(next[2]->linkArea(), QRectF(1, 2, 3, 4));
    // A /Next that is a single dictionary and not an array gives a list of one, and chains nest to
    // further levels.
    ASSERT_EQ(next[2]->nextLinks().size(), 1);
    EXPECT_EQ(next[2]->nextLinks()[0]->linkType(), Link::Action);
}

TEST(Link, SubmitFormSendsTheWidgetsOfExportedTerminalFields)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    // The page's widget list numbers the widgets.
    std::unique_ptr<FormPageWidgets> widgets(frontendtest::coreDoc(*doc)->getPage(1)->getFormWidgets());
    ASSERT_TRUE(widgets);
    // The second argument is the widget's place among the widgets of page 1. Its /Annots lists 10,
    // 11 and 13 after the links, which do not count, so text1 is 0, noexp 1 and the kid 2.
    // Reordering /Annots changes these ids.
    const unsigned text1 = FormWidget::encodeID(1, 0), kid = FormWidget::encodeID(1, 2);
    const std::unique_ptr<Link> link =
        convert(*doc, "<< /S /SubmitForm /F << /F (http://example.org/submit) >> /Flags 4"
                      " /Fields [(text1) (noexp) (parent) (missing) (parent.kid) (10 0 R)] >>");
    const auto *submit = as<Corvane::LinkSubmitForm>(link);
    ASSERT_TRUE(submit);
    EXPECT_EQ(link->linkType(), Link::SubmitForm);
    // Six entries give three ids. The field marked against export and the missing one are dropped,
    // parent and parent.kid together give the kid once, and the last entry, a string that spells a
    // reference, finds text1 again. Order is kept and duplicates are not removed.
    EXPECT_EQ(submit->getFieldIds(),
              (QList<int>{static_cast<int>(text1), static_cast<int>(kid), static_cast<int>(text1)}));
    EXPECT_EQ(submit->getUrl(), QStringLiteral("http://example.org/submit"));
    EXPECT_EQ(submit->getFlags(), 4);

    // Without a form nothing is submitted.
    std::unique_ptr<Document> plain =
        Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf({testsupport::plainPage})));
    // The result is still a submit link with an empty field list, not null.
    const std::unique_ptr<Link> none = convert(*plain, "<< /S /SubmitForm /F (http://x/) /Fields [(text1)] >>");
    ASSERT_TRUE(as<Corvane::LinkSubmitForm>(none));
    EXPECT_TRUE(as<Corvane::LinkSubmitForm>(none)->getFieldIds().isEmpty());
}

TEST(Link, PageLinksHaveNormalisedAreasInAnnotationOrder)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    const std::vector<std::unique_ptr<Link>> links = doc->page(0)->links();
    // The link without an action and the one of an unknown kind are left out.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->linkType(), Link::Browse);
    // The area starts at the rectangle's lower edge, so its height is negative: y is (300 - 0) /
    // 300 = 1 and the height 0 - 1 = -1. Code that needs a proper rectangle has to call
    // normalized() first.
    EXPECT_EQ(links[0]->linkArea(), QRectF(0, 1, 1, -1));
    ASSERT_EQ(links[1]->linkType(), Link::Goto);
    // For /Rect [100 50 200 80], x is 100 / 400 = 0.25, y is (300 - 50) / 300, the width is 100 /
    // 400 and the height (300 - 80) / 300 less that y.
    EXPECT_EQ(links[1]->linkArea(), QRectF(0.25, 250.0 / 300, 0.25, 220.0 / 300 - 250.0 / 300));
    expectDestination(static_cast<const Corvane::LinkGoto &>(*links[1]).destination(),
                      {2, 2, 0, 0, 0, 0, 0, false, false, false, ""});

    // The turned page divides by its displayed size, 300 wide and 400 high: (x, y) shows at (y, x).
    const std::vector<std::unique_ptr<Link>> turned = doc->page(1)->links();
    ASSERT_EQ(turned.size(), 1u);
    // The same /Rect as on page 1. Under the rotation y is not flipped, so the height comes out
    // positive: x runs from 50 to 80 of 300 and y from 100 to 200 of 400. Destinations differ, as
    // they divide by the unturned size.
    EXPECT_EQ(turned[0]->linkArea(), QRectF(50.0 / 300, 100.0 / 400, 30.0 / 300, 100.0 / 400));

    std::unique_ptr<Document> plain =
        Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf({testsupport::plainPage})));
    EXPECT_TRUE(plain->page(0)->links().empty());
}

TEST(Link, PageAndDocumentActions)
{
    std::unique_ptr<Document> doc = loadLinkDocument();
    ASSERT_TRUE(doc);
    const std::unique_ptr<Link> open = doc->page(0)->action(Page::Opening);
    ASSERT_TRUE(as<Corvane::LinkAction>(open));
    EXPECT_EQ(as<Corvane::LinkAction>(open)->actionType(), Corvane::LinkAction::NextPage);
    // An action that a page event triggers has no place on the page, so its area is the null
    // rectangle.
    EXPECT_TRUE(open->linkArea().isNull());
    EXPECT_EQ(doc->page(0)->action(Page::Closing), nullptr);
    EXPECT_EQ(doc->page(1)->action(Page::Opening), nullptr);

    const std::unique_ptr<Link> willClose = doc->additionalAction(Document::WillClose);
    ASSERT_TRUE(as<Corvane::LinkJavaScript>(willClose));
    EXPECT_EQ(as<Corvane::LinkJavaScript>(willClose)->script(), QStringLiteral("closing"));
    // No /WS entry in the catalog's /AA gives null; an entry that is there but cannot be
    // converted, checked next, gives null as well, so callers cannot tell the two apart.
    EXPECT_EQ(doc->additionalAction(Document::WillSave), nullptr);
    // A named action the frontend does not know.
    EXPECT_EQ(doc->additionalAction(Document::DidPrint), nullptr);
    EXPECT_EQ(doc->additionalAction(static_cast<Document::DocumentAdditionalActionsType>(5)), nullptr);
}

TEST(LinkDestination, DescriptionsRoundTripAndShortOnesKeepTheDefaults)
{
    const LinkDestination defaults{QString()};
    // The text form has ten fields: kind, page, four positions, zoom and the three change flags.
    // An empty description gives the default values, which are also what an unresolved name has.
    EXPECT_EQ(defaults.toString().toStdString(), "1;0;0;0;0;0;1;1;1;0");
    EXPECT_EQ(LinkDestination(QStringLiteral("2;5;0.1;0.2;0.3;0.4;1.5;0;1;1")).toString().toStdString(),
              "2;5;0.1;0.2;0.3;0.4;1.5;0;1;1");
    // Nine fields are one too few, and then none of them is used, not even the readable ones: the
    // whole destination falls back to the defaults.
    EXPECT_EQ(LinkDestination(QStringLiteral("2;5;0.1;0.2;0.3;0.4;1.5;0;1")).toString(), defaults.toString());
    // Six significant digits; what does not read as a number is 0.
    EXPECT_EQ(LinkDestination(QStringLiteral("3;x;0.123456789;;1e300;-0.5;2;7;0;0;extra")).toString().toStdString(),
              "3;0;0.123457;0;1e+300;-0.5;2;1;0;0");

    // Copies share the values.
    LinkDestination copy = defaults;
    // Assigning to the copy gives it other values but must leave the object it was copied from
    // alone, as the two checks below show.
    copy = LinkDestination(QStringLiteral("4;2;0;0;0;0;1;0;0;0"));
    EXPECT_EQ(copy.kind(), LinkDestination::FitV);
    EXPECT_EQ(defaults.kind(), LinkDestination::XYZ);
}

} // namespace

namespace {

// One line of links-oracle.txt: what PyMuPDF's get_links gives for a link of links.pdf.
struct OracleLink
{
    // Counted from 1, like the target; the test subtracts 1 to index pages and links.
    int page = 0;
    int kind = 0; // 1 go-to, 2 URI, 3 launch, 4 named destination, 5 remote go-to
    // In fractions of the displayed page, as the link areas are, but with its edges already in
    // ascending order.
    QRectF area;
    int target = 0;
    // In points down from the top of the target page; negative means there is no top to compare.
    double top = -1;
    std::string what;
};

// Reads words without regard to line ends. Each record therefore needs all nine values after its
// tag, the last one a single word without spaces; a missing one would swallow the tag of the next
// record and shift everything behind it. The tag itself is not looked at.
std::vector<OracleLink> readLinkOracle()
{
    std::vector<OracleLink> links;
    std::istringstream in(testsupport::readFile(frontendtest::fixturePath("links-oracle.txt")));
    std::string tag;
    while (in >> tag) {
        OracleLink l;
        double x0, y0, x1, y1;
        in >> l.page >> l.kind >> x0 >> y0 >> x1 >> y1 >> l.target >> l.top >> l.what;
        // Built from two corners, not from a corner and a size, because the record holds the right
        // and bottom edges.
        l.area = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        links.push_back(l);
    }
    return links;
}

// The links of links.pdf (made by pikepdf) against PyMuPDF's: the same areas within a point, the same kinds
// (PyMuPDF's named destinations are ours resolved, its go-to for a NextPage action is our viewer action), target
// pages, tops within a point, URIs and files; and the links PyMuPDF does not list are ours too.
TEST(Link, PageLinksAgreeWithPyMuPDF)
{
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("links.pdf"));
    ASSERT_TRUE(doc);
    const std::vector<OracleLink> oracle = readLinkOracle();
    // Fixes the number of records, so that an empty or cut-off text file cannot make the loop
    // below pass without comparing anything.
    ASSERT_EQ(oracle.size(), 10u);
    // Owns the links of all pages for the whole test; match and first below only borrow from it.
    std::vector<std::vector<std::unique_ptr<Link>>> ours;
    for (int i = 0; i < doc->numPages(); ++i) {
        ours.push_back(doc->page(i)->links());
    }
    ASSERT_EQ(ours.size(), 3u);
    // Sixteen links in all against ten records; the six left over are the ones checked one by one
    // after the loop.
    EXPECT_EQ(ours[0].size(), 13u);
    EXPECT_EQ(ours[1].size(), 2u);
    EXPECT_EQ(ours[2].size(), 1u);

    for (const OracleLink &o : oracle) {
        SCOPED_TRACE("page " + std::to_string(o.page) + " " + o.what + " kind " + std::to_string(o.kind));
        const QSizeF size = doc->page(o.page - 1)->pageSizeF();
        const Link *match = nullptr;
        for (const std::unique_ptr<Link> &l : ours[static_cast<size_t>(o.page - 1)]) {
            // Our areas can have a negative height, so they are put in order before edges are
            // compared.
            const QRectF a = l->linkArea().normalized();
            // Differences are fractions of a side, so each is multiplied by the page size to give
            // points. On a side of 600 points, a difference of 0.001 is 0.6 points and still
            // matches.
            if (std::abs(a.left() - o.area.left()) * size.width() <= 1 &&
                std::abs(a.right() - o.area.right()) * size.width() <= 1 &&
                std::abs(a.top() - o.area.top()) * size.height() <= 1 &&
                std::abs(a.bottom() - o.area.bottom()) * size.height() <= 1) {
                match = l.get();
            }
        }
        ASSERT_TRUE(match);
        switch (o.kind) {
        case 1:
        case 4:
        case 5: {
            // Here the record shows a plain go-to whose target must be the page after the link's
            // own.
            if (match->linkType() == Link::Action) {
                EXPECT_EQ(static_cast<const Corvane::LinkAction *>(match)->actionType(), Corvane::LinkAction::NextPage);
                EXPECT_EQ(o.target, o.page + 1);
                break;
            }
            ASSERT_EQ(match->linkType(), Link::Goto);
            const auto *go = static_cast<const Corvane::LinkGoto *>(match);
            EXPECT_EQ(go->isExternal(), o.kind == 5);
            EXPECT_EQ(go->fileName().toStdString(), o.kind == 5 ? o.what : "");
            const LinkDestination d = go->destination();
            EXPECT_TRUE(d.destinationName().isEmpty());
            // For a named destination the record's target is not compared; the empty name above
            // already shows that the link was resolved.
            if (o.kind != 4) {
                EXPECT_EQ(d.pageNumber(), o.target);
            }
            if (o.top >= 0) {
                // The top is normalised by the target's crop box as stored, not as displayed.
                const ::Page *target = frontendtest::coreDoc(*doc)->getPage(d.pageNumber());
                ASSERT_TRUE(target);
                // Undoes the normalisation: a top of 50 / 300 on a crop box 300 high is 50 points
                // again, the unit of the record.
                EXPECT_NEAR(d.top() * target->getCropHeight(), o.top, 1);
            }
            break;
        }
        case 2:
            ASSERT_EQ(match->linkType(), Link::Browse);
            EXPECT_EQ(static_cast<const Corvane::LinkBrowse *>(match)->url().toStdString(), o.what);
            break;
        case 3:
            ASSERT_EQ(match->linkType(), Link::Execute);
            EXPECT_EQ(static_cast<const Corvane::LinkExecute *>(match)->fileName().toStdString(), o.what);
            break;
        default:
            ADD_FAILURE() << "unexpected kind";
        }
    }

    // What PyMuPDF leaves out: the Dests-dictionary name, the undefined name, the script with its Next chain, the
    // hide, reset and sound actions, in annotation order.
    const std::vector<std::unique_ptr<Link>> &first = ours[0];
    EXPECT_EQ(first[2]->linkType(), Link::Goto);
    EXPECT_EQ(static_cast<const Corvane::LinkGoto &>(*first[2]).destination().pageNumber(), 1);
    EXPECT_EQ(first[7]->linkType(), Link::JavaScript);
    ASSERT_EQ(first[7]->nextLinks().size(), 2);
    // The first entry of the chain could not be converted and keeps its place as null.
    EXPECT_EQ(first[7]->nextLinks()[0], nullptr);
    EXPECT_EQ(first[7]->nextLinks()[1]->linkType(), Link::Browse);
    EXPECT_EQ(static_cast<const Corvane::LinkGoto &>(*first[8]).destination().destinationName().toStdString(),
              "nowhere");
    EXPECT_EQ(first[9]->linkType(), Link::Hide);
    EXPECT_EQ(first[10]->linkType(), Link::ResetForm);
    EXPECT_EQ(first[11]->linkType(), Link::Sound);

    const std::unique_ptr<Link> open = doc->page(0)->action(Page::Opening);
    // The type is asserted before the unchecked cast that follows, and the null test comes first
    // because a page without such an action gives null.
    ASSERT_TRUE(open && open->linkType() == Link::Action);
    EXPECT_EQ(static_cast<const Corvane::LinkAction &>(*open).actionType(), Corvane::LinkAction::LastPage);
    const std::unique_ptr<Link> close = doc->page(0)->action(Page::Closing);
    ASSERT_TRUE(close && close->linkType() == Link::JavaScript);
    EXPECT_EQ(static_cast<const Corvane::LinkJavaScript &>(*close).script(), QStringLiteral("bye"));
}

} // namespace
