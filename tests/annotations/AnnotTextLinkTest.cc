// Sticky notes and links: what they read, what the notes write and the icons they draw, and the border a link
// hands to the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotDrawings.h"
#include "annotations/AnnotLink.h"
#include "annotations/AnnotText.h"
#include "graphics/GfxPath.h"
#include "graphics/GfxState.h"
#include "tests/annotations/GeneratedAppearances.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;
using testsupport::printObject;

// The index counts from 0 through the page's whole annotation list, whatever the subtypes. The
// result is null when the annotation there is of another class, so a caller that dereferences it
// has to check first.
template <typename T> T *annotAs(PDFDoc *doc, int i = 0)
{
    return dynamic_cast<T *>(annotOf(doc, i));
}

// Turns the null that the lookup gives for an unknown name into an empty string, because a
// std::string must not be built from a null pointer. Expected contents can then be put together
// the same way for known and unknown icons.
std::string noteIcon(const char *name)
{
    const char *drawing = findNoteIconDrawing(name);
    return drawing ? drawing : "";
}

// Builds each note straight from a parsed dictionary, with a null object in place of a reference,
// so only the reading of the entries is under test and nothing is drawn.
TEST(AnnotText, ReadsOpenIconAndTheStateOfItsModel)
{
    struct Case
    {
        std::string entries;
        bool open;
        std::string icon;
        AnnotText::NoteState state;
    };
    // An entry of the wrong type counts as absent: /Open 1 is no boolean and /Name (Key) no name.
    // The model picks the default state: Review without a usable state gives None, Marked gives
    // Marked. A state that belongs to the other model gives Unknown, while a word neither model
    // has falls back to None under Review. Without a string model that is known, the state is not
    // used at all.
    const Case cases[] = {
        {"", false, "Note", AnnotText::stateUnknown},
        {"/Open true /Name /Key", true, "Key", AnnotText::stateUnknown},
        {"/Open 1 /Name (Key)", false, "Note", AnnotText::stateUnknown},
        {"/Name /Frobnicate", false, "Frobnicate", AnnotText::stateUnknown},
        {"/StateModel (Review) /State (Accepted)", false, "Note", AnnotText::stateAccepted},
        {"/StateModel (Review) /State (Rejected)", false, "Note", AnnotText::stateRejected},
        {"/StateModel (Review) /State (Cancelled)", false, "Note", AnnotText::stateCancelled},
        {"/StateModel (Review) /State (Completed)", false, "Note", AnnotText::stateCompleted},
        {"/StateModel (Review) /State (None)", false, "Note", AnnotText::stateNone},
        {"/StateModel (Review)", false, "Note", AnnotText::stateNone},
        {"/StateModel (Review) /State (Marked)", false, "Note", AnnotText::stateUnknown},
        {"/StateModel (Review) /State (Whatever)", false, "Note", AnnotText::stateNone},
        {"/StateModel (Marked) /State (Unmarked)", false, "Note", AnnotText::stateUnmarked},
        {"/StateModel (Marked)", false, "Note", AnnotText::stateMarked},
        {"/StateModel (Marked) /State (Accepted)", false, "Note", AnnotText::stateUnknown},
        {"/State (Accepted)", false, "Note", AnnotText::stateUnknown},
        {"/StateModel /Review /State (Accepted)", false, "Note", AnnotText::stateUnknown},
        {"/StateModel (Other) /State (Accepted)", false, "Note", AnnotText::stateUnknown},
        {"/StateModel (Review) /State /Accepted", false, "Note", AnnotText::stateNone},
    };
    std::unique_ptr<PDFDoc> doc = pageOf({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        AnnotText note(doc.get(), testsupport::parseObject("<< /Subtype /Text /Rect [0 0 10 10] " + c.entries + " >>"),
                       Object(objNull));
        EXPECT_EQ(note.getType(), Annot::typeText);
        EXPECT_EQ(note.getOpen(), c.open);
        EXPECT_EQ(note.getIcon(), c.icon);
        EXPECT_EQ(note.getState(), c.state);
    }
}

// Covers a note read from a page and one made from a rectangle. In both, the two extra flag bits
// exist in memory only and the F entry stays as it was.
TEST(AnnotText, IsAlwaysUnscaledAndUprightWithoutRewritingItsFlags)
{
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Text /Rect [0 0 10 10] /F 4 >>"}, {}, "/Rotate 90");
    Annot *stored = annotOf(doc.get());
    // 0x1c is the stored 4 (print) with 0x08 (no zoom) and 0x10 (no rotate) added.
    EXPECT_EQ(stored->getFlags(), 0x1cu);
    EXPECT_EQ(entryOf(*stored, "F"), "4");
    // The page is turned by 90, and 270 more completes the full turn that leaves the note upright.
    EXPECT_EQ(stored->getRotation(), 270);

    AnnotText made(doc.get(), PDFRectangle(0, 0, 10, 10));
    // With no F entry to start from, only the two added bits remain: 0x08 + 0x10 = 0x18. The entry
    // itself reads as null, so the flags were not written, though Subtype was.
    EXPECT_EQ(made.getFlags(), 0x18u);
    EXPECT_EQ(entryOf(made, "F"), "null");
    EXPECT_EQ(entryOf(made, "Subtype"), "/Text");
}

TEST(AnnotText, SettersWriteTheirEntries)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Text /Rect [0 0 10 10] >>"});
    auto *note = annotAs<AnnotText>(doc.get());
    ASSERT_NE(note, nullptr);
    // The note needs an appearance before any setter runs, otherwise the checks that a setter
    // keeps or drops it would show nothing.
    drawPage(doc.get());
    ASSERT_TRUE(note->getAppearance().isStream());

    // The name it has, or the empty one that stands for it, changes nothing.
    note->setIcon("Note");
    note->setIcon("");
    // Note is the default name, so asking for it again leaves the dictionary without a Name entry,
    // keeps the drawn appearance and does not mark the note as modified. The drawing above did not
    // mark it either.
    EXPECT_EQ(entryOf(*note, "Name"), "null");
    EXPECT_TRUE(note->getAppearance().isStream());
    EXPECT_FALSE(generated::isMarkedModified(doc.get(), *note));

    // A real change does three things together: it updates the icon in memory, writes Name and
    // discards the old appearance, which would still show the previous icon.
    note->setIcon("Key");
    EXPECT_EQ(note->getIcon(), "Key");
    EXPECT_EQ(entryOf(*note, "Name"), "/Key");
    EXPECT_TRUE(note->getAppearance().isNullObject()) << "drawn again at the next use";
    drawPage(doc.get());
    // Searches for the drawing as a part of the content, since the colour and the q/Q pair
    // surround it.
    EXPECT_NE(contentOf(note->getAppearance()).find(noteIcon("Key")), std::string::npos);

    // The same call that did nothing above now changes Key to Note, so the default name is written
    // out instead of the entry being removed.
    note->setIcon("");
    EXPECT_EQ(entryOf(*note, "Name"), "/Note");
    note->setOpen(true);
    EXPECT_TRUE(note->getOpen());
    EXPECT_EQ(entryOf(*note, "Open"), "true");
    EXPECT_TRUE(generated::isMarkedModified(doc.get(), *note));
}

