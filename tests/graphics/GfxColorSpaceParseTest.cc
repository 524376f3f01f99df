#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/PageAttrs.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxDeviceNColorSpace.h"
#include "graphics/GfxIndexedColorSpace.h"
#include "graphics/GfxPatternColorSpace.h"
#include "graphics/GfxSeparationColorSpace.h"
#include "graphics/GfxState.h"
#include "tests/graphics/ColorSpaceTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/TestResources.h"

namespace {

using namespace colorspacetest;
using testsupport::ErrorCapture;
using testsupport::TestResources;

const PDFRectangle letter(0, 0, 612, 792);

// What one parse gave: the kind (none for null) and the messages, "category message".
struct Outcome
{
    std::optional<GfxColorSpaceKind> kind;
    std::vector<std::string> messages;
};

bool operator==(const Outcome &a, const Outcome &b)
{
    return a.kind == b.kind && a.messages == b.messages;
}

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << (o.kind ? GfxColorSpace::getColorSpaceModeName(*o.kind) : "null") << " "
        << ::testing::PrintToString(o.messages);
}

Outcome outcomeOf(SpaceFile &file, int num, GfxResourceLookup *res, GfxState *state, int recursion = 0)
{
    ErrorCapture capture;
    std::unique_ptr<GfxColorSpace> space = file.parse(num, res, state, recursion);
    Outcome o;
    if (space) {
        o.kind = space->getKind();
    }
    for (const testsupport::ErrorRecord &r : capture.records()) {
        EXPECT_EQ(r.pos, -1) << r.message;
        o.messages.push_back(std::to_string(r.category) + " " + r.message);
    }
    return o;
}

std::string warning(const std::string &message)
{
    return std::to_string(errSyntaxWarning) + " " + message;
}

const std::string loopMessage = std::to_string(errSyntaxError) + " Loop detected in color space objects";
const std::string separationArray = "[/Separation /Spot /DeviceGray " + toGray + "]";
const std::string deviceNArray = "[/DeviceN [/Spot] /DeviceGray " + toGray + "]";

// Every form of name, array and dictionary, without resources and with a state whose default spaces are not
// device spaces (RGBA marks the state's RGB space), so that their copies show.
TEST(GfxColorSpaceParse, NamesArraysAndDictionaries)
{
    const std::string badForm = "Bad color space - expected name or array or dict";
    struct Case
    {
        std::string body;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"/G", {csDeviceGray, {}}},
        {"/DeviceGray", {csDeviceGray, {}}},
        {"/RGB", {csDeviceRGBA, {}}},
        {"/DeviceRGB", {csDeviceRGBA, {}}},
        {"/CMYK", {csDeviceCMYK, {}}},
        {"/DeviceCMYK", {csDeviceCMYK, {}}},
        {"/I", {std::nullopt, {warning("Bad color space 'I'")}}},
        {"/Separation", {std::nullopt, {warning("Bad color space 'Separation'")}}},
        {"/CalRGB", {std::nullopt, {warning("Bad color space 'CalRGB'")}}},
        {"/Foo#20Bar", {std::nullopt, {warning("Bad color space 'Foo Bar'")}}},
        {"[]", {std::nullopt, {warning(badForm)}}},
        {"[/DeviceCMYK]", {csDeviceCMYK, {}}},
        {"[/G 1 (ignored)]", {csDeviceGray, {}}},
        {"[/RGB]", {csDeviceRGBA, {}}},
        {"[3 0 R]", {csDeviceRGBA, {}}}, // the head is fetched
        {"[1 /DeviceRGB]", {std::nullopt, {warning("Bad color space")}}},
        {"[(DeviceRGB)]", {std::nullopt, {warning("Bad color space")}}},
        {"[/Foo]", {std::nullopt, {warning("Bad color space")}}},
        {separationArray, {csSeparation, {}}},
        {deviceNArray, {csDeviceN, {}}},
        {"<< /ColorSpace /DeviceRGB >>", {csDeviceRGBA, {}}},
        {"<< /ColorSpace /DeviceCMYK >>", {csDeviceCMYK, {}}},
        {"<< /ColorSpace 4 0 R >>", {csDeviceGray, {}}},
        {"<< /ColorSpace /RGB >>", {std::nullopt, {warning("Bad color space dict'")}}},
        {"<< /ColorSpace [/DeviceRGB] >>", {std::nullopt, {warning("Bad color space dict'")}}},
        {"<< >>", {std::nullopt, {warning("Bad color space dict'")}}},
        {"5", {std::nullopt, {warning(badForm)}}},
        {"(DeviceGray)", {std::nullopt, {warning(badForm)}}},
        {"null", {std::nullopt, {warning(badForm)}}},
    };
    GfxState state(72, 72, &letter, 0, false);
    state.setDefaultRGBColorSpace(std::make_unique<GfxDeviceRGBAColorSpace>());
    for (const Case &c : cases) {
        SpaceFile file({c.body, "/DeviceRGB", "/DeviceGray"});
        EXPECT_EQ(outcomeOf(file, 2, nullptr, &state), c.expected) << c.body;
    }
}

