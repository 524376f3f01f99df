/*
 * Checks how Gfx runs form streams: which device calls they cause, in which order, and whether the
 * graphics state and resources are back in place afterwards. Each test builds a small PDF, fetches
 * the stream or dictionary under test as object 5, and calls drawForm, doSoftMask or
 * checkTransparencyGroup on the interpreter directly. Results are read from the recording device's
 * log of strings, from an onCall hook that inspects the state while a call is being made, and from
 * captured error messages. Where messages matter, the ErrorCapture is created before the page, so
 * errors from building it would show up too.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Function.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::OnePage;
using testsupport::ErrorCapture;
using testsupport::PdfBuilder;
using testsupport::RecordingOutputDev;

// A page of 200 × 100 at 72 dpi (CTM [1 0 0 -1 0 100] on the top-down recording device) whose objects 5
// onward are `extra`, with an interpreter made for it and the device's log cleared after the page set-up.
struct FormPage
{
    explicit FormPage(const std::vector<std::string> &extra) : page("", "<< >>", extra), gfx(page.makeGfx(&dev))
    {
        dev.calls.clear();
    }

    // Numbering starts at 5, so object(5) is extra[0] and object(6) is extra[1].
    Object object(int num) { return page.doc->getXRef()->fetch(num, 0); }

    // The declaration order matters: the constructor hands &dev to makeGfx, so dev must exist
    // before gfx. Destruction runs the other way, so the interpreter goes before the device and
    // the document it was made with.
    OnePage page;
    RecordingOutputDev dev;
    std::unique_ptr<Gfx> gfx;
};

// Copies the six matrix entries into a vector, so that EXPECT_EQ compares and prints values; on
// the raw pointers it would compare addresses. The copy also keeps a matrix seen inside a hook
// after the state has moved on.
std::vector<double> ctmOf(const double *m)
{
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

//------------------------------------------------------------------------
// drawForm
//------------------------------------------------------------------------

TEST(GfxDrawForm, RunsTheStreamInItsOwnSpaceAndPutsEverythingBack)
{
    FormPage p({PdfBuilder::stream("", "q Q")});
    Object form = p.object(5);
    GfxState *const before = p.gfx->getState();
    GfxResources *const resources = p.gfx->getResources();
    // Clip box first, then base matrix. The form matrix takes the bbox 0 0 50 40 to x 10..110 and
    // y 20..100, and the page's flip y' = 100 - y turns the latter into 0..80. The same product
    // gives the base matrix: the scale 2 becomes -2 in y, and the offset 20 becomes 100 - 20 = 80.
    const double clipAndBaseAtEntry[] = {10, 0, 110, 80, 2, 0, 0, -2, 10, 80};
    std::vector<double> inside;
    p.dev.onCall = [&](const std::string &entry) {
        // The first saveState is drawForm's own frame; the second comes from the stream's q, when
        // clip, base matrix and resources are all set up. The entry being reported is already
        // counted. If the hook never matched, `inside` would stay empty and the comparison below
        // would fail.
        if (entry == "saveState" && p.dev.count("saveState") == 2) {
            double x0, y0, x1, y1;
            p.gfx->getState()->getClipBBox(&x0, &y0, &x1, &y1);
            inside = {x0, y0, x1, y1};
            const std::vector<double> base = ctmOf(GfxTestAccess::baseMatrix(*p.gfx));
            inside.insert(inside.end(), base.begin(), base.end());
            EXPECT_NE(p.gfx->getResources(), resources) << "the stream resolves names in a node of its own first";
        }
    };

    p.gfx->drawForm(&form, nullptr, {2, 0, 0, 2, 10, 20}, {0, 0, 50, 40});

    EXPECT_EQ(p.dev.calls, (std::vector<std::string>{"saveState", "updateCTM 2 0 0 2 10 20", "clip", "saveState",
                                                     "restoreState", "restoreState"}));
    EXPECT_EQ(inside, std::vector<double>(std::begin(clipAndBaseAtEntry), std::end(clipAndBaseAtEntry)))
        << "clipped to the bbox under the form matrix, patterns based on the form's space";
    // Compares pointers: the very state object that was current before must be current again, not
    // merely an equal one.
    EXPECT_EQ(p.gfx->getState(), before);
    EXPECT_EQ(p.gfx->getResources(), resources);
    EXPECT_EQ(ctmOf(GfxTestAccess::baseMatrix(*p.gfx)), (std::vector<double>{1, 0, 0, -1, 0, 100}));
    EXPECT_EQ(ctmOf(p.gfx->getState()->getCTM()), (std::vector<double>{1, 0, 0, -1, 0, 100}));
}

struct GroupCase
{
    // The six flags stand in the order in which drawForm takes them; withTransfer selects between
    // the identity function and null.
    bool transpGroup;
    bool softMask;
    bool isolated;
    bool knockout;
    bool alpha;
    bool withTransfer;
    std::vector<std::string> calls;
};

TEST(GfxDrawForm, GroupsOpenOnANeutralStateAndArePaintedWithTheOuterOne)
{
    // Without a group nothing is reset, although the outer state has a blend mode and opacities
    // that are not neutral.
    const std::vector<std::string> plain = {"saveState", "updateCTM 1 0 0 1 0 0", "clip",
                                            "saveState", "restoreState",          "restoreState"};
    // The calls around a group opened with `begin` and closed with `last`.
    auto grouped = [](const std::string &begin, const std::string &last) {
        // The resets follow the clip and precede the group, so they fall inside drawForm's saved
        // frame. `last` comes after the final restoreState, which is why the result is painted or
        // installed under the outer state. The box is logged in form space: 0 0 50 40 is the bbox
        // as passed in, not its flipped device position.
        return std::vector<std::string>{"saveState",
                                        "updateCTM 1 0 0 1 0 0",
                                        "clip",
                                        "updateBlendMode",
                                        "updateFillOpacity",
                                        "updateStrokeOpacity",
                                        "clearSoftMask",
                                        "beginTransparencyGroup 0 0 50 40 nocs " + begin,
                                        "saveState",
                                        "restoreState",
                                        "endTransparencyGroup",
                                        "restoreState",
                                        last};
    };
    // The three digits after "nocs" are isolated, knockout and softMask. The digit after the box
    // in setSoftMask is alpha: the last row has softMask true and alpha false, and gives "0 0 1"
    // for the group but 0 for the mask.
    const std::vector<GroupCase> cases = {
        {false, false, false, false, false, false, plain},
        {true, false, true, false, false, false, grouped("1 0 0", "paintTransparencyGroup 0 0 50 40")},
        {true, false, false, true, false, false, grouped("0 1 0", "paintTransparencyGroup 0 0 50 40")},
        // A soft mask is installed instead of painted, whatever transpGroup says.
        {false, true, true, false, true, true, grouped("1 0 1", "setSoftMask 0 0 50 40 1 transfer")},
        {true, true, false, false, false, false, grouped("0 0 1", "setSoftMask 0 0 50 40 0 notransfer")},
    };
    // The device logs only whether a transfer function was given, so the identity will do. It must
    // not be null, or the row that expects "transfer" would pass no function at all.
    const std::unique_ptr<Function> identity = Function::parse(Object(objName, "Identity"));
    ASSERT_TRUE(identity);
    for (const GroupCase &c : cases) {
        FormPage p({PdfBuilder::stream("", "q Q")});
        Object form = p.object(5);
        GfxState *const outer = p.gfx->getState();
        // Set on the state directly, which sends nothing to the device, so the log still starts
        // with drawForm's saveState.
        outer->setBlendMode(gfxBlendMultiply);
        outer->setFillOpacity(0.5);
        outer->setStrokeOpacity(0.25);
        GfxColor backdrop{};
        // A recognisable value, checked below to show that the caller's backdrop is the one that
        // reaches setSoftMask.
        backdrop.c[0] = 1234;
        // Looks at the state at both ends of the group: neutral when it opens, and the untouched
        // outer object when the result is used. The log alone can't show this, as its update
        // entries carry no values.
        p.dev.onCall = [&](const std::string &call) {
            GfxState *s = p.gfx->getState();
            if (call.starts_with("beginTransparencyGroup")) {
                EXPECT_EQ(s->getBlendMode(), gfxBlendNormal);
                EXPECT_EQ(s->getFillOpacity(), 1);
                EXPECT_EQ(s->getStrokeOpacity(), 1);
            } else if (call.starts_with("paintTransparencyGroup") || call.starts_with("setSoftMask")) {
                EXPECT_EQ(s, outer);
                EXPECT_EQ(s->getBlendMode(), gfxBlendMultiply);
                EXPECT_EQ(s->getFillOpacity(), 0.5);
                EXPECT_EQ(s->getStrokeOpacity(), 0.25);
            }
        };

        p.gfx->drawForm(&form, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, 50, 40}, c.transpGroup, c.softMask, nullptr,
                        c.isolated, c.knockout, c.alpha, c.withTransfer ? identity.get() : nullptr,
                        c.softMask ? &backdrop : nullptr);

        EXPECT_EQ(p.dev.calls, c.calls) << c.transpGroup << c.softMask;
        if (c.softMask) {
            ASSERT_TRUE(p.dev.softMaskBackdrop);
            EXPECT_EQ(p.dev.softMaskBackdrop->c[0], 1234);
        }
    }
}

// With normal blending and both opacities at 1 already, the three update calls drop out, but
// clearSoftMask is still sent. The empty stream adds no save and restore inside the group.
TEST(GfxDrawForm, AGroupEnteredNeutralSendsNoResets)
{
    FormPage p({PdfBuilder::stream("", "")});
    Object form = p.object(5);
    p.gfx->drawForm(&form, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, 1, 1}, true);
    EXPECT_EQ(p.dev.calls,
              (std::vector<std::string>{"saveState", "updateCTM 1 0 0 1 0 0", "clip", "clearSoftMask",
                                        "beginTransparencyGroup 0 0 1 1 nocs 0 0 0", "endTransparencyGroup",
                                        "restoreState", "paintTransparencyGroup 0 0 1 1"}));
}

TEST(GfxDrawForm, UnbalancedStreamsLeaveTheEnclosingStackAlone)
{
    struct Case
    {
        const char *content;
        // How many Q operators in the content find no q of the same stream to undo. In "q Q Q q q"
        // the first Q matches the q, the second is refused, and the two trailing q are undone when
        // the form ends.
        int refusedRestores;
    };
    for (const Case &c : {Case{"q q", 0}, Case{"Q Q", 2}, Case{"q Q Q q q", 1}}) {
        ErrorCapture errors;
        FormPage p({PdfBuilder::stream("", c.content)});
        Object form = p.object(5);
        // A state of the page that a stray Q of the form must not pop.
        p.gfx->saveState();
        GfxState *const before = p.gfx->getState();
        const int height = GfxTestAccess::stackHeight(*p.gfx);

        p.gfx->drawForm(&form, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, 10, 10});

        EXPECT_EQ(p.gfx->getState(), before) << c.content;
        EXPECT_EQ(GfxTestAccess::stackHeight(*p.gfx), height) << c.content;
        // The one save left open is the page's own. For "q q" that makes 4 saves (page, frame, two
        // q) against 3 restores.
        EXPECT_EQ(p.dev.count("saveState"), p.dev.count("restoreState") + 1) << c.content;
        EXPECT_EQ(errors.count("Restoring state when no valid states to pop"), c.refusedRestores) << c.content;
        // No other message may appear, so states left open by the form are popped silently.
        EXPECT_EQ(errors.messages().size(), static_cast<size_t>(c.refusedRestores)) << c.content;
    }
}

TEST(GfxDrawForm, TooFewOperandsEndOnlyTheFormsStream)
{
    ErrorCapture errors;
    // `l` needs two operands and finds one, which stops the stream before its second q. The later
    // display call on the same interpreter shows that the stop does not carry over to other
    // content.
    FormPage p({PdfBuilder::stream("", "q 5 l q")});
    Object form = p.object(5);
    Object after = interptest::contentStream("q Q");
    p.gfx->drawForm(&form, nullptr, {1, 0, 0, 1, 0, 0}, {0, 0, 10, 10});
    p.gfx->display(&after);
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too few (1) args to 'l' operator"});
    EXPECT_EQ(p.dev.count("saveState"), 3) << "the form's frame, its first q, and the page's q after it";
}

//------------------------------------------------------------------------
// doSoftMask
//------------------------------------------------------------------------

struct SoftMaskCase
{
    const char *dict;
    std::vector<std::string> messages;
    // The matrix the group is drawn under, or empty when no mask is installed.
    const char *ctm;
};

TEST(GfxDoSoftMask, GroupDictionaryRules)
{
    // An unknown FormType, which includes the real 1.0, is reported but the mask is still made; a
    // bad BBox refuses it. A Matrix that is no array gives the identity, and the missing or
    // non-number elements here read as 0.
    const std::vector<SoftMaskCase> cases = {
        {"/BBox [0 0 10 20]", {}, "updateCTM 1 0 0 1 0 0"},
        {"/FormType 1 /BBox [0 0 10 20] /Matrix 7", {}, "updateCTM 1 0 0 1 0 0"},
        {"/BBox [0 0 10 20] /Matrix [2 0 0 2]", {}, "updateCTM 2 0 0 2 0 0"},
        {"/BBox [0 0 10 20] /Matrix [1 (x) 0 1 5 6]", {}, "updateCTM 1 0 0 1 5 6"},
        {"/FormType 2 /BBox [0 0 10 20]", {"Unknown form type"}, "updateCTM 1 0 0 1 0 0"},
        {"/FormType 1.0 /BBox [0 0 10 20]", {"Unknown form type"}, "updateCTM 1 0 0 1 0 0"},
        {"/BBox [0 0 100]", {"Bad form bounding box (non number)"}, ""},
        {"/BBox [0 0 (a) 1]", {"Bad form bounding box (non number)"}, ""},
        {"/BBox 5", {"Bad form bounding box"}, ""},
        {"/FormType 3", {"Unknown form type", "Bad form bounding box"}, ""},
    };
    for (const SoftMaskCase &c : cases) {
        ErrorCapture errors;
        FormPage p({PdfBuilder::stream(c.dict, "")});
        Object group = p.object(5);
        GfxColor backdrop{};
        backdrop.c[2] = 77;
        p.gfx->doSoftMask(&group, true, nullptr, false, false, nullptr, backdrop);
        EXPECT_EQ(errors.messages(), c.messages) << c.dict;
        if (*c.ctm) {
            ASSERT_GE(p.dev.calls.size(), 2u) << c.dict;
            // Entry 0 is the saveState that opens the frame, so entry 1 shows the matrix.
            EXPECT_EQ(p.dev.calls[1], c.ctm) << c.dict;
            // The box stays 0 0 10 20 even for the rows that scale or shift, since it is given in
            // the group's own space.
            EXPECT_EQ(p.dev.calls.back(), "setSoftMask 0 0 10 20 1 notransfer") << c.dict;
            ASSERT_TRUE(p.dev.softMaskBackdrop);
            EXPECT_EQ(p.dev.softMaskBackdrop->c[2], 77);
        } else {
            // Not even a saveState may be logged: the bbox is checked before the device is
            // touched.
            EXPECT_TRUE(p.dev.calls.empty()) << c.dict;
        }
    }
}

TEST(GfxDoSoftMask, MasksCountAgainstThePagesXObjectBudget)
{
    ErrorCapture errors;
    FormPage p({PdfBuilder::stream("/BBox [0 0 1 1]", "")});
    Object group = p.object(5);
    // Four masks are tried against a limit of two. The third and fourth are both refused, but the
    // message appears once.
    GfxTestAccess::budget(*p.gfx).maxXObjects = 2;
    for (int i = 0; i < 4; ++i) {
        p.gfx->doSoftMask(&group, false, nullptr, false, false, nullptr, GfxColor{});
    }
    EXPECT_EQ(p.dev.count("setSoftMask"), 2);
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content draws more than 2 XObjects; the rest is not drawn"});
}

//------------------------------------------------------------------------
// checkTransparencyGroup
//------------------------------------------------------------------------

TEST(GfxCheckTransparencyGroup, ResourcesThatUseTransparency)
{
    struct Case
    {
        const char *resources;
        bool transparent;
        int invalidBlendModes;
    };
    // Opacities of 1 or more count as opaque, and a string is ignored. Any SMask here other than
    // /None counts, even a malformed one. In a BM array the first known name decides: [/Foo
    // /Screen] gives Screen without an error, while [/Compatible /Screen] stops at Compatible,
    // which counts as normal. An unknown single name is reported, yet the entry's other keys still
    // count.
    const std::vector<Case> cases = {
        {"<< /ExtGState << /A << /ca 1 /CA 1 /BM /Normal /SMask /None /AIS false >> >> >>", false, 0},
        {"<< /ExtGState << /A << /ca 0.99 >> >> >>", true, 0},
        {"<< /ExtGState << /A << /CA 0 >> >> >>", true, 0},
        {"<< /ExtGState << /A << /ca 2 /CA 1.5 >> >> >>", false, 0},
        {"<< /ExtGState << /A << /ca (0.5) >> >> >>", false, 0},
        {"<< /ExtGState << /A << /AIS true >> >> >>", true, 0},
        {"<< /ExtGState << /A << /SMask << /S /Luminosity >> >> >> >>", true, 0},
        {"<< /ExtGState << /A << /SMask /Foo >> >> >>", true, 0},
        {"<< /ExtGState << /A << /SMask 5 >> >> >>", true, 0},
        {"<< /ExtGState << /A << /BM /Multiply >> >> >>", true, 0},
        {"<< /ExtGState << /A << /BM [/Foo /Screen] >> >> >>", true, 0},
        {"<< /ExtGState << /A << /BM [/Compatible /Screen] >> >> >>", false, 0},
        {"<< /ExtGState << /A << /BM /Foo >> >> >>", false, 1},
        {"<< /ExtGState << /A << /BM /Foo /ca 0.5 >> >> >>", true, 1},
        {"<< /ExtGState << /A << /LW 3 >> /B 6 0 R >> >>", true, 0},
        {"<< /ExtGState << /A 7 >> >>", false, 0},
        {"<< /ExtGState [/A] >>", false, 0},
        {"<< /Font << >> >>", false, 0},
    };
    for (const Case &c : cases) {
        ErrorCapture errors;
        // The second body becomes object 6, which the row with "/B 6 0 R" needs to show that
        // indirect entries are resolved.
        FormPage p({c.resources, "<< /Type /ExtGState /ca 0.5 >>"});
        Object resources = p.object(5);
        GfxResources *const chain = p.gfx->getResources();
        EXPECT_EQ(p.gfx->checkTransparencyGroup(resources.getDictPtr()), c.transparent) << c.resources;
        EXPECT_EQ(errors.count("Invalid blend mode in ExtGState"), c.invalidBlendModes) << c.resources;
        // The check must leave the interpreter's current resources as they were, whichever way it
        // returns.
        EXPECT_EQ(p.gfx->getResources(), chain) << c.resources;
    }
    FormPage p({});
    EXPECT_FALSE(p.gfx->checkTransparencyGroup(nullptr));
}

TEST(GfxCheckTransparencyGroup, StopsAtTheFirstTransparentEntry)
{
    ErrorCapture errors;
    // Entries are read in stored order: the bad blend mode after the transparent entry is never parsed.
    FormPage p({"<< /ExtGState << /A << /LW 1 >> /B << /ca 0.5 >> /C << /BM /Foo >> >> >>"});
    Object resources = p.object(5);
    EXPECT_TRUE(p.gfx->checkTransparencyGroup(resources.getDictPtr()));
    // The empty list is what proves the early stop; the result would be true even if /C were read.
    EXPECT_TRUE(errors.messages().empty());
}

} // namespace
