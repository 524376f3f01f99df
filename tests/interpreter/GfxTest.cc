/*
 * Feeds short operator strings to the content stream interpreter and checks it from outside, by
 * the error messages it reports and the calls it makes on a recording device. Many tests count
 * saveState calls: a q placed after the point of interest shows whether the interpreter got that
 * far. A page built with OnePage is either run whole or given a Gfx that the test displays streams
 * on itself. The nesting tests also hook the device's onCall, so that a call made while drawing
 * starts another display inside the running one. An ErrorCapture has to exist before the run whose
 * messages it collects.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalParams.h"
#include "graphics/GfxState.h"
#include "interpreter/Gfx.h"
#include "objects/Array.h"
#include "tests/interpreter/GfxTestAccess.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using interptest::contentStream;
using interptest::OnePage;
using interptest::repeat;
using testsupport::ErrorCapture;
using testsupport::RecordingOutputDev;

//------------------------------------------------------------------------
// Operands and dispatch
//------------------------------------------------------------------------

struct DispatchCase
{
    const char *content;
    // The complete list in order: an extra, missing or reordered message fails the case, and an
    // empty list means that the content runs silently.
    std::vector<std::string> messages;
    // The q operators of the content that ran.
    int saves;
};

// Tells apart an error that skips one operator from one that ends the stream. The trailing q is
// the probe: in "5 l q" it is never reached, so 0 saves are expected, while in "(x) w q" just the
// w is skipped and the q still gives 1.
TEST(GfxDispatch, OperandCountsAndTypes)
{
    const std::vector<DispatchCase> cases = {
        // Surplus leading operands of a fixed-count operator are dropped unchecked: the string is not l's.
        {"0 0 m (s) 1 2 l q", {}, 1},
        {"0 0 m 1 2 (s) l q", {"Arg #1 to 'l' operator is wrong type (string)"}, 1},
        // Too few operands end the stream.
        {"5 l q", {"Too few (1) args to 'l' operator"}, 0},
        {"q 1 2 3 re q", {"Too few (3) args to 're' operator"}, 1},
        // A bounded operator with too many skips itself only.
        {"1 2 3 4 5 sc q", {"Too many (5) args to 'sc' operator"}, 1},
        {"(x) w q", {"Arg #0 to 'w' operator is wrong type (string)"}, 1},
        {"true w q", {"Arg #0 to 'w' operator is wrong type (boolean)"}, 1},
        {"1.5 J q", {"Arg #0 to 'J' operator is wrong type (real)"}, 1},
        {"[1] 2 d /P Do /T 5 BDC q", {"XObject 'P' is unknown", "Arg #1 to 'BDC' operator is wrong type (integer)"}, 1},
        {"/T << /A 1 >> BDC /T /Name DP /P0 scn q", {}, 1},
        {"0.5 0.5 /P0 (x) scn q", {"Arg #3 to 'scn' operator is wrong type (string)"}, 1},
        {"q 1 2", {"Leftover args in content stream"}, 1},
        {"foo q", {"Unknown operator 'foo'"}, 1},
        // Compatibility sections nest, and EX never takes the depth below 0.
        {"BX BX EX foo EX bar EX baz q", {"Unknown operator 'bar'", "Unknown operator 'baz'"}, 1},
        {"q Q Q q", {"Restoring state when no valid states to pop"}, 2},
        {"ID EI q", {"Got 'ID' operator", "Got 'EI' operator"}, 1},
    };
    for (const DispatchCase &c : cases) {
        // The capture and the device are new for each case, so neither messages nor counts carry
        // over from the one before.
        ErrorCapture errors;
        RecordingOutputDev dev;
        OnePage(c.content).run(&dev);
        EXPECT_EQ(errors.messages(), c.messages) << c.content;
        // A whole run brings one saveState of its own besides those of the content, hence the 1
        // taken off. Tests that display through makeGfx compare the plain count.
        EXPECT_EQ(dev.count("saveState") - 1, c.saves) << c.content;
    }
}

TEST(GfxDispatch, MessagesCarryTheStreamPosition)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    // The l sits at offset 6 of the content, counting from 0. Its missing operand ends the stream,
    // so the three q after it add nothing and exactly one record is expected.
    OnePage("q q 5 l q q q").run(&dev);
    ASSERT_EQ(errors.records().size(), 1u);
    EXPECT_EQ(errors.records()[0].category, errSyntaxError);
    EXPECT_GT(errors.records()[0].pos, 6) << "at or past the operator, where the parser is";
}

// Operands past the 33rd are dropped one at a time, each with its own message: 40 - 33 = 7. The
// operator that follows still runs with those that were kept, and the stream goes on to the q.
TEST(GfxDispatch, FortyOperandsKeepTheFirstThirtyThree)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage(repeat("1", 40) + "f q").run(&dev);
    EXPECT_EQ(errors.count("Too many args in content stream"), 7);
    EXPECT_EQ(errors.messages().size(), 7u) << "f ignores its 33 surplus operands silently";
    EXPECT_EQ(dev.count("saveState") - 1, 1);
}

TEST(GfxDispatch, EveryOperatorOfTheTableIsFound)
{
    const char *names[] = {"\"",  "'",   "B",  "B*",  "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EI",
                           "EMC", "ET",  "EX", "F",   "G",   "ID", "J",   "K",  "M",  "MP", "Q",  "RG", "S",
                           "SC",  "SCN", "T*", "TD",  "TJ",  "TL", "Tc",  "Td", "Tf", "Tj", "Tm", "Tr", "Ts",
                           "Tw",  "Tz",  "W",  "W*",  "b",   "b*", "c",   "cm", "cs", "d",  "d0", "d1", "f",
                           "f*",  "g",   "gs", "h",   "i",   "j",  "k",   "l",  "m",  "n",  "q",  "re", "rg",
                           "ri",  "s",   "sc", "scn", "sh",  "v",  "w",   "y"};
    for (const char *name : names) {
        const GfxOpEntry *op = Gfx::findOp(name);
        // This has to be an ASSERT, since the next line dereferences the entry.
        ASSERT_NE(op, nullptr) << name;
        EXPECT_STREQ(op->name, name);
    }
    // Near misses: the empty name, a wrong case as in Sc, a valid name with a character too many
    // as in scnn, and \x7f, which sorts after all the valid names.
    for (const char *name : {"", "A", "BB", "Sc", "z", "qq", "scnn", "\x7f"}) {
        EXPECT_EQ(Gfx::findOp(name), nullptr) << name;
    }
    // The sign of numArgs carries the rule: a negative value is an upper bound, so SCN takes up to
    // maxArgs operands, while a positive one is the exact count an operator such as Tf needs.
    EXPECT_EQ(Gfx::findOp("SCN")->numArgs, -maxArgs);
    EXPECT_EQ(Gfx::findOp("Tf")->numArgs, 2);
}

TEST(GfxDispatch, ContentsThatAreNotStreams)
{
    RecordingOutputDev dev;
    OnePage page("");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    {
        ErrorCapture errors;
        auto array = std::make_unique<Array>(page.doc->getXRef());
        // The array begins with a good stream, yet no save is expected below: one element of the
        // wrong type rejects the whole array before any of it runs.
        array->add(contentStream("q"));
        array->add(Object(5));
        Object contents(std::move(array));
        gfx->display(&contents);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"Weird page contents"});
        // The contents are refused before any stream is parsed, so there is no position to report
        // and the record carries -1.
        EXPECT_EQ(errors.records()[0].pos, -1);
    }
    {
        ErrorCapture errors;
        Object contents(7);
        gfx->display(&contents);
        EXPECT_EQ(errors.messages(), std::vector<std::string>{"Weird page contents"});
    }
    EXPECT_EQ(dev.count("saveState"), 0);

    // The streams of an array are read as one.
    auto array = std::make_unique<Array>(page.doc->getXRef());
    // The m gets its operand 1 from the first stream and 2 from the second. Read separately, the
    // second stream would end at an m with one operand, and its q would be lost. The interpreter
    // that refused the contents above is used again, so a refusal does not stop later displays.
    array->add(contentStream("q 1"));
    array->add(contentStream("2 m q"));
    Object contents(std::move(array));
    gfx->display(&contents);
    EXPECT_EQ(dev.count("saveState"), 2);
}

TEST(GfxDispatch, InlineImageDataNeverReachTheParser)
{
    // Bytes that would do harm as content: a q would add a save, and the open parenthesis would
    // start a string that swallows the EI and the q behind it. A count of one save shows that
    // parsing resumed just after the image.
    const std::string data = "q)Q(\xff\x00 EX";
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage("BI /W 4 /H 3 /BPC 8 /CS /G /F [/AHx] ID " + data + " EI q").run(&dev);
    // The streamed message is evaluated only when the expectation fails, and then there is a first
    // element to index.
    EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
    EXPECT_EQ(dev.count("saveState") - 1, 1);

    ErrorCapture eof;
    OnePage("q BI /W 4 /H").run(&dev);
    EXPECT_EQ(eof.messages(), std::vector<std::string>{"End of file in inline image"});
}

TEST(GfxDispatch, PrintCommandsTraceOperatorsAndDroppedOperands)
{
    GlobalParamsIniter params(nullptr);
    globalParams->setPrintCommands(true);
    ErrorCapture errors;
    RecordingOutputDev dev;
    testing::internal::CaptureStdout();
    // Of the 34 zeros the last exceeds the limit of 33 and is traced as thrown away. The n needs
    // no operands, but its trace lists the 33 that were kept. /A and (b) have no operator after
    // them and end up as the leftovers.
    OnePage("1 2 m " + repeat("0", 34) + "n /A (b)").run(&dev);
    const std::string printed = testing::internal::GetCapturedStdout();
    globalParams->setPrintCommands(false);
    std::string n33 = "n";
    for (int i = 0; i < 33; ++i) {
        n33 += " 0";
    }
    EXPECT_EQ(printed, "m 1 2\nthrowing away arg: 0\n" + n33 + "\n2 leftovers: /A (b)\n");
    EXPECT_EQ(errors.messages(),
              (std::vector<std::string>{"Too many args in content stream", "Leftover args in content stream"}));
}

//------------------------------------------------------------------------
// Nested streams
//------------------------------------------------------------------------

// Runs the page contents through `gfx`; `onCall` acts on the device's calls meanwhile.
void runWith(OnePage &page, Gfx &gfx, RecordingOutputDev &dev, std::function<void(const std::string &)> onCall)
{
    // The callback runs in the middle of the device call, while the interpreter is still inside
    // the operator that caused it. A display started from there is therefore nested in the page's.
    dev.onCall = std::move(onCall);
    Object contents = page.page->getContents();
    gfx.display(&contents);
    // The callbacks refer to locals of the calling test. Dropping them here keeps device calls
    // made later, such as those when the Gfx is destroyed, from reaching objects that are already
    // gone.
    dev.onCall = nullptr;
}

// The form stops at its l, before its two q, so both saves counted at the end belong to the page.
// They also show that the error did not end the stream from which the form was drawn.
TEST(GfxNesting, TooFewOperandsEndOnlyTheirOwnStream)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("q Q q Q");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    Object form = contentStream("5 l q q");
    bool nested = false;
    runWith(page, *gfx, dev, [&](const std::string &call) {
        if (call == "saveState" && !nested) {
            // Set before the nested display, so that the form is drawn at the page's first q and
            // not again at its second, which would report the error twice.
            nested = true;
            GfxTestAccess::displayNested(*gfx, &form);
        }
    });
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Too few (1) args to 'l' operator"});
    EXPECT_EQ(dev.count("saveState"), 2) << "the page goes on after the form";
    EXPECT_EQ(dev.count("restoreState"), 2);
}

// Checks both directions of imbalance. The first nested stream saves two states too many, which
// are popped for it at its end; the second has one Q too many, which is refused with a message. In
// both cases the page's own state is current again afterwards. Saves add up to 1 + 2 + 2 = 5, and
// so do the restores.
TEST(GfxNesting, StatesAStreamLeavesSavedAreRestoredAtItsEnd)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("q Q");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    Object form = contentStream("q q Q Q Q");
    GfxState *before = nullptr;
    runWith(page, *gfx, dev, [&](const std::string &call) {
        if (call == "saveState" && !before) {
            // A non-null value also marks the callback as done, so the saves of the nested streams
            // do not enter it again.
            before = gfx->getState();
            Object unbalanced = contentStream("q q");
            GfxTestAccess::displayNested(*gfx, &unbalanced);
            EXPECT_EQ(gfx->getState(), before);
            EXPECT_EQ(GfxTestAccess::stackHeight(*gfx), 1) << "the device hears of a save before it happens";
            // A stream cannot pop the states of the stream it is drawn from.
            GfxTestAccess::displayNested(*gfx, &form);
            EXPECT_EQ(gfx->getState(), before);
        }
    });
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Restoring state when no valid states to pop"});
    EXPECT_EQ(dev.count("saveState"), 5);
    EXPECT_EQ(dev.count("restoreState"), 5);
    EXPECT_EQ(GfxTestAccess::stackHeight(*gfx), 1);
}

TEST(GfxNesting, DisplaysNestAtMostOneHundredDeep)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("q");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    // Each depth has a stream of its own, because those of the outer levels are still being read
    // when an inner one starts.
    std::vector<Object> forms;
    for (int i = 0; i <= 101; ++i) {
        forms.push_back(contentStream("q"));
    }
    runWith(page, *gfx, dev, [&](const std::string &call) {
        if (call == "saveState") {
            // The display depth at the time of the call picks the stream. Each form contains a q,
            // which calls back here and goes one level deeper, so nothing but the interpreter's
            // limit ends the recursion. Reaching it is silent: no message is expected.
            GfxTestAccess::displayNested(*gfx, &forms[GfxTestAccess::displayDepth(*gfx)]);
        }
    });
    EXPECT_EQ(dev.count("saveState"), 101) << "the page and 100 nested levels; the 101st is not drawn";
    EXPECT_TRUE(errors.messages().empty());
}

// Child interpreters that a device makes while drawing, each drawing `content` with the interpreter that
// called the device as its parent.
class ChildMaker
{
public:
    ChildMaker(OnePage &pageA, RecordingOutputDev &devA, Gfx *pageGfx, std::string contentA)
        : page(pageA), dev(devA), content(std::move(contentA))
    {
        running.push_back(pageGfx);
    }

    // Re-entered through the child's own q operators before the outer call returns. Pushing the
    // child before it displays makes it the parent of the next one, and popping it before it goes
    // out of scope leaves no dangling pointer in the list.
    void operator()(const std::string &call)
    {
        if (call != "saveState") {
            return;
        }
        const PDFRectangle box(0, 0, 10, 10);
        Gfx child(page.doc.get(), &dev, nullptr, &box, nullptr, nullptr, nullptr, running.back());
        running.push_back(&child);
        Object stream = contentStream(content);
        child.display(&stream);
        running.pop_back();
    }

private:
    OnePage &page;
    RecordingOutputDev &dev;
    std::string content;
    // Interpreters now drawing, outermost first; the last is the one calling the device. The
    // pointers are not owned: apart from the page's, they point to locals of the calls still in
    // progress.
    std::vector<Gfx *> running;
};

// The same 101 saves as with nested streams, although each level is a new Gfx. The depth is
// carried on from the parent; if each child began at 0, the limit would never be reached.
TEST(GfxNesting, ChildInterpretersCountAsNesting)
{
    RecordingOutputDev dev;
    OnePage page("q");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    runWith(page, *gfx, dev, ChildMaker(page, dev, gfx.get(), "q"));
    EXPECT_EQ(dev.count("saveState"), 101);
}

TEST(GfxNesting, ChildInterpretersStartFromTheirParent)
{
    RecordingOutputDev dev;
    OnePage page("");
    auto gfx = std::make_unique<Gfx>(page.doc.get(), &dev, 1, nullptr, 144, 300, page.page->getMediaBox(), nullptr, 90,
                                     nullptr, nullptr);
    // Forgets the calls made when the page's interpreter was set up, so that the list checked
    // below holds those of the child alone. The child's scope closes before that check, which
    // covers its destruction too.
    dev.calls.clear();
    const PDFRectangle box(10, 20, 110, 70);
    {
        Gfx child(page.doc.get(), &dev, nullptr, &box, &box, nullptr, nullptr, gfx.get());
        EXPECT_EQ(child.getXRef(), gfx->getXRef());
        EXPECT_EQ(child.getState()->getHDPI(), 144);
        EXPECT_EQ(child.getState()->getVDPI(), 300);
        // The resolution is inherited but the rotation is not: the parent was made with 90, the
        // child reports 0.
        EXPECT_EQ(child.getState()->getRotate(), 0);
        const double *ctm = child.getState()->getCTM();
        EXPECT_EQ(ctm[3], 300.0 / 72) << "y axis up";
        EXPECT_EQ(GfxTestAccess::displayDepth(child), 1);
    }
    EXPECT_EQ(dev.calls, std::vector<std::string>{"clip"}) << "only the crop clip; no page start or end";

    Gfx orphan(page.doc.get(), &dev, nullptr, &box, nullptr);
    // Without a parent the resolution falls back to 72 and the depth starts at 0.
    EXPECT_EQ(orphan.getState()->getHDPI(), 72);
    EXPECT_EQ(GfxTestAccess::displayDepth(orphan), 0);
}

//------------------------------------------------------------------------
// Flushing and aborting
//------------------------------------------------------------------------

TEST(GfxUpdates, FlushesEveryTwentyThousandUnitsAndAtTheEnd)
{
    // Pairs of operator count and expected flushes, on both sides of each multiple of 20000. The
    // expected number is ops / 20000 rounded down, plus 1: 39999 gives 1 + 1 = 2 and 40000 gives 2
    // + 1 = 3. An empty page is flushed once as well.
    const std::vector<std::pair<int, int>> cases = {{0, 1},     {5, 1},     {19998, 1}, {19999, 1},
                                                    {20000, 2}, {39998, 2}, {39999, 2}, {40000, 3}};
    for (const auto &[ops, flushes] : cases) {
        RecordingOutputDev dev;
        OnePage page(repeat("n", ops));
        std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
        Object contents = page.page->getContents();
        gfx->display(&contents);
        EXPECT_EQ(dev.count("flushUpdates"), flushes) << ops << " operators";
    }
}

TEST(GfxUpdates, NestedStreamsRestartTheLevel)
{
    RecordingOutputDev dev;
    // 300 groups of 99 n and one q make 30000 operators, and the form drawn at each q adds one
    // more. Since each form restarts the count, it never comes near 20000 and the single flush is
    // the one at the end of the page. The end of a form does not flush, or there would be 301.
    OnePage page(repeat(repeat("n", 99) + "q", 300));
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    Object form = contentStream("n");
    runWith(page, *gfx, dev, [&](const std::string &call) {
        if (call == "saveState") {
            GfxTestAccess::displayNested(*gfx, &form);
        }
    });
    EXPECT_EQ(dev.count("flushUpdates"), 1) << "30300 operators, but a form every 100";
}

struct AbortCounter
{
    int calls = 0;
    bool answer = false;
    // Has the plain function signature the interpreter calls for its abort check; the data pointer
    // passed along with it has to be an AbortCounter that outlives the run.
    static bool check(void *data)
    {
        auto *self = static_cast<AbortCounter *>(data);
        ++self->calls;
        return self->answer;
    }
};

TEST(GfxUpdates, AbortIsPolledEveryElevenUnits)
{
    RecordingOutputDev dev;
    AbortCounter stop{0, true};
    OnePage(repeat("q", 1000)).run(&dev, &AbortCounter::check, &stop);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(dev.count("saveState") - 1, 10) << "stopped right after the tenth operator";

    RecordingOutputDev dev2;
    AbortCounter go;
    OnePage(repeat("n", 1000)).run(&dev2, &AbortCounter::check, &go);
    // The first poll comes after 10 operators and the others follow 11 apart, so poll number 91
    // falls on operator 10 + 90 * 11 = 1000, the last one.
    EXPECT_EQ(go.calls, 91) << "after operators 10, 21, ... 1000";
}

TEST(GfxUpdates, ProfilingTimesEveryOperatorByName)
{
    GlobalParamsIniter params(nullptr);
    globalParams->setProfileCommands(true);
    ErrorCapture errors;
    RecordingOutputDev dev;
    dev.startProfile();
    OnePage("q q Q n foo").run(&dev);
    globalParams->setProfileCommands(false);
    std::unique_ptr<ProfileTable> table = dev.endProfile();
    ASSERT_TRUE(table);
    // One entry per distinct name: q, Q, n and foo.
    EXPECT_EQ(table->size(), 4u);
    EXPECT_EQ(table->at("q").count, 2);
    EXPECT_EQ(table->at("Q").count, 1);
    EXPECT_EQ(table->at("foo").count, 1) << "unknown operators are timed too";
    EXPECT_LE(table->at("q").min, table->at("q").max);
    // The first call handed the table over and ended the profile, so a second one has nothing to
    // return.
    EXPECT_FALSE(dev.endProfile());
}

//------------------------------------------------------------------------
// The page's work budget
//------------------------------------------------------------------------

TEST(GfxBudget, ChildInterpretersDoublingTheirWorkAreStopped)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("q");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    // Every q makes a child drawing two more q: 2^100 operators without a budget.
    GfxTestAccess::budget(*gfx).maxOperators = 5000;
    // The limit was lowered on the page's interpreter alone, yet it stops the children: they draw
    // on the budget of the parent that ChildMaker passes them. The message appears once, however
    // many interpreters are still running when the limit is hit.
    runWith(page, *gfx, dev, ChildMaker(page, dev, gfx.get(), "q q"));
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content runs more than 5000 operators; the rest is not drawn"});
    // Operators count once they are done, so at most the 100 nested ones still running come on top.
    EXPECT_GE(dev.count("saveState"), 5000);
    EXPECT_LE(dev.count("saveState"), 5101);

    // Nothing more is drawn on this page.
    const int saves = dev.count("saveState");
    Object more = contentStream("q q");
    gfx->display(&more);
    EXPECT_EQ(dev.count("saveState"), saves);
}

TEST(GfxBudget, XObjectsAreCountedForTheWholePage)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    GfxTestAccess::budget(*gfx).maxXObjects = 3;
    const PDFRectangle box(0, 0, 10, 10);
    // A child of the page's interpreter, so that charges made through either one go to the same
    // count. The first three succeed whichever of them asks, and the fourth and fifth fail with a
    // single message between them.
    Gfx child(page.doc.get(), &dev, nullptr, &box, nullptr, nullptr, nullptr, gfx.get());
    EXPECT_TRUE(gfx->chargeXObject());
    EXPECT_TRUE(child.chargeXObject());
    EXPECT_TRUE(gfx->chargeXObject());
    EXPECT_FALSE(child.chargeXObject());
    EXPECT_FALSE(gfx->chargeXObject());
    EXPECT_EQ(errors.messages(),
              std::vector<std::string>{"Page content draws more than 3 XObjects; the rest is not drawn"});
    Object more = contentStream("q");
    // Using up the XObjects stops the operators too: not even a plain q is run any more.
    gfx->display(&more);
    EXPECT_EQ(dev.count("saveState"), 0);

    EXPECT_EQ(GfxPageBudget().maxOperators, 100'000'000);
    EXPECT_EQ(GfxPageBudget().maxXObjects, 1'000'000);
}

//------------------------------------------------------------------------
// State stack
//------------------------------------------------------------------------

TEST(GfxStateStack, SaveStateStackIsolatesAndRestoresTheStack)
{
    ErrorCapture errors;
    RecordingOutputDev dev;
    OnePage page("");
    std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
    gfx->saveState();
    GfxState *outer = gfx->getState();
    dev.calls.clear();

    // The returned pointer is the state that was current, and the caller has to hand it back to
    // restoreStateStack. Until then a new state without saves beneath it is in use, so the outer
    // ones cannot be popped.
    GfxState *old = gfx->saveStateStack();
    EXPECT_EQ(old, outer);
    EXPECT_NE(gfx->getState(), outer);
    EXPECT_FALSE(gfx->getState()->hasSaves()) << "a stack of its own";
    gfx->saveState();
    gfx->saveState();
    // Pops the two states still saved on the inner stack before going back to the old one. With
    // the pair made by saveStateStack and restoreStateStack themselves, the device sees three
    // saves and three restores.
    gfx->restoreStateStack(old);
    EXPECT_EQ(gfx->getState(), outer);
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"saveState", "saveState", "saveState", "restoreState",
                                                   "restoreState", "restoreState"}));
    // Matches the saveState made before the inner stack was set up, so it passes without a
    // message; the next one finds nothing left to pop.
    gfx->restoreState();
    EXPECT_TRUE(errors.messages().empty());

    // Below the bottom guard nothing is popped.
    gfx->restoreState();
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Restoring state when no valid states to pop"});
}

TEST(GfxStateStack, ThePageEndsAfterItsStatesArePopped)
{
    RecordingOutputDev dev;
    OnePage page("");
    {
        std::unique_ptr<Gfx> gfx = page.makeGfx(&dev);
        gfx->saveState();
        gfx->saveState();
        // Leaves just the calls made by the destructor at the end of this block. It pops both
        // saved states first and ends the page last, so the device gets balanced saves and
        // restores before endPage.
        dev.calls.clear();
    }
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"restoreState", "restoreState", "endPage"}));
}

} // namespace