TEST(AnnotText, DrawsItsIconIn24UnitsFromTheTopLeftCorner)
{
    struct Case
    {
        std::string entries;
        std::string content;
    };
    // The number of components in C chooses the fill operator: one gives g, three rg and four k,
    // each value with five decimals. The white used without a colour is written as plain 1 1 1 rg.
    // A missing Name draws the Note icon.
    const Case cases[] = {
        // Without a colour, or with a transparent one, the frame is white.
        {"/Name /Comment", "q\n1 1 1 rg\n" + noteIcon("Comment") + "Q\n"},
        {"/Name /Comment /C []", "q\n1 1 1 rg\n" + noteIcon("Comment") + "Q\n"},
        {"/C [1 0.5 0]", "q\n1.00000 0.50000 0.00000 rg\n" + noteIcon("Note") + "Q\n"},
        {"/C [0.25]", "q\n0.25000 g\n" + noteIcon("Note") + "Q\n"},
        {"/Name /Check /C [0 0 0 1]", "q\n0.00000 0.00000 0.00000 1.00000 k\n" + noteIcon("Check") + "Q\n"},
        // Names compare exactly; an unknown one draws nothing.
        {"/Name /Foo", "q\n1 1 1 rg\nQ\n"},
        {"/Name /comment", "q\n1 1 1 rg\nQ\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // Each case gets a document of its own with a rectangle of 100 by 50, far from the icon's
        // square shape, so any scaling to the rectangle would show in the matrix.
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Text /Rect [50 50 150 100] " + c.entries + " >>"});
        // Drawing comes before the appearance is fetched, because the note generates it while the
        // page is drawn. The recorded calls then give the placement: the left edge 50, and the top
        // edge 100 less the icon's 24 units, which is 76.
        const std::vector<std::string> calls = drawPage(doc.get());
        Annot *note = annotOf(doc.get());
        const Object appearance = note->getAppearance();
        EXPECT_EQ(printObject(appearance), "stream << /Length " + std::to_string(c.content.size()) +
                                               " /Subtype /Form /BBox [0 0 24 24] >>");
        EXPECT_EQ(contentOf(appearance), c.content);
        EXPECT_EQ(entryOf(*note, "AP"), "null") << "kept in memory";
        // Placed at (50, 76), unscaled, whatever the rectangle.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "updateCTM 1 0 0 1 50 76"), calls.end())
            << testing::PrintToString(calls);
    }
}

// Overlapping parts of an icon would show through each other if each were painted at half opacity.
// The icon is therefore painted into a transparency group, and the opacity is applied once to the
// result.
TEST(AnnotText, DrawsItsIconAsOneGroupBelowFullOpacity)
{
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Text /Rect [0 0 30 30] /CA 0.5 /Name /Circle >>"});
    drawPage(doc.get());
    const Object appearance = annotOf(doc.get())->getAppearance();
    EXPECT_EQ(contentOf(appearance), "/GS0 gs\n/Fm0 Do");
    // CA governs strokes and ca fills and painted forms, so the one opacity of the note has to be
    // set as both.
    EXPECT_EQ(printObject(resourceOf(appearance, "ExtGState", "GS0")), "<< /CA 0.5 /ca 0.5 >>");
    const Object group = resourceOf(appearance, "XObject", "Fm0");
    EXPECT_EQ(printObject(group.streamGetDict()->lookup("Group")), "<< /S /Transparency >>");
    // The group holds the same content an opaque note would have; the opacity appears only in the
    // outer stream.
    EXPECT_EQ(contentOf(group), "q\n1 1 1 rg\n" + noteIcon("Circle") + "Q\n");
}

//------------------------------------------------------------------------
// Links
//------------------------------------------------------------------------

std::string describeAction(const LinkAction *action)
{
    // Stands both for a link without an action and for one whose destination or action could not
    // be read.
    if (!action) {
        return "none";
    }
    switch (action->getActionType()) {
    case actionGoTo: {
        // A GoTo action holds either an explicit destination or a name. A null destination means
        // the name is the one to read. Page numbers count from 1 here, so /Dest [0 /Fit] is
        // described as page 1.
        const LinkDest *dest = static_cast<const LinkGoTo *>(action)->getDest();
        return dest ? "goto page " + std::to_string(dest->getPageNum())
                    : "goto " + static_cast<const LinkGoTo *>(action)->getNamedDest()->toStr();
    }
    case actionURI:
        return "uri " + static_cast<const LinkURI *>(action)->getURI();
    default:
        return "kind " + std::to_string(action->getActionType());
    }
}

TEST(AnnotLink, ReadsItsActionHighlightModeQuadrilateralsAndBorder)
{
    struct Case
    {
        std::string entries;
        std::string action;
        AnnotLink::HighlightMode mode;
        // -1 means the link has no quadrilaterals object, 0 that it has an empty one.
        int quads;
        std::string border; // type and width
    };
    // Dest takes precedence over A unless it is null, and BS over Border. Unknown or mistyped
    // highlight modes fall back to invert. Eight numbers make one quadrilateral, so 16 give 2,
    // while 3 numbers give an object with none.
    const Case cases[] = {
        {"/Dest [0 /Fit] /A << /S /URI /URI (http://a.org/) >>", "goto page 1", AnnotLink::highlightInvert, -1,
         "bs 1"},
        {"/A << /S /URI /URI (http://a.org/) >>", "uri http://a.org/", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/Dest null /A << /S /URI /URI (http://a.org/) >>", "uri http://a.org/", AnnotLink::highlightInvert, -1,
         "bs 1"},
        {"/Dest (chapter1)", "goto chapter1", AnnotLink::highlightInvert, -1, "bs 1"},
        // A destination that cannot be followed still wins.
        {"/Dest 5 /A << /S /URI /URI (http://a.org/) >>", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/A << /S /URI >>", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/H /N", "none", AnnotLink::highlightNone, -1, "bs 1"},
        {"/H /O", "none", AnnotLink::highlightOutline, -1, "bs 1"},
        {"/H /P", "none", AnnotLink::highlightPush, -1, "bs 1"},
        {"/H /I", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/H /X", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/H /Invert", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/H (N)", "none", AnnotLink::highlightInvert, -1, "bs 1"},
        {"/QuadPoints [0 10 10 10 0 0 10 0 10 10 20 10 10 0 20 0]", "none", AnnotLink::highlightInvert, 2, "bs 1"},
        {"/QuadPoints [0 10 10]", "none", AnnotLink::highlightInvert, 0, "bs 1"},
        {"/Border [0 0 2]", "none", AnnotLink::highlightInvert, -1, "array 2"},
        {"/Border [0 0 2] /BS << /W 3 >>", "none", AnnotLink::highlightInvert, -1, "bs 3"},
        {"/BS 7", "none", AnnotLink::highlightInvert, -1, "bs 1"},
    };
    std::unique_ptr<PDFDoc> doc = pageOf({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        AnnotLink link(doc.get(), testsupport::parseObject("<< /Subtype /Link /Rect [0 0 10 10] " + c.entries + " >>"),
                       Object(objNull));
        EXPECT_EQ(link.getType(), Annot::typeLink);
        EXPECT_EQ(describeAction(link.getAction()), c.action);
        EXPECT_EQ(link.getHighlightMode(), c.mode);
        EXPECT_EQ(link.getQuadrilaterals() ? link.getQuadrilaterals()->getQuadrilateralsLength() : -1, c.quads);
        // A link has a border object even when its dictionary describes none: the default is of
        // the BS type with width 1.
        ASSERT_NE(link.getBorder(), nullptr);
        EXPECT_EQ(std::string(link.getBorder()->getType() == AnnotBorder::typeBS ? "bs " : "array ") +
                      testing::PrintToString(link.getBorder()->getWidth()),
                  c.border);
    }
}

// A page's links are its list's Link annotations in list order, the same objects, kept alive by the link list
// after the page drops them; the device sees each one through processLinks.
TEST(AnnotLink, PageLinksShareTheListsLinkAnnotationsInOrder)
{
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://a.org/) >> >>",
                "<< /Subtype /Text /Rect [20 20 30 30] >>", "<< /Subtype /Link /Rect [40 40 50 50] /Dest [0 /Fit] >>"});
    Annots *annots = doc->getPage(1)->getAnnots();
    // The note at index 1 must be passed over, so the expected links are those at 0 and 2.
    // Comparing pointers shows that they are the same objects and not copies with equal contents.
    const std::vector<AnnotLink *> expected = {annotAs<AnnotLink>(doc.get(), 0), annotAs<AnnotLink>(doc.get(), 2)};
    const auto pointers = [](const Links &links) {
        std::vector<AnnotLink *> all;
        for (int i = 0; i < links.getNumLinks(); ++i) {
            all.push_back(links.getLink(i));
        }
        return all;
    };
    EXPECT_EQ(pointers(*doc->getPage(1)->getLinks()), expected);
    EXPECT_EQ(pointers(*doc->getLinks(1)), expected);
    EXPECT_EQ(pointers(Links(annots)), expected);
    EXPECT_EQ(Links(nullptr).getNumLinks(), 0);
    // The document has one page and pages count from 1. Numbers outside that range still give a
    // link list, an empty one, so the result can be used without a null check.
    for (int missing : {0, 2, -1}) {
        EXPECT_EQ(doc->getLinks(missing)->getNumLinks(), 0) << missing;
    }

    struct LinkDevice : testsupport::RecordingOutputDev
    {
        void processLink(AnnotLink *link) override { seen.push_back(link); }
        std::vector<AnnotLink *> seen;
    };
    LinkDevice dev;
    // A page that does not exist hands over nothing. This runs first, so the links seen afterwards
    // come from page 1 alone.
    doc->processLinks(&dev, 2);
    EXPECT_TRUE(dev.seen.empty());
    doc->processLinks(&dev, 1);
    EXPECT_EQ(dev.seen, expected);

    // Both owners are taken before the removal: the link list, and a copy of the shared pointer. A
    // reference into the page's list would not outlive the removal of its element.
    const std::unique_ptr<Links> links = doc->getLinks(1);
    const std::shared_ptr<Annot> first = annots->getAnnots()[0];
    doc->getPage(1)->removeAnnot(first);
    // The page builds its links anew from what remains. The temporary lists made here and above
    // are gone by the end of their statements, so they do not add to the use count checked next.
    ASSERT_EQ(doc->getLinks(1)->getNumLinks(), 1);
    // Only the link list and this test hold the removed link now.
    EXPECT_EQ(first.use_count(), 2);
    EXPECT_EQ(describeAction(links->getLink(0)->getAction()), "uri http://a.org/");
    EXPECT_EQ(links->getLink(0)->getRect().x2, 10);
}

// Records the width and the corners of every stroked path.
class StrokeRecorder : public testsupport::RecordingOutputDev
{
public:
    // Replaces the base class's handling without calling it, so a stroke ends up only in this
    // list.
    void stroke(GfxState *state) override
    {
        // The width is recorded in user space as the state holds it, while the points below are
        // converted to device space.
        std::string entry = "stroke " + testing::PrintToString(state->getLineWidth());
        const GfxPath *path = state->getPath();
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            const GfxSubpath *sub = path->getSubpath(i);
            for (int j = 0; j < sub->getNumPoints(); ++j) {
                const double *m = state->getCTM();
                const double ux = sub->getX(j), uy = sub->getY(j);
                // Applies the current matrix to the point. On a page 200 high drawn top down at 72
                // dpi, y becomes 200 - y, so the corner (10, 20) is recorded as 10,180.
                const double x = m[0] * ux + m[2] * uy + m[4], y = m[1] * ux + m[3] * uy + m[5];
                entry += " " + testing::PrintToString(x) + "," + testing::PrintToString(y);
            }
        }
        strokes.push_back(entry);
    }
    std::vector<std::string> strokes;
};

// A solid border is a closed path, so its first corner appears again as the fifth point. The
// underline style strokes the bottom edge only, and its BS width 2 replaces the 3 from Border. A
// width of 0 and the hidden flag (F 2) both give no stroke.
TEST(AnnotLink, HandsItsBorderToTheInterpreter)
{
    struct Case
    {
        std::string entries;
        std::vector<std::string> strokes;
    };
    // The page is 200 high and drawn top down: the link's corners (10, 20) and (50, 60).
    const Case cases[] = {
        {"", {"stroke 1 10,180 50,180 50,140 10,140 10,180"}},
        {"/Border [0 0 3]", {"stroke 3 10,180 50,180 50,140 10,140 10,180"}},
        {"/Border [0 0 3] /BS << /W 2 /S /U >>", {"stroke 2 10,180 50,180"}},
        {"/Border [0 0 0]", {}},
        {"/F 2", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Link /Rect [10 20 50 60] " + c.entries + " >>"});
        StrokeRecorder dev;
        // At 72 dpi without rotation one user unit is one device unit, which keeps the expected
        // coordinates whole.
        doc->displayPage(&dev, 1, 72, 72, 0, true, false, false);
        EXPECT_EQ(dev.strokes, c.strokes);
    }
}

} // namespace