TEST(GfxColorSpaceParse, DeviceSpacesWithoutAStateOrWithoutItsDefaults)
{
    GfxState state(72, 72, &letter, 0, false);
    for (GfxState *s : {static_cast<GfxState *>(nullptr), &state}) {
        for (const auto &[body, kind] : std::vector<std::pair<std::string, GfxColorSpaceKind>>{
                 {"/G", csDeviceGray}, {"/RGB", csDeviceRGB}, {"/DeviceCMYK", csDeviceCMYK}}) {
            SpaceFile file({body});
            EXPECT_EQ(outcomeOf(file, 2, nullptr, s), (Outcome{kind, {}})) << body;
        }
    }
}

TEST(GfxColorSpaceParse, DefaultSpacesComeFromTheResourceChain)
{
    // Objects: 2 the page's ColorSpace dictionary, 3 a form's, then the spaces parsed.
    SpaceFile file({"<< /DefaultRGB [/Separation /PageRGB /DeviceGray " + toGray +
                        "] /DefaultGray [/Separation /PageGray /DeviceGray " + toGray + "] /DefaultCMYK /Foo >>",
                    "<< /DefaultGray [/Separation /FormGray /DeviceRGB " + toRGB + "] >>", //
                    "/DeviceRGB", "<< /ColorSpace /DeviceGray >>", "[/CMYK]",
                    "[/Separation /S /DeviceRGB " + toRGB + "]"});
    TestResources page(file.fetch(2));
    TestResources form(file.fetch(3), &page);
    TestResources empty{Object(objNull)};

    auto separationName = [&](int num, GfxResourceLookup *res) -> std::string {
        std::unique_ptr<GfxColorSpace> space = file.parse(num, res);
        auto *sep = dynamic_cast<GfxSeparationColorSpace *>(space.get());
        return sep ? sep->getName()->toStr() : "none";
    };
    EXPECT_EQ(separationName(4, &page), "PageRGB");
    EXPECT_EQ(separationName(4, &form), "PageRGB"); // found in the enclosing node
    EXPECT_EQ(separationName(5, &page), "PageGray");
    EXPECT_EQ(separationName(5, &form), "FormGray"); // the inner node hides the outer one

    // A Default space is parsed without resources: FormGray's DeviceRGB alternate is not replaced by PageRGB.
    {
        std::unique_ptr<GfxColorSpace> space = file.parse(5, &form);
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(static_cast<GfxSeparationColorSpace *>(space.get())->getAlt()->getKind(), csDeviceRGB);
    }
    // Nested spaces are parsed with the resources: the alternate of object 7 becomes PageRGB.
    {
        std::unique_ptr<GfxColorSpace> space = file.parse(7, &page);
        ASSERT_NE(space, nullptr);
        auto *alt =
            dynamic_cast<GfxSeparationColorSpace *>(static_cast<GfxSeparationColorSpace *>(space.get())->getAlt());
        ASSERT_NE(alt, nullptr);
        EXPECT_EQ(alt->getName()->toStr(), "PageRGB");
    }
    // A malformed Default space gives null, not the device space.
    EXPECT_EQ(outcomeOf(file, 6, &page, nullptr), (Outcome{std::nullopt, {warning("Bad color space 'Foo'")}}));
    // Without a Default entry, or without resources, the device space.
    EXPECT_EQ(outcomeOf(file, 6, &empty, nullptr), (Outcome{csDeviceCMYK, {}}));
    EXPECT_EQ(outcomeOf(file, 4, nullptr, nullptr), (Outcome{csDeviceRGB, {}}));
}

