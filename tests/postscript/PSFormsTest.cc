// Preloaded forms called as procedures, calls that would make procedures recurse without end, and PostScript
// XObjects copied into the page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/postscript/PSTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::contains;
using testsupport::PdfBuilder;

// The body of the form procedure "/f_N_0 {" up to its "} def".
std::string formProcedure(const std::string &ps, int num)
{
    // The head includes the opening brace and its line feed, so a plain call "f_4_0" is not taken
    // for the definition.
    const std::string head = "/f_" + std::to_string(num) + "_0 {\n";
    const size_t from = ps.find(head);
    // A missing procedure gives the same empty string as an empty body, so the cycle test asserts
    // that the body is not empty before it checks that a call is absent.
    if (from == std::string::npos) {
        return {};
    }
    // The body ends at the first "} def" line, so a definition nested in the form would cut it
    // short. With no end found, the rest of the output is returned.
    const size_t to = ps.find("} def\n", from);
    return ps.substr(from + head.size(), to == std::string::npos ? std::string::npos : to - from - head.size());
}

std::string form(const std::string &xobjects, const std::string &content)
{
    return PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << " +
                                  xobjects + " >> >>",
                              content);
}

// The bodies in extra become objects 4, 5, 6 and so on in list order; the references and the f_N_0
// names depend on that order.
std::string convertPreloaded(const std::string &content, const std::string &resources,
                             const std::vector<std::string> &extra)
{
    pstest::Conversion c;
    c.options = [](PSOutputDev &dev) { dev.setPreloadResources(true); };
    return pstest::convert(pstest::onePage(content, resources, "[0 0 200 200]", extra), c);
}

TEST(PSForms, PreloadedFormsAreCalledAndCyclesAreCut)
{
    // 4 draws itself and 5; 5 draws 4; 6 draws 7, which draws nothing more.
    const std::string ps = convertPreloaded(
        "/A Do /C Do", "<< /XObject << /A 4 0 R /C 6 0 R >> >>",
        {form("/A 4 0 R /B 5 0 R", "/A Do /B Do 0 0 1 1 re f"), form("/A 4 0 R", "/A Do 0 0 2 2 re f"),
         form("/D 7 0 R", "/D Do"), form("", "0 0 3 3 re f")});
    const std::string page = pstest::drawnContent(ps);
    EXPECT_TRUE(contains(page, "f_4_0\nf_6_0\n")) << page;
    const std::string a = formProcedure(ps, 4);
    const std::string b = formProcedure(ps, 5);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The call of 4 to itself is cut, and so is the call of 5 back to 4, which would close the
    // loop 4, 5, 4. The call from 4 to 5 stays.
    EXPECT_FALSE(contains(a, "f_4_0\n")) << a;
    EXPECT_TRUE(contains(a, "f_5_0\n")) << a;
    EXPECT_FALSE(contains(b, "f_4_0\n")) << b;
    // Only the call is dropped from 5; its own rectangle must still be drawn.
    EXPECT_TRUE(contains(b, " re\n") || contains(b, "re f")) << b;
    // Without a cycle every call stays.
    EXPECT_TRUE(contains(formProcedure(ps, 6), "f_7_0\n"));
}

TEST(PSForms, PostScriptXObjectsAreCopiedForTheirLevel)
{
    // These are objects 4 and 5: the XObject with its main program, and the stream its /Level1
    // entry refers to.
    const std::vector<std::string> extra = {
        PdfBuilder::stream("/Type /XObject /Subtype /PS /Level1 5 0 R", "(main) print\n"),
        PdfBuilder::stream("", "(level one) print\n")};
    const struct
    {
        PSLevel level;
        const char *expected;
        const char *absent;
    } cases[] = {{psLevel1Sep, "(level one) print\n", "(main)"},
                 {psLevel1, "(level one) print\n", "(main)"},
                 {psLevel2, "(main) print\n", "(level one)"},
                 {psLevel3, "(main) print\n", "(level one)"}};
    for (const auto &tc : cases) {
        const std::string page = pstest::drawn("/P Do", tc.level, "<< /XObject << /P 4 0 R >> >>", extra);
        EXPECT_TRUE(contains(page, tc.expected)) << tc.level << page;
        // The level 1 program replaces the main one, so exactly one of the two texts may reach the
        // page.
        EXPECT_FALSE(contains(page, tc.absent)) << tc.level;
    }
}

} // namespace
