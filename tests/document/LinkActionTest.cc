/*
 * Feeds action dictionaries to LinkAction::parseAction and compares what was read, and what was
 * logged, with literal text. Table-driven tests pass ActionCase rows to checkActions, which parses
 * the PDF text of a row, flattens the resulting action with describe and compares the whole
 * message list. Tests that need streams, reference cycles or pages build a small document first,
 * and inspect nextActions directly because describe leaves the chain out. An ErrorLog is created
 * just before the calls it watches, so its place decides which messages a check sees.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/Rendition.h"
#include "document/Sound.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"

using namespace doctest;
using testsupport::PdfBuilder;

namespace {

std::string refText(Ref r)
{
    return std::to_string(r.num) + "R";
}

std::string orDash(const GooString *s)
{
    return s ? s->toStr() : "-";
}

std::string destText(const LinkDest *dest, const GooString *named)
{
    if (named) {
        return "named=" + named->toStr();
    }
    if (!dest) {
        return "none";
    }
    // A page reference prints as object number and R, a page number prints bare: [3 0 R /Fit]
    // reads page=3R, while the zero-based index in [0 /Fit] arrives here as page=1.
    return "page=" + (dest->isPageRef() ? refText(dest->getPageRef()) : std::to_string(dest->getPageNum()));
}

// One line for an action and what it read; the next actions are not included.
std::string describe(const LinkAction *action)
{
    if (!action) {
        return "null";
    }
    // The action type decides the static_cast in each branch, so a kind must be paired with its
    // own class; a wrong pair would be undefined behaviour rather than a failed test.
    switch (action->getActionType()) {
    case actionGoTo: {
        auto *a = static_cast<const LinkGoTo *>(action);
        return "GoTo " + destText(a->getDest(), a->getNamedDest());
    }
    case actionGoToR: {
        auto *a = static_cast<const LinkGoToR *>(action);
        return "GoToR file=" + orDash(a->getFileName()) + " " + destText(a->getDest(), a->getNamedDest());
    }
    case actionLaunch: {
        auto *a = static_cast<const LinkLaunch *>(action);
        return "Launch file=" + orDash(a->getFileName()) + " params=" + orDash(a->getParams());
    }
    case actionURI:
        return "URI " + static_cast<const LinkURI *>(action)->getURI();
    case actionNamed:
        return "Named " + static_cast<const LinkNamed *>(action)->getName();
    case actionMovie: {
        auto *a = static_cast<const LinkMovie *>(action);
        return "Movie annot=" + (a->hasAnnotRef() ? refText(a->getAnnotRef()) : "-") +
               " title=" + (a->hasAnnotTitle() ? a->getAnnotTitle() : "-") +
               " op=" + std::to_string(a->getOperation());
    }
    case actionRendition: {
        auto *a = static_cast<const LinkRendition *>(action);
        // op is the class's own operation value and code the number from the OP key, so OP 4 shows
        // as op=1 code=4. Media is a dash when absent and bad when it was kept although its isOk
        // is false.
        return "Rendition op=" + std::to_string(a->getOperation()) +
               " code=" + std::to_string(a->getOperationCode()) +
               " screen=" + (a->hasScreenAnnot() ? refText(a->getScreenAnnot()) : "-") +
               " media=" + (a->getMedia() ? (a->getMedia()->isOk() ? "ok" : "bad") : "-") + " js=" + a->getScript();
    }
    case actionSound: {
        auto *a = static_cast<const LinkSound *>(action);
        // std::to_string writes six decimals, so 0.5 becomes 0.500000 and the first four
        // characters give 0.50.
        std::string s = "Sound volume=" + std::to_string(a->getVolume()).substr(0, 4);
        s += a->getSynchronous() ? " sync" : "";
        s += a->getRepeat() ? " repeat" : "";
        s += a->getMix() ? " mix" : "";
        return s + " rate=" + std::to_string(static_cast<int>(a->getSound()->getSamplingRate()));
    }
    case actionJavaScript:
        return "JavaScript " + static_cast<const LinkJavaScript *>(action)->getScript();
    case actionOCGState: {
        auto *a = static_cast<const LinkOCGState *>(action);
        std::string s = "OCGState";
        // The state value of an entry is used as the index here, so the order of these names has
        // to match the values of the enumerators behind st.
        static const char *const names[] = {"on", "off", "toggle"};
        for (const LinkOCGState::StateEntry &e : a->getStateList()) {
            s += std::string(" ") + names[e.st] + ":";
            for (size_t i = 0; i < e.list.size(); ++i) {
                s += (i ? "," : "") + std::to_string(e.list[i].num);
            }
        }
        return s + " preserveRB=" + (a->getPreserveRB() ? "1" : "0");
    }
    case actionHide: {
        auto *a = static_cast<const LinkHide *>(action);
        return "Hide target=" + (a->hasTargetName() ? a->getTargetName() : "-") +
               " show=" + (a->isShowAction() ? "1" : "0");
    }
    case actionResetForm:
    case actionSubmitForm: {
        const bool reset = action->getActionType() == actionResetForm;
        const std::vector<std::string> &fields = reset ? static_cast<const LinkResetForm *>(action)->getFields()
                                                       : static_cast<const LinkSubmitForm *>(action)->getFields();
        std::string s = reset ? "ResetForm [" : "SubmitForm [";
        for (size_t i = 0; i < fields.size(); ++i) {
            s += (i ? "|" : "") + fields[i];
        }
        s += "]";
        if (reset) {
            return s + " exclude=" + (static_cast<const LinkResetForm *>(action)->getExclude() ? "1" : "0");
        }
        auto *a = static_cast<const LinkSubmitForm *>(action);
        return s + " url=" + a->getUrl() + " flags=" + std::to_string(a->getFlags());
    }
    case actionUnknown:
        return "Unknown " + static_cast<const LinkUnknown *>(action)->getAction();
    }
    return "?";
}

struct ActionCase
{
    const char *dict;
    const char *expected;
    // The complete list in the order logged, so a row with an empty list also asserts that nothing
    // was reported.
    std::vector<std::string> messages;
};

void checkActions(const std::vector<ActionCase> &cases)
{
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(c.dict);
        Object obj = testsupport::parseObject(c.dict);
        // The log comes to life after the text has been parsed, so that only messages from
        // parseAction are compared. No base URI is passed below, which is why messages in these
        // tables name the URI 'NULL'.
        ErrorLog log;
        std::unique_ptr<LinkAction> action = LinkAction::parseAction(obj);
        EXPECT_EQ(describe(action.get()), c.expected);
        EXPECT_EQ(log.all(), c.messages);
    }
}

TEST(LinkAction, FactoryBuildsEachKindAndDropsInvalidOnes)
{
    // Types matter: N must be a name and URI a string, so /N (NextPage) and /URI /name both give
    // null, the first without a message. UF wins over F in a file specification, and a launch
    // target may come from Unix but not from Win. An S name that is not known, such as lower-case
    // goto, still yields an action of unknown kind, whereas a missing S or a string S yields null.
    // isShowAction reverses H: /H false gives show=1.
    checkActions({
        {"<< /S /GoTo /D [3 0 R /Fit] >>", "GoTo page=3R", {}},
        {"<< /S /GoTo /D (chapter1) >>", "GoTo named=chapter1", {}},
        {"<< /S /GoTo /D /chapter2 >>", "GoTo named=chapter2", {}},
        {"<< /S /GoTo /D [/P /Fit] >>", "null", {"Bad annotation destination"}},
        {"<< /S /GoTo /D 5 >>", "null", {"Illegal annotation destination"}},
        {"<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>", "GoToR file=other.pdf page=1", {}},
        {"<< /S /GoToR /F << /UF (u.pdf) /F (f.pdf) >> /D (n) >>", "GoToR file=u.pdf named=n", {}},
        {"<< /S /GoToR /D (n) >>", "null", {"Illegal file spec"}},
        {"<< /S /GoToR /F (other.pdf) >>", "null", {"Illegal annotation destination"}},
        {"<< /S /Launch /F (prog) >>", "Launch file=prog params=-", {}},
        {"<< /S /Launch /F << /DOS (p.exe) >> >>", "null", {"Illegal file spec"}},
        {"<< /S /Launch /Unix << /F (run.sh) /P (-x) >> >>", "Launch file=run.sh params=-x", {}},
        {"<< /S /Launch /Win << /F (p.exe) >> >>", "null", {"Bad launch-type link action"}},
        {"<< /S /URI /URI (mailto:x) >>", "URI mailto:x", {}},
        {"<< /S /URI /URI /name >>", "null", {"Illegal URI-type link"}},
        {"<< /S /Named /N /NextPage >>", "Named NextPage", {}},
        {"<< /S /Named /N (NextPage) >>", "null", {}},
        {"<< /S /JavaScript /JS (app.alert\\(1\\)) >>", "JavaScript app.alert(1)", {}},
        {"<< /S /JavaScript /JS 5 >>", "null", {}},
        {"<< /S /Hide /T (field) /H false >>", "Hide target=field show=1", {}},
        {"<< /S /Hide /T (field) >>", "Hide target=field show=0", {}},
        {"<< /S /Hide /T [(a)] >>", "null", {}},
        {"<< /S /ResetForm >>", "ResetForm [] exclude=0", {}},
        {"<< /S /ResetForm /Flags 3 >>", "ResetForm [] exclude=1", {}},
        {"<< /S /SubmitForm /F (http://x/s) /Flags 4 >>", "SubmitForm [] url=http://x/s flags=4", {}},
        {"<< /S /SubmitForm /F << /F (http://y) /FS /URL >> >>", "SubmitForm [] url=http://y flags=0", {}},
        {"<< /S /SubmitForm /Fields [(a)] >>", "null", {}},
        {"<< /S /Foo >>", "Unknown Foo", {}},
        {"<< /D [0 /Fit] >>", "null", {"parseAction: Unknown annotation action object: URI = 'NULL'"}},
        {"<< /S (GoTo) /D [0 /Fit] >>", "null", {"parseAction: Unknown annotation action object: URI = 'NULL'"}},
        {"[/S /GoTo]", "null", {"parseAction: Bad annotation action for URI 'NULL'"}},
        {"<< /S /goto /D [0 /Fit] >>", "Unknown goto", {}},
    });
}

TEST(LinkAction, MediaActions)
{
    // OP values 0 to 3 map to op 1 to 4, and OP 4 maps to 1 again; a missing OP gives code=-1 and
    // op=0. Missing R or AN entries are reported but the rendition action is still returned, so a
    // non-null result does not prove it complete. For OP 9 without a script, AN is not read even
    // though it is given, hence screen=-. A movie needs an annotation reference or a title; a
    // direct annotation dictionary does not count.
    checkActions({
        {"<< /S /Movie /Annotation 9 0 R /Operation /Stop >>", "Movie annot=9R title=- op=3", {}},
        {"<< /S /Movie /T (clip) /Operation /Pause >>", "Movie annot=- title=clip op=1", {}},
        {"<< /S /Movie /T (clip) /Operation /Resume >>", "Movie annot=- title=clip op=2", {}},
        // Without a usable operation a movie action plays.
        {"<< /S /Movie /T (clip) >>", "Movie annot=- title=clip op=0", {}},
        {"<< /S /Movie /T (clip) /Operation /Rewind >>", "Movie annot=- title=clip op=0", {}},
        {"<< /S /Movie /Annotation << /Subtype /Movie >> >>",
         "null",
         {"Movie action is missing both the Annot and T keys"}},
        {"<< /S /Rendition /OP 0 >>",
         "Rendition op=1 code=0 screen=- media=- js=",
         {"Invalid Rendition Action: no R field with op = 0", "Invalid Rendition Action: no AN field with op = 0"}},
        {"<< /S /Rendition /OP 4 /AN 7 0 R /R << /C << /S /MCD /D << /F (a.mp4) >> >> >> >>",
         "Rendition op=1 code=4 screen=7R media=ok js=",
         {}},
        {"<< /S /Rendition /OP 1 /AN 7 0 R >>", "Rendition op=2 code=1 screen=7R media=- js=", {}},
        {"<< /S /Rendition /OP 2 /AN 7 0 R >>", "Rendition op=3 code=2 screen=7R media=- js=", {}},
        {"<< /S /Rendition /OP 3 /AN 7 0 R >>", "Rendition op=4 code=3 screen=7R media=- js=", {}},
        // A rendition that cannot be used is still kept for the reader to judge.
        {"<< /S /Rendition /OP 0 /AN 7 0 R /R << /C << /S /MCD >> >> >>",
         "Rendition op=1 code=0 screen=7R media=bad js=",
         {"Invalid Media Clip Data"}},
        {"<< /S /Rendition /OP 9 /AN 7 0 R >>",
         "Rendition op=0 code=9 screen=- media=- js=",
         {"Invalid Rendition Action: unrecognized operation valued: 9"}},
        // With a script, any operation reads R and AN.
        {"<< /S /Rendition /OP 9 /JS (go\\(\\)) >>",
         "Rendition op=0 code=9 screen=- media=- js=go()",
         {"Invalid Rendition Action: no AN field with op = 9"}},
        {"<< /S /Rendition /JS (go\\(\\)) >>", "Rendition op=0 code=-1 screen=- media=- js=go()", {}},
        {"<< /S /Rendition >>", "Rendition op=0 code=-1 screen=- media=- js=", {"Invalid Rendition action: no OP or JS field defined"}},
        {"<< /S /Rendition /JS 5 /OP 1 /AN 7 0 R >>",
         "Rendition op=2 code=1 screen=7R media=- js=",
         {"Invalid Rendition Action: JS not string or stream"}},
        {"<< /S /Sound /Sound 3 0 R >>", "null", {}},
        {"<< /S /Sound /Volume 1 /Synchronous true /Mix true /Sound 3 0 R >>", "null", {}},
    });
}

TEST(LinkAction, SoundAndScriptsFromStreams)
{
    // The add call returns the object number, so the two streams have to be added before the
    // actions whose text refers to them.
    PdfBuilder pdf;
    const int sound = pdf.add(PdfBuilder::stream("/R 8000", "samples"));
    const int script = pdf.add(PdfBuilder::stream("", "this.print();"));
    const int soundAction = pdf.add("<< /S /Sound /Volume 0.5 /Repeat true /Mix true /Sound " + PdfBuilder::ref(sound) +
                                    " >>");
    const int silent = pdf.add("<< /S /Sound /Sound " + PdfBuilder::ref(script) + " >>");
    const int js = pdf.add("<< /S /JavaScript /JS " + PdfBuilder::ref(script) + " >>");
    const int rendition = pdf.add("<< /S /Rendition /JS " + PdfBuilder::ref(script) + " >>");

    EXPECT_EQ(describe(LinkAction::parseAction(pdf.fetch(soundAction)).get()),
              "Sound volume=0.50 repeat mix rate=8000");
    // A sound stream needs its rate.
    EXPECT_EQ(LinkAction::parseAction(pdf.fetch(silent)), nullptr);
    EXPECT_EQ(describe(LinkAction::parseAction(pdf.fetch(js)).get()), "JavaScript this.print();");
    EXPECT_EQ(describe(LinkAction::parseAction(pdf.fetch(rendition)).get()),
              "Rendition op=0 code=-1 screen=- media=- js=this.print();");
}

TEST(LinkAction, UriJoinsTheBaseAtTopLevelOnly)
{
    const struct
    {
        const char *uri;
        std::optional<std::string> base;
        const char *expected;
    } cases[] = {
        {"www.example.org", std::nullopt, "http://www.example.org"},
        {"www.example.org", "http://base/", "http://www.example.org"},
        {"www.", std::nullopt, "http://www."},
        {"mailto:x", "http://base/", "mailto:x"},
        {"http://a/b", "http://base/", "http://a/b"},
        {"page", "a/dir", "a/dir/page"},
        {"/page", "a/dir/", "a/dir/page"},
        {"/page", "a/dir", "a/dir/page"},
        {"x", "a/q?", "a/q?x"},
        {"page", std::nullopt, "page"},
        {"/a", "", "a"},
        {"a/b:c", "http://base", "http://base/a/b:c"},
        {"", "http://base", "http://base/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        Object obj = testsupport::parseObject(std::string("<< /S /URI /URI (") + c.uri + ") >>");
        std::unique_ptr<LinkAction> action = LinkAction::parseAction(obj, c.base);
        EXPECT_EQ(describe(action.get()), std::string("URI ") + c.expected);
    }

    // A zero byte ends the search for the scheme's colon.
    Object hidden(objString, std::string("page\0:x", 7));
    // The explicit lengths are needed because a literal would otherwise end at its zero byte: 7
    // bytes of URI plus "b/" make the expected 9.
    EXPECT_EQ(LinkURI(hidden, std::string("b")).getURI(), std::string("b/page\0:x", 9));

    // Next actions never see the base.
    Object chained = testsupport::parseObject("<< /S /URI /URI (top) /Next << /S /URI /URI (next) >> >>");
    std::unique_ptr<LinkAction> action = LinkAction::parseAction(chained, std::string("http://base"));
    ASSERT_EQ(action->nextActions().size(), 1u);
    EXPECT_EQ(describe(action.get()), "URI http://base/top");
    EXPECT_EQ(describe(action->nextActions()[0].get()), "URI next");

    ErrorLog log;
    EXPECT_EQ(LinkAction::parseAction(Object(5), std::string("http://b")), nullptr);
    EXPECT_EQ(log.all(), std::vector<std::string>{"parseAction: Bad annotation action for URI 'http://b'"});
}

// A chain of n actions linked through direct Next dictionaries.
std::string directChain(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "<< /S /Named /N /A" + std::to_string(i) + (i + 1 < n ? " /Next " : "");
    }
    for (int i = 0; i < n; ++i) {
        text += " >>";
    }
    return text;
}

// Follows the first next action at each level, so siblings are not counted; a null start gives 0.
int chainLength(const LinkAction *action)
{
    int n = 0;
    while (action) {
        ++n;
        action = action->nextActions().empty() ? nullptr : action->nextActions()[0].get();
    }
    return n;
}

TEST(LinkAction, NextChainsStopAtDepthFifty)
{
    const std::string tooDeep = "parseAction: Next action chain too deep, stopping.";
    const struct
    {
        // With the outermost action at depth 0, a chain of 50 ends at depth 49 and stays quiet.
        // The action at depth 50 is still built but nothing after it, so 60 shrink to 51. The
        // warning comes on reaching that depth, which is why 51 actions parse in full and still
        // warn once.
        int length;
        int parsed;
        int warnings;
    } cases[] = {{50, 50, 0}, {51, 51, 1}, {60, 51, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        Object obj = testsupport::parseObject(directChain(c.length));
        ErrorLog log;
        std::unique_ptr<LinkAction> action = LinkAction::parseAction(obj);
        EXPECT_EQ(chainLength(action.get()), c.parsed);
        EXPECT_EQ(log.count(tooDeep), c.warnings);
        EXPECT_EQ(log.all().size(), static_cast<size_t>(c.warnings));
    }
}

TEST(LinkAction, CircularNextActions)
{
    // The references and fetch calls below use fixed object numbers that follow the order of add,
    // starting at 1. Inserting an object in the middle would shift the later ones, so additions
    // belong at the end.
    PdfBuilder pdf;
    // 1 -> 2 -> 1 through single Next references.
    pdf.add("<< /S /Named /N /A /Next 2 0 R >>");
    pdf.add("<< /S /Named /N /B /Next 1 0 R >>");
    // 3: Next [4 0 R 4 0 R].
    pdf.add("<< /S /Named /N /C /Next [4 0 R 4 0 R] >>");
    pdf.add("<< /S /Named /N /D >>");
    // 5: Next [6 0 R 7 0 R] where 7 chains to 6 again: one visited set for the whole tree.
    pdf.add("<< /S /Named /N /E /Next [6 0 R 7 0 R] >>");
    pdf.add("<< /S /Named /N /F >>");
    pdf.add("<< /S /Named /N /G /Next 6 0 R >>");
    // 8: an integer, a dictionary that gives no action and a good one.
    pdf.add("<< /S /Named /N /H /Next [3 << /S /URI >> << /S /Named /N /I >>] >>");

    {
        ErrorLog log;
        // The caller fetches object 1, so the parser has not recorded its number. The Next of B
        // adds 1 to the visited set after 2, and the reference to 2 in the second A is the first
        // repeat.
        std::unique_ptr<LinkAction> a = LinkAction::parseAction(pdf.fetch(1));
        // A -> B -> A again (read from object 1 at depth 2), whose Next is then circular.
        ASSERT_EQ(chainLength(a.get()), 3);
        const LinkAction *second = a->nextActions()[0]->nextActions()[0].get();
        EXPECT_EQ(describe(second), "Named A");
        EXPECT_TRUE(second->nextActions().empty());
        EXPECT_EQ(log.all(), std::vector<std::string>{"parseAction: Circular next actions detected."});
    }
    {
        ErrorLog log;
        // Object 4 has no Next at all, yet naming it twice in one array counts as circular. The
        // whole array is given up, so even the first D is missing.
        std::unique_ptr<LinkAction> c = LinkAction::parseAction(pdf.fetch(3));
        EXPECT_TRUE(c->nextActions().empty());
        EXPECT_EQ(log.all(), std::vector<std::string>{"parseAction: Circular next actions detected in array."});
    }
    {
        ErrorLog log;
        // Object 6 is visited as the first array item, so the Next of G is a repeat although there
        // is no real loop. Only that link is cut, and the message is the one for a single
        // reference.
        std::unique_ptr<LinkAction> e = LinkAction::parseAction(pdf.fetch(5));
        ASSERT_EQ(e->nextActions().size(), 2u);
        EXPECT_EQ(describe(e->nextActions()[0].get()), "Named F");
        EXPECT_EQ(describe(e->nextActions()[1].get()), "Named G");
        EXPECT_TRUE(e->nextActions()[1]->nextActions().empty());
        EXPECT_EQ(log.all(), std::vector<std::string>{"parseAction: Circular next actions detected."});
    }
    {
        ErrorLog log;
        // The two bad items are treated differently. The integer is skipped and takes no slot,
        // while the dictionary without a URI leaves a null pointer in the list, so code that walks
        // nextActions must test the elements.
        std::unique_ptr<LinkAction> h = LinkAction::parseAction(pdf.fetch(8));
        ASSERT_EQ(h->nextActions().size(), 2u);
        EXPECT_EQ(h->nextActions()[0], nullptr);
        EXPECT_EQ(describe(h->nextActions()[1].get()), "Named I");
        EXPECT_EQ(log.all(), (std::vector<std::string>{"parseAction: Next array does not contain only dicts",
                                                       "Illegal URI-type link"}));
    }
}

TEST(LinkAction, OptionalContentStateArrays)
{
    // Entries keep the order of the array and are not merged: two ON names give on:5 on:6. A name
    // followed directly by another name, as /ON is by /Toggle, leaves no entry. An unknown name,
    // or an integer where a reference is expected, rejects the whole action even though the group
    // before it was good.
    checkActions({
        {"<< /S /SetOCGState /State [/OFF 5 0 R 6 0 R /ON /Toggle 7 0 R] >>", "OCGState off:5,6 toggle:7 preserveRB=1", {}},
        {"<< /S /SetOCGState /State [/ON 5 0 R /ON 6 0 R] /PreserveRB false >>", "OCGState on:5 on:6 preserveRB=0", {}},
        {"<< /S /SetOCGState /State [] >>", "OCGState preserveRB=1", {}},
        // Groups before the first state name have no state to take: they are dropped, the rest is kept.
        {"<< /S /SetOCGState /State [4 0 R 5 0 R /OFF 6 0 R] >>",
         "OCGState off:6 preserveRB=1",
         {"OCG Action State array names group 4 before any state; ignored",
          "OCG Action State array names group 5 before any state; ignored"}},
        {"<< /S /SetOCGState /State [/ON 5 0 R /Flip 6 0 R] >>", "null", {"Invalid name 'Flip' in OCG Action state array"}},
        {"<< /S /SetOCGState /State [/ON 5 0 R 6] >>", "null", {"Invalid item in OCG Action State array"}},
        {"<< /S /SetOCGState /State /ON >>", "null", {"Invalid OCGState action"}},
    });
}

TEST(LinkAction, FormFieldLists)
{
    // A field of an unusable type is reported but keeps its position as an empty string, which
    // prints as the last bar in [a|b|12 0 R|]. References become text with their generation, as in
    // 12 3 R. A Fields value that is not an array is ignored without a message.
    checkActions({
        {"<< /S /ResetForm /Fields [(a) /b 12 0 R 3] >>",
         "ResetForm [a|b|12 0 R|] exclude=0",
         {"LinkResetForm: unexpected Field type"}},
        {"<< /S /SubmitForm /F (u) /Fields [(a) /b 12 3 R 3.5] >>",
         "SubmitForm [a|b|12 3 R|] url=u flags=0",
         {"LinkSubmitForm: unexpected Field type"}},
        {"<< /S /ResetForm /Fields (a) /Flags 0 >>", "ResetForm [] exclude=0", {}},
    });
}

TEST(LinkAction, ParseDestAndTheJavaScriptDictionary)
{
    // parseDest wraps a bare destination in a GoTo action, so describe can print it like the
    // others; the zero-based index 4 becomes page 5.
    EXPECT_EQ(describe(LinkAction::parseDest(testsupport::parseObject("[4 /FitH 10]")).get()), "GoTo page=5");
    EXPECT_EQ(describe(LinkAction::parseDest(testsupport::parseObject("(intro)")).get()), "GoTo named=intro");
    ErrorLog log;
    EXPECT_EQ(LinkAction::parseDest(testsupport::parseObject("[/x /Fit]")), nullptr);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Bad annotation destination"});

    PdfBuilder pdf;
    pdf.add("<< >>");
    // The length 7 carries the embedded zero byte into the script. Building the string from the
    // bare literal would stop after its first three characters.
    Object dict = LinkJavaScript::buildActionDict(pdf.xref(), std::string("a(\"\0b\")", 7));
    ASSERT_TRUE(dict.isDictObject());
    EXPECT_EQ(dict.getDictPtr()->getXRef(), pdf.xref());
    EXPECT_EQ(dict.dictGetLength(), 2);
    EXPECT_STREQ(dict.dictGetKey(0), "S");
    EXPECT_TRUE(dict.dictGetVal(0).isNameEqual("JavaScript"));
    EXPECT_EQ(dict.dictGetVal(1).getString()->toStr(), std::string("a(\"\0b\")", 7));
    std::unique_ptr<LinkAction> action = LinkAction::parseAction(dict);
    // Parsing the built dictionary closes the round trip with the zero byte intact. The cast
    // relies on the S entry checked above, which selects a JavaScript action.
    EXPECT_EQ(static_cast<LinkJavaScript *>(action.get())->getScript(), std::string("a(\"\0b\")", 7));
}

TEST(LinkAction, PageOpenAndCloseActions)
{
    PdfSpec spec;
    // Bodies become objects 1 to 6 in this order. Kids makes 3, 5 and 6 the pages 1 to 3; object 4
    // is the close action of the first page.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /URI << /Base (http://base/) >> >>",
                   "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>",
                   "<< /Type /Page /Parent 2 0 R /AA << /O << /S /URI /URI (open) >> /C 4 0 R >> >>",
                   "<< /S /Named /N /Close /Next << /S /URI /URI (next) >> >>",
                   "<< /Type /Page /Parent 2 0 R /AA << /O << /S /URI >> /C /Close >> >>",
                   "<< /Type /Page /Parent 2 0 R >>"};
    std::unique_ptr<PDFDoc> doc = openPdf(buildPdf(spec));
    ASSERT_TRUE(doc->isOk());
    Page *first = doc->getPage(1);
    EXPECT_EQ(describe(first->getAdditionalAction(Page::actionOpenPage).get()), "URI http://base/open");
    std::unique_ptr<LinkAction> close = first->getAdditionalAction(Page::actionClosePage);
    EXPECT_EQ(describe(close.get()), "Named Close");
    ASSERT_EQ(close->nextActions().size(), 1u);
    EXPECT_EQ(describe(close->nextActions()[0].get()), "URI next");

    ErrorLog log;
    // Three nulls but one message: the O action of page 2 has no URI and is reported, its C entry
    // is a name rather than a dictionary and is dropped quietly, and page 3 has no AA entry at
    // all.
    EXPECT_EQ(doc->getPage(2)->getAdditionalAction(Page::actionOpenPage), nullptr);
    EXPECT_EQ(doc->getPage(2)->getAdditionalAction(Page::actionClosePage), nullptr);
    EXPECT_EQ(doc->getPage(3)->getAdditionalAction(Page::actionOpenPage), nullptr);
    EXPECT_EQ(log.all(), std::vector<std::string>{"Illegal URI-type link"});
}

} // namespace