// The Indexed and Pattern forms: the abbreviation I in arrays only, and Pattern also as a bare name.
TEST(GfxColorSpaceParse, IndexedAndPatternForms)
{
    const std::vector<std::pair<std::string, Outcome>> cases = {
        {"[/Indexed /DeviceRGB 1 <FF000000FF00>]", {csIndexed, {}}},
        {"[/I /RGB 1 <FF000000FF00>]", {csIndexed, {}}},
        {"[/I 3 0 R 0 <00>]", {csIndexed, {}}}, // the base is fetched
        {"[/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]", {csIndexed, {}}},
        {"/Pattern", {csPattern, {}}},
        {"[/Pattern]", {csPattern, {}}},
        {"[/Pattern /G]", {csPattern, {}}},
        {"[/Pattern 3 0 R]", {csPattern, {}}},
        {"<< /ColorSpace /Pattern >>", {std::nullopt, {warning("Bad color space dict'")}}},
        {"[/Indexed /Foo 0 <00>]",
         {std::nullopt, {warning("Bad color space 'Foo'"), warning("Bad Indexed color space (base color space)")}}},
    };
    for (const auto &[body, expected] : cases) {
        SpaceFile file({body, "/DeviceGray"});
        EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr), expected) << body;
    }
}

// Bases and underlying spaces are parsed with the resources, so a DefaultRGB stands in for a DeviceRGB base.
TEST(GfxColorSpaceParse, NestedDeviceSpacesBecomeTheDefaultSpaces)
{
    SpaceFile file({"<< /DefaultRGB [/Separation /PageRGB /DeviceGray " + toGray + "] >>",
                    "[/Indexed /DeviceRGB 0 <00>]", "[/Pattern /DeviceRGB]"});
    TestResources page(file.fetch(2));
    std::unique_ptr<GfxColorSpace> indexed = file.parse(3, &page);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(static_cast<GfxIndexedColorSpace &>(*indexed).getBase()->getKind(), csSeparation);
    std::unique_ptr<GfxColorSpace> pattern = file.parse(4, &page);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(static_cast<GfxPatternColorSpace &>(*pattern).getUnderlyingSpace()->getKind(), csSeparation);
}

// Eight Indexed spaces over DeviceRGB nest nine deep and parse; a ninth Indexed space puts DeviceRGB at depth
// nine, which is refused, and each enclosing Indexed parser then reports its base.
TEST(GfxColorSpaceParse, NestingThroughIndexedSpacesIsBounded)
{
    auto nested = [](int levels) {
        std::string body = "/DeviceRGB";
        for (int i = 0; i < levels; ++i) {
            body = "[/Indexed " + body + " 0 <" + (i == 0 ? "000000" : "00") + ">]";
        }
        return body;
    };
    {
        SpaceFile file({nested(8)});
        EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr), (Outcome{csIndexed, {}}));
    }
    SpaceFile file({nested(9)});
    Outcome expected{std::nullopt, {loopMessage}};
    expected.messages.insert(expected.messages.end(), 9, warning("Bad Indexed color space (base color space)"));
    EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr), expected);
}

