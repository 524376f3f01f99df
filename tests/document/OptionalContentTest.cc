/*
 * Optional content groups are read from PDF fixtures and from PDFs built in memory, and the tests
 * check which groups exist, their states, and what content counts as visible. describeGroups and
 * groupNamed turn the parsed groups into comparable text or a single group. checkVisibility feeds
 * entries of page 1's Properties resource to optContentIsVisible, one table row at a time.
 * ErrorLog captures the messages, which are compared as whole lists, so an extra message fails a
 * test just as a missing one does. Group states can be changed after reading, and the later tests
 * rely on visibility following them, finally with several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;

namespace {

// The fixtures come from tests/data/document/make_optional_content.py (pikepdf).
std::unique_ptr<PDFDoc> openFixture(const std::string &name)
{
    return openPdf(testsupport::readFile(testsupport::dataPath("document/" + name)));
}

// "Name:state" of every group, sorted; "-" stands for a group without a name.
std::string describeGroups(const OCGs &ocgs)
{
    std::vector<std::string> items;
    for (const auto &[ref, group] : ocgs.getOCGs()) {
        // The key of the map and the reference held by the group must agree, because findOcgByRef
        // and getRef are used interchangeably by the tests below.
        EXPECT_EQ(group->getRef(), ref);
        const std::string name = group->getName() ? group->getName()->toStr() : "-";
        items.push_back(name + (group->getState() == OptionalContentGroup::On ? ":on" : ":off"));
    }
    // Sorting makes the text independent of the order in which the map is walked, so the expected
    // strings can be written alphabetically.
    std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string &item : items) {
        // The blank goes before an item, except the first, so a configuration without groups gives
        // an empty string rather than a blank.
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// Gives the first group with this name, or null. Groups without a name are skipped. The pointer
// belongs to `ocgs` and must not outlive the document. It is not const although `ocgs` is, which
// is what lets the state tests call setState on it.
OptionalContentGroup *groupNamed(const OCGs &ocgs, const std::string &name)
{
    for (const auto &entry : ocgs.getOCGs()) {
        if (entry.second->getName() && entry.second->getName()->toStr() == name) {
            return entry.second.get();
        }
    }
    return nullptr;
}

// How ErrorLog::formatted begins a warning and an error; the message text is appended to form an
// expected entry.
const std::string kWarning = "0 -1 ";
const std::string kError = "1 -1 ";

TEST(OptionalContent, ConfigurationsFromFixtures)
{
    // `groups` is the text expected from describeGroups, and `messages` the complete log, so an
    // empty list means that nothing may be reported.
    struct Case
    {
        const char *file;
        const char *groups;
        std::vector<std::string> messages;
    } cases[] = {
        // The list stops at the direct dictionary; Alpha listed twice is kept once.
        {"oc-list-ends-at-direct.pdf",
         "-:on Alpha:on",
         {kWarning + "Expected the name of the OCG, but wasn't able to find it, or it isn't a String"}},
        {"oc-list-ends-at-stream.pdf", "Alpha:off", {}},
        {"oc-list-direct-first.pdf", "", {}},
        {"oc-base-state-off.pdf", "A:on B:off C:off D:off", {}},
        {"oc-base-state-other.pdf", "A:on B:off C:on", {}},
        {"oc-on-unlisted.pdf", "A:on B:off C:off", {kWarning + "Couldn't find group for reference"}},
        {"oc-off-unlisted.pdf", "A:on B:on C:off", {kWarning + "Couldn't find group for reference to set OFF"}},
        {"oc-on-not-reference.pdf", "A:on B:off C:off", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The log is set up before the document is opened, so messages from opening it count as
        // well as those from reading the configuration.
        ErrorLog log;
        auto doc = openFixture(c.file);
        ASSERT_TRUE(doc->isOk());
        const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
        ASSERT_NE(ocgs, nullptr);
        EXPECT_TRUE(ocgs->isOk());
        EXPECT_EQ(describeGroups(*ocgs), c.groups);
        // A list without usable groups still gives a configuration object:
        // oc-list-direct-first.pdf passes the null check above, yet hasOCGs must be false for it.
        EXPECT_EQ(ocgs->hasOCGs(), *c.groups != '\0');
        EXPECT_EQ(log.formatted(), c.messages);
    }
}

// Here the catalog gives no configuration at all, in contrast to an empty group list, which gives
// an object without groups. The document itself stays usable.
TEST(OptionalContent, UnusableConfigurationsAreDropped)
{
    struct Case
    {
        const char *file;
        std::string message;
    } cases[] = {
        {"oc-missing-default.pdf",
         kError + "Expected the default config, but wasn't able to find it, or it isn't a Dictionary"},
        {"oc-list-not-array.pdf",
         kError + "Expected the optional content group list, but wasn't able to find it, or it isn't an Array"},
        {"pikepdf-inherited.pdf", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ErrorLog log;
        auto doc = openFixture(c.file);
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(doc->getCatalog()->getOptionalContent(), nullptr);
        // An empty message stands for an empty log; without this choice the expected list would
        // hold one empty string and not match.
        EXPECT_EQ(log.formatted(), c.message.empty() ? std::vector<std::string>{} : std::vector{c.message});
    }

    // OCProperties that is no dictionary is not read at all.
    ErrorLog log;
    PdfSpec spec;
    // Object 3 is a proper group and the array refers to it, so the wrong type of OCProperties is
    // the one reason for getting no configuration.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /OCProperties [3 0 R] >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                   "<< /Type /OCG /Name (A) >>"};
    auto doc = openPdf(buildPdf(spec));
    EXPECT_EQ(doc->getCatalog()->getOptionalContent(), nullptr);
    EXPECT_TRUE(log.all().empty());
}

TEST(OptionalContent, GroupDetailsAndUserInterfaceArrays)
{
    auto doc = openFixture("oc-list-ends-at-direct.pdf");
    const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
    ASSERT_NE(ocgs, nullptr);

    const OptionalContentGroup *alpha = groupNamed(*ocgs, "Alpha");
    ASSERT_NE(alpha, nullptr);
    // The usage states are separate from the on/off state: the same file lists Alpha as on in the
    // first test, while its view usage is off and its print usage is not set.
    EXPECT_EQ(alpha->getViewState(), OptionalContentGroup::ocUsageOff);
    EXPECT_EQ(alpha->getPrintState(), OptionalContentGroup::ocUsageUnset);
    EXPECT_EQ(ocgs->findOcgByRef(alpha->getRef()), alpha);

    // groupNamed cannot find a group without a name, so the map is searched directly.
    const OptionalContentGroup *nameless = nullptr;
    for (const auto &entry : ocgs->getOCGs()) {
        if (!entry.second->getName()) {
            nameless = entry.second.get();
        }
    }
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->getPrintState(), OptionalContentGroup::ocUsageOn);
    EXPECT_EQ(nameless->getViewState(), OptionalContentGroup::ocUsageUnset) << "a ViewState string is no name";

    // Order and RBGroups are kept as read; Beta is named there but was never listed.
    ASSERT_TRUE(ocgs->getOrderArray().isArray());
    EXPECT_EQ(ocgs->getOrderArray().arrayGetLength(), 2);
    // The unfetched item is the reference itself. Fetching it would give the group's dictionary,
    // and with it the reference needed for the lookup would be lost.
    const Object &beta = ocgs->getOrderArray().getArrayItemUnfetched(1);
    ASSERT_TRUE(beta.isRefObject());
    EXPECT_EQ(ocgs->findOcgByRef(beta.getRefValue()), nullptr);
    ASSERT_TRUE(ocgs->getRBGroupsArray().isArray());
    EXPECT_TRUE(ocgs->getRBGroupsArray().getArrayItem(0).isArray());

    auto plain = openFixture("oc-base-state-off.pdf");
    // Without an Order entry the getter gives a null object, not an empty array, so callers have
    // to test the type before asking for a length.
    EXPECT_TRUE(plain->getCatalog()->getOptionalContent()->getOrderArray().isNullObject());
}

// One row for checkVisibility: a key in the Properties dictionary, the expected answer, and the
// full list of messages that this one query may log.
struct VisibilityCase
{
    const char *property;
    bool visible;
    std::vector<std::string> messages;
};

// A failed ASSERT leaves this function but not the test that called it, so callers should do
// nothing afterwards that depends on its checks.
void checkVisibility(const char *file, const std::vector<VisibilityCase> &cases)
{
    auto doc = openFixture(file);
    const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
    ASSERT_NE(ocgs, nullptr);
    // The expected answers in the tables hold just for this starting state, so a fixture with
    // other states fails here and not in some row.
    ASSERT_NE(groupNamed(*ocgs, "Five"), nullptr);
    EXPECT_EQ(groupNamed(*ocgs, "Five")->getState(), OptionalContentGroup::Off);
    EXPECT_EQ(groupNamed(*ocgs, "Six")->getState(), OptionalContentGroup::On);
    Object properties = doc->getCatalog()->getPage(1)->getResourceDict()->lookup("Properties");
    ASSERT_TRUE(properties.isDictObject());
    for (const VisibilityCase &c : cases) {
        SCOPED_TRACE(c.property);
        // The entry is passed on as stored, so an indirect one arrives as a reference and the code
        // under test has to resolve it.
        const Object &oc = properties.getDictPtr()->lookupNF(c.property);
        // A null object counts as visible, so without this check a misspelt key would pass in the
        // rows that expect true.
        ASSERT_FALSE(oc.isNullObject());
        // A fresh log for each row keeps messages of earlier rows out of the comparison.
        ErrorLog log;
        EXPECT_EQ(ocgs->optContentIsVisible(oc), c.visible);
        EXPECT_EQ(log.formatted(), c.messages);
    }
}

// Group Five is off and Six on in both visibility fixtures.
TEST(OptionalContent, MembershipPolicies)
{
    // With one group off and one on, AnyOn and AnyOff hold while AllOn and AllOff fail. A missing
    // policy acts as AnyOn: NoP is visible here, and hidden in StateChangesDecideLaterTests once
    // both groups are off. For an empty list the policy still decides, so EmptyAllOn is visible
    // and EmptyAnyOn is not.
    const std::vector<VisibilityCase> cases = {
        {"NoP", true, {}},
        {"AnyOn", true, {}},
        {"AllOn", false, {}},
        {"AnyOff", true, {}},
        {"AllOff", false, {}},
        {"Something", true, {}},
        {"PString", true, {}},
        {"SingleOffAnyOn", false, {}},
        {"SingleOffAllOff", false, {}},
        {"SingleOn", true, {}},
        {"SingleUnlisted", true, {}},
        {"EmptyAllOn", true, {}},
        {"EmptyAnyOn", false, {}},
        {"JunkAllOn", true, {}},
        {"JunkAnyOn", false, {}},
        {"NoMembers", true, {}},
        {"MembersDict", true, {}},
        {"Direct", false, {}},
        {"GroupOff", false, {}},
        {"GroupOn", true, {}},
        {"GroupUnlisted", true, {}},
        {"NoType", true, {}},
        {"OtherType", true, {}},
        {"Stream", true, {kWarning + "Unexpected oc reference target: 8"}},
    };
    checkVisibility("oc-policies.pdf", cases);
}

TEST(OptionalContent, VisibilityExpressions)
{
    // An expression that cannot be evaluated leaves the content visible and logs one error, so the
    // rows with `invalid` or `loop` all expect true.
    const std::string invalid = kError + "Invalid optional content visibility expression";
    const std::string loop = kError + "Loop detected in optional content visibility expression";
    // An Or without operands is false and an And without operands is true, as is usual for empty
    // sets of conditions.
    const std::vector<VisibilityCase> cases = {
        {"NotOff", true, {}},
        {"NotOn", false, {}},
        {"NotTwo", true, {invalid}},
        {"NotAlone", true, {invalid}},
        {"OrEmpty", false, {}},
        {"AndEmpty", true, {}},
        {"Xor", true, {invalid}},
        {"Empty", true, {invalid}},
        {"NoOperator", true, {invalid}},
        {"OperandJunk", true, {invalid}},
        {"OrShortCut", true, {}},
        {"AndShortCut", false, {}},
        {"Nested", true, {}},
        {"IndirectOperand", false, {}},
        {"IndirectVE", true, {}},
        {"VEOverOCGs", false, {}},
        {"VEGroup", true, {}},
        // 50 nested arrays put the group at depth 50, the last one read.
        {"Depth50", false, {}},
        {"Depth50Indirect", false, {}},
        {"Depth51", true, {loop}},
        {"Depth52", true, {loop}},
        {"SelfRef", true, {loop}},
        // Each names itself twice: the loop is reported once.
        {"Doubled", true, {loop}},
        // 2^40 paths without a loop: too much work, so doubtful.
        {"Diamond", true, {loop}},
    };
    checkVisibility("oc-expressions.pdf", cases);
}

TEST(OptionalContent, StateChangesDecideLaterTests)
{
    auto doc = openFixture("oc-policies.pdf");
    const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
    Object properties = doc->getCatalog()->getPage(1)->getResourceDict()->lookup("Properties");
    // The entry is looked up and evaluated anew on each call, so a result that changes can come
    // from nothing but setState.
    auto visible = [&](const char *name) { return ocgs->optContentIsVisible(properties.getDictPtr()->lookupNF(name)); };
    OptionalContentGroup *five = groupNamed(*ocgs, "Five");
    OptionalContentGroup *six = groupNamed(*ocgs, "Six");

    // Now both groups are on: AllOn becomes true and AnyOff becomes false, the reverse of the
    // answers in the fixture's starting state.
    five->setState(OptionalContentGroup::On);
    EXPECT_TRUE(visible("GroupOff"));
    EXPECT_TRUE(visible("AllOn"));
    EXPECT_FALSE(visible("AnyOff"));
    // Five on and Six off mirrors the starting state, so neither All policy holds while AnyOff
    // does.
    six->setState(OptionalContentGroup::Off);
    EXPECT_FALSE(visible("GroupOn"));
    EXPECT_FALSE(visible("AllOn"));
    EXPECT_FALSE(visible("AllOff"));
    EXPECT_TRUE(visible("AnyOff"));
    // With both off, AllOff holds, and NoP turns false because a missing policy asks for at least
    // one group that is on.
    five->setState(OptionalContentGroup::Off);
    EXPECT_TRUE(visible("AllOff"));
    EXPECT_FALSE(visible("NoP"));
}

// Built from bytes where the object numbers matter.
TEST(OptionalContent, ReferencesDecide)
{
    PdfSpec spec;
    // The position in this list gives the object number, starting at 1: the group list is object
    // 4, Five is 5, Six is 6, the plain number is 7 and the membership dictionary is 8.
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties 3 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /OCGs 4 0 R /D << /OFF [5 0 R] >> >>",
        "[5 0 R << /Name (x) >> 6 0 R]",
        "<< /Type /OCG /Name (Five) >>",
        "<< /Type /OCG /Name (Six) >>",
        "42",
        "<< /Type /OCMD /VE [/Not 5 0 R] >>",
    };
    ErrorLog log;
    auto doc = openPdf(buildPdf(spec));
    const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
    ASSERT_NE(ocgs, nullptr) << "OCProperties and OCGs both through references";
    EXPECT_EQ(describeGroups(*ocgs), "Five:off");
    ASSERT_NE(ocgs->findOcgByRef(Ref{5, 0}), nullptr);
    EXPECT_EQ(ocgs->findOcgByRef(Ref{5, 1}), nullptr) << "the generation must match";
    EXPECT_EQ(ocgs->findOcgByRef(Ref{6, 0}), nullptr) << "after the direct dictionary nothing is listed";
    EXPECT_TRUE(log.all().empty());

    EXPECT_TRUE(ocgs->optContentIsVisible(Object(objNull)));
    EXPECT_FALSE(ocgs->optContentIsVisible(Object(Ref{5, 0})));
    EXPECT_TRUE(ocgs->optContentIsVisible(Object(Ref{6, 0}))) << "an unlisted group hides nothing";
    // Object 8 negates Five, which is off, so its content is visible.
    EXPECT_TRUE(ocgs->optContentIsVisible(Object(Ref{8, 0})));
    EXPECT_TRUE(log.all().empty());

    // Neither a number nor a name can decide visibility. Both leave the content visible with a
    // warning, whose last figure differs by the kind of object: 1 for the integer in object 7, 4
    // for the name.
    EXPECT_TRUE(ocgs->optContentIsVisible(Object(Ref{7, 0})));
    EXPECT_TRUE(ocgs->optContentIsVisible(Object::fromNameString("OC")));
    EXPECT_EQ(log.formatted(), (std::vector<std::string>{kWarning + "Unexpected oc reference target: 1",
                                                         kWarning + "Unexpected oc reference target: 4"}));

    // Called directly, the depth counts from where the caller starts.
    log.clear();
    Object group(Ref{5, 0});
    // Depth 50 is still evaluated and gives Five's off state; 51 is past the limit, so the answer
    // turns to visible and the loop error is logged.
    EXPECT_FALSE(ocgs->evalOCVisibilityExpr(group, 50));
    EXPECT_TRUE(ocgs->evalOCVisibilityExpr(group, 51));
    EXPECT_EQ(log.formatted(),
              std::vector<std::string>{kError + "Loop detected in optional content visibility expression"});
}

// Queries and setState run at the same time on one group. Nothing may leave the test between
// starting the threads and joining them, since destroying a thread that was not joined ends the
// program.
TEST(OptionalContentConcurrency, TestsWhileStatesChange)
{
    auto doc = openFixture("oc-policies.pdf");
    const OCGs *ocgs = doc->getCatalog()->getOptionalContent();
    Object properties = doc->getCatalog()->getPage(1)->getResourceDict()->lookup("Properties");
    OptionalContentGroup *five = groupNamed(*ocgs, "Five");
    std::atomic<bool> stop = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // The entries are looked up once, outside the loop, so that the loop itself spends its
            // time reading group states.
            const Object &allOn = properties.getDictPtr()->lookupNF("AllOn");
            const Object &anyOn = properties.getDictPtr()->lookupNF("AnyOn");
            while (!stop) {
                // Six stays on, so AnyOn holds whatever Five does.
                EXPECT_TRUE(ocgs->optContentIsVisible(anyOn));
                (void)ocgs->optContentIsVisible(allOn);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Even rounds switch Five off and odd ones on. AllOn follows these changes, which is why
        // the readers call it but drop the result.
        five->setState(i % 2 ? OptionalContentGroup::On : OptionalContentGroup::Off);
    }
    // This has to come before the joins: the readers loop until they see it, and joining first
    // would wait forever.
    stop = true;
    for (std::thread &t : readers) {
        t.join();
    }
}

} // namespace
