// The text device: its destinations, capabilities, page hand-over, links, underlines and ActualText spans.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/Page.h"
#include "tests/support/ErrorCapture.h"
#include "tests/text/TextTestSupport.h"

namespace {

using texttest::DisplayedPage;
using testsupport::ErrorCapture;
using texttest::OneLinkServices;

// Runs short handwritten content streams through the text device and checks what it leaves behind:
// files, words, links, underlines and character positions. The tests share a fixture with a
// temporary directory and the global parameters built on it. Where text is examined, a page is
// displayed into a device and the words are then read back from it; link and markup options are
// set before the display. Cases that vary an option use a new page and device each time, so
// nothing carries over between them.
class TextDevice : public ::testing::Test
{
protected:
    testsupport::TempDir dataDir;
    // Must stay declared after dataDir, whose path it takes; members are destroyed in reverse
    // order, so the directory is removed last.
    testsupport::GlobalParamsScope params {dataDir.path()};
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each device lives in a block of its own, so it is already destroyed when the file or standard
// output is checked.
TEST_F(TextDevice, FileDestinations)
{
    {
        // Has to exist before the device, because the message is reported while the device is
        // being constructed.
        ErrorCapture errors;
        const std::string missing = dataDir.path() + "/no/such/folder/out.txt";
        TextOutputDev dev(missing.c_str(), false, 0, false, false, false);
        EXPECT_FALSE(dev.isOk());
        // Category 4 is the I/O category; the message has no position.
        EXPECT_EQ(errors.formatted(),
                  std::vector<std::string> {"4 -1 Couldn't open text file '" + missing + "'"});
        // Driving it anyway does nothing.
        DisplayedPage("BT /F1 10 Tf 100 700 Td (x) Tj ET").display(dev);
        // A device that could not open its file returns a null list, whereas a working device with
        // no text returns an empty one.
        EXPECT_EQ(dev.makeWordList(), nullptr);
    }
    const std::string path = dataDir.write("existing.txt", "before");
    {
        // The fifth argument is true only here: the file is opened for appending and keeps its
        // contents, even though no page is displayed.
        TextOutputDev dev(path.c_str(), false, 0, false, true, false);
        EXPECT_TRUE(dev.isOk());
    }
    EXPECT_EQ(readFile(path), "before");
    {
        // Without appending, constructing the device is enough to empty the file; no page has to
        // be displayed.
        TextOutputDev dev(path.c_str(), false, 0, false, false, false);
        EXPECT_TRUE(dev.isOk());
    }
    EXPECT_EQ(readFile(path), "");
    {
        TextOutputDev dev("-", false, 0, false, false, false);
        EXPECT_TRUE(dev.isOk());
    }
    // Standard output stays open.
    EXPECT_EQ(fflush(stdout), 0);
    EXPECT_NE(fileno(stdout), -1);
}

// These are the answers of a device as constructed, with no option set; markup in particular is
// off until setMarkup turns it on.
TEST_F(TextDevice, Capabilities)
{
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    EXPECT_TRUE(dev.usesTopDownYAxis());
    EXPECT_TRUE(dev.prefersDrawChar());
    EXPECT_FALSE(dev.interpretsType3Glyphs());
    EXPECT_FALSE(dev.wantsNonText());
    EXPECT_TRUE(dev.wantsCharCount());
    EXPECT_FALSE(dev.getMarkup());
}

TEST_F(TextDevice, TakeTextHandsThePageOver)
{
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    // The displayed page is a temporary that is gone after this statement, so the words read below
    // come from what the device itself holds.
    DisplayedPage("BT /F1 10 Tf 100 700 Td (taken) Tj ET").display(dev);
    std::unique_ptr<TextPage> first = dev.takeText();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(texttest::wordsOf(*first->makeWordList(false)), std::vector<std::string> {"taken"});
    // Taking the text leaves the device with an empty page rather than none, so a second call
    // still returns an object and the device can still make a word list.
    std::unique_ptr<TextPage> second = dev.takeText();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getBlockCount(), 0);
    EXPECT_EQ(second->getFlows(), nullptr);
    EXPECT_EQ(dev.makeWordList()->getLength(), 0);
}

TEST_F(TextDevice, LinksMarkTheWordsTheyCover)
{
    // "linked" spans x 100 to 136 with its base line at y 700; "plain" lies outside the link.
    OneLinkServices services(PDFRectangle(99, 695, 137, 712));
    // The second Td is relative to the first, which puts "plain" at y 660, below the link's lower
    // edge at 695.
    const std::string content = "BT /F1 10 Tf 100 700 Td (linked) Tj 0 -40 Td (plain) Tj ET";
    struct Case
    {
        bool inlineURIs;
        bool markup;
        bool linked;
        // How many times the page's link annotations are read during one display.
        int reads;
    };
    const Case cases[] = {
        {false, false, false, 0}, // the link annotations are not even read
        {true, false, true, 1},
        {false, true, false, 0}, // markup alone reads no links at the end of the page
    };
    for (const Case &c : cases) {
        // The services object outlives the cases, so its counter has to start again for each one.
        services.linkReads = 0;
        DisplayedPage page(content);
        TextOutputDev dev(nullptr, false, 0, false, false, false);
        dev.setInlineLinkURIs(c.inlineURIs);
        dev.setMarkup(c.markup);
        page.display(dev);
        const auto words = dev.makeWordList();
        // Stops the test here if a word is missing, since the checks below index into the list.
        ASSERT_EQ(words->getLength(), 2);
        // Compares pointers: the word must refer to the very link object that the services hold,
        // not to an equal one.
        EXPECT_EQ(words->get(0)->getLink(), c.linked ? services.link() : nullptr) << c.inlineURIs << c.markup;
        EXPECT_EQ(words->get(1)->getLink(), nullptr);
        EXPECT_EQ(services.linkReads, c.reads);
    }
}

// The cases bracket the limit on thickness: a rectangle 2.5 units high underlines, one 3 units
// high does not. The thin one is repeated without markup to show that the option is needed.
TEST_F(TextDevice, ThinFilledRectanglesUnderlineWithMarkup)
{
    struct Case
    {
        double height;
        bool markup;
        bool underlined;
    };
    const Case cases[] = {
        {2.5, true, true},
        {3, true, false},
        {2.5, false, false},
    };
    for (const Case &c : cases) {
        char content[256];
        // The negative height makes the rectangle hang down from y 697, 3 units below the base
        // line. It runs from x 99 to 131, one unit past the word on either side, as five glyphs of
        // 6 units span 100 to 130.
        std::snprintf(content, sizeof content, "BT /F1 10 Tf 100 700 Td (under) Tj ET 99 697 32 %g re f", -c.height);
        DisplayedPage page(content);
        TextOutputDev dev(nullptr, false, 0, false, false, false);
        dev.setMarkup(c.markup);
        page.display(dev);
        const auto words = dev.makeWordList();
        ASSERT_EQ(words->getLength(), 1);
        EXPECT_EQ(words->get(0)->isUnderlined(), c.underlined) << c.height << " " << c.markup;
    }
    // A stroked horizontal line works the same way.
    DisplayedPage page("BT /F1 10 Tf 100 700 Td (under) Tj ET 99 697 m 131 697 l S");
    TextOutputDev dev(nullptr, false, 0, false, false, false);
    dev.setMarkup(true);
    page.display(dev);
    EXPECT_TRUE(dev.makeWordList()->get(0)->isUnderlined());
}

TEST_F(TextDevice, ActualTextReplacesTheGlyphsOfItsSpan)
{
    // One glyph 6 units wide stands for "fi": two characters of 3 units each.
    {
        DisplayedPage page("/Span << /ActualText (fi) >> BDC BT /F1 10 Tf 100 700 Td (x) Tj ET EMC");
        TextOutputDev dev(nullptr, false, 0, false, false, false);
        page.display(dev);
        const auto words = dev.makeWordList();
        ASSERT_EQ(words->getLength(), 1);
        const TextWord *w = words->get(0);
        EXPECT_EQ(texttest::wordText(w), "fi");
        double x0, y0, x1, y1;
        w->getCharBBox(0, &x0, &y0, &x1, &y1);
        // The glyph's box from 100 to 106 is shared out equally, so the first character ends at
        // 103, exactly where the second begins.
        EXPECT_DOUBLE_EQ(x0, 100);
        EXPECT_DOUBLE_EQ(x1, 103);
        w->getCharBBox(1, &x0, &y0, &x1, &y1);
        EXPECT_DOUBLE_EQ(x0, 103);
        EXPECT_DOUBLE_EQ(x1, 106);
    }
    // An empty replacement yields nothing, but the replaced glyphs still count in the character positions.
    {
        DisplayedPage page("/Span << /ActualText () >> BDC BT /F1 10 Tf 100 700 Td (xyz) Tj ET EMC "
                           "BT /F1 10 Tf 100 600 Td (after) Tj ET");
        TextOutputDev dev(nullptr, false, 0, false, false, false);
        page.display(dev);
        const auto words = dev.makeWordList();
        // The empty span must not leave an empty word in the list.
        ASSERT_EQ(words->getLength(), 1);
        EXPECT_EQ(texttest::wordText(words->get(0)), "after");
        // The three hidden glyphs take positions 0 to 2, so "after" starts at 3.
        EXPECT_EQ(words->get(0)->getCharPos(), 3);
    }
}

} // namespace