// Nine spaces nest (depths 0 to 8); a tenth is refused, and each enclosing parser then reports its own failure.
TEST(GfxColorSpaceParse, NestingIsBoundedAtDepthEight)
{
    auto nested = [](int separations) {
        std::string body = "/DeviceGray";
        for (int i = 0; i < separations; ++i) {
            body = "[/Separation /S" + std::to_string(i) + " " + body + " " + toGray + "]";
        }
        return body;
    };
    {
        SpaceFile file({nested(8)});
        EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr), (Outcome{csSeparation, {}}));
    }
    {
        SpaceFile file({nested(9)});
        Outcome expected{std::nullopt, {loopMessage}};
        expected.messages.insert(expected.messages.end(), 9,
                                 warning("Bad Separation color space (alternate color space)"));
        EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr), expected);
    }
    // The depth is the caller's: recursion 9 is refused even for a device name, 8 is not.
    SpaceFile file({"/DeviceGray"});
    EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr, 9), (Outcome{std::nullopt, {loopMessage}}));
    EXPECT_EQ(outcomeOf(file, 2, nullptr, nullptr, 8), (Outcome{csDeviceGray, {}}));
}

TEST(GfxColorSpaceParse, ASpaceThatContainsItselfEndsAtTheNestingBound)
{
    SpaceFile file({"[/Separation /S 2 0 R " + toGray + "]", "[/DeviceN [/A] 3 0 R " + toGray + "]"});
    for (int num : {2, 3}) {
        ErrorCapture capture;
        EXPECT_EQ(file.parse(num), nullptr);
        EXPECT_EQ(capture.count("Loop detected in color space objects"), 1);
    }
}

// A DeviceN names the Separation of each colorant beside its alternate. Eight Colorants entries naming a
// Separation whose alternate is the DeviceN itself describe 8^9 spaces; the parse stops after a bounded number.
TEST(GfxColorSpaceParse, TheWorkOfOneParseIsBounded)
{
    std::string colorants;
    for (int i = 0; i < 8; ++i) {
        colorants += "/C" + std::to_string(i) + " 3 0 R ";
    }
    SpaceFile file({"[/DeviceN [/A] /DeviceGray 4 0 R << /Colorants << " + colorants + ">> >>]",
                    "[/Separation /A 2 0 R 4 0 R]", toGray, separationArray});
    const auto start = std::chrono::steady_clock::now();
    ErrorCapture capture;
    std::unique_ptr<GfxColorSpace> space = file.parse(2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(capture.count("Color space holds more than 1024 nested color spaces"), 1);
    // The allowance belongs to one outermost parse: the next one starts afresh.
    EXPECT_EQ(outcomeOf(file, 5, nullptr, nullptr), (Outcome{csSeparation, {}}));
}

// The allowance of one parse belongs to its thread: parses of 602 spaces each, run at once on several threads,
// all finish whole although together they hold more than one allowance.
TEST(GfxColorSpaceParseConcurrency, EachThreadHasItsOwnAllowance)
{
    std::string colorants;
    for (int i = 0; i < 600; ++i) {
        colorants += "/C" + std::to_string(i) + " [/Separation /A /DeviceGray " + toGray + "] ";
    }
    const std::string body = "[/DeviceN [/A] /DeviceGray " + toGray + " << /Colorants << " + colorants + ">> >>]";
    constexpr int threads = 6;
    std::vector<size_t> found(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&body, &found, t] {
            SpaceFile file({body});
            for (int round = 0; round < 3; ++round) {
                std::unique_ptr<GfxColorSpace> space = file.parse();
                auto *deviceN = dynamic_cast<GfxDeviceNColorSpace *>(space.get());
                found[static_cast<size_t>(t)] += deviceN ? deviceN->getColorantSpaces().size() : 0;
            }
        });
    }
    for (std::thread &w : workers) {
        w.join();
    }
    EXPECT_EQ(found, std::vector<size_t>(threads, 1800));
}

} // namespace
