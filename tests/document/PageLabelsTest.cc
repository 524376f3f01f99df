/*
 * Checks the translation between page indexes and page labels in both directions. The tests build
 * small documents with a chosen PageLabels entry, open them, and compare what Catalog gives
 * through indexToLabel and labelToIndex; getPageLabelInfo exposes the ranges behind them. The
 * label tree is read on first use and not on opening, so tests that count its messages can create
 * their ErrorLog after the document is open. The conversion functions for roman and decimal
 * numbers are also called directly, and the last tests use extreme first numbers and a very deep
 * tree.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/PageLabelInfo.h"
#include "objects/Dict.h"
#include "tests/document/DocumentTestSupport.h"

using namespace doctest;

namespace {

// A document of `numPages` pages whose catalog has the given PageLabels entry (empty for none); `extra` bodies
// follow the pages.
std::unique_ptr<PDFDoc> openLabelled(int numPages, const std::string &pageLabels,
                                     const std::vector<std::string> &extra = {})
{
    PdfSpec spec;
    std::string kids;
    for (int i = 0; i < numPages; ++i) {
        // Objects 1 and 2 are the catalog and the Pages node, so pages start at 3 and the extra
        // bodies at 3 + numPages. Tests that refer to extra bodies rely on this: with six pages
        // the first is object 9.
        kids += std::to_string(3 + i) + " 0 R ";
    }
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R" + (pageLabels.empty() ? "" : " /PageLabels " + pageLabels) + " >>",
                   "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(numPages) + " >>"};
    for (int i = 0; i < numPages; ++i) {
        spec.bodies.push_back(plainPage);
    }
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    return openPdf(buildPdf(spec));
}

std::vector<std::string> labelsOf(Catalog *catalog)
{
    std::vector<std::string> labels;
    for (int i = 0; i < catalog->getNumPages(); ++i) {
        // A fresh string for each page, because in a document without PageLabels the number is
        // appended to what the string already holds.
        GooString label;
        EXPECT_TRUE(catalog->indexToLabel(i, &label)) << i;
        labels.push_back(label.toStr());
    }
    return labels;
}

int indexOf(Catalog *catalog, const std::string &label)
{
    // -7 would show up in a check if labelToIndex reported success without storing an index; -1
    // means that the label was not found.
    int index = -7;
    return catalog->labelToIndex(GooString(label), &index) ? index : -1;
}

TEST(PageLabels, RangesAndTheirInverse)
{
    struct Case
    {
        int numPages;
        std::string tree;
        std::vector<std::string> labels;
    };
    // A label's number is the range's first number plus the distance from the range's start.
    // Letters repeat after z instead of counting on: 26 is z, 27 is aa, 28 is bb, and 52 is zz,
    // followed by aaa.
    const Case cases[] = {
        {10, "<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", {"i", "ii", "iii", "iv", "1", "2", "3", "4", "5", "6"}},
        {3, "<< /Nums [0 << /S /D /P (A-) /St 5 >>] >>", {"A-5", "A-6", "A-7"}},
        {4,
         "<< /Nums [0 << /S /R /St 1994 >> 1 << /S /A /St 25 >> 3 << /P (cover) >>] >>",
         {"MCMXCIV", "Y", "Z", "cover"}},
        {6, "<< /Nums [0 << /S /a /St 26 >>] >>", {"z", "aa", "bb", "cc", "dd", "ee"}},
        {2, "<< /Nums [0 << /S /a /St 52 >>] >>", {"zz", "aaa"}},
        {2, "<< /Nums [0 << /S /R /St 3998 >>] >>", {"MMMCMXCVIII", "MMMCMXCIX"}},
        // Style names are one character; /P as a name is no prefix; /St as a real is no first number.
        {3, "<< /Nums [0 << /S /Dec /P /x >> 1 << /S /D /St 2.0 >>] >>", {"", "1", "2"}},
    };
    ErrorLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree);
        auto doc = openLabelled(c.numPages, c.tree);
        ASSERT_TRUE(doc->isOk());
        Catalog *catalog = doc->getCatalog();
        EXPECT_EQ(labelsOf(catalog), c.labels);
        GooString label("stale");
        ASSERT_TRUE(catalog->indexToLabel(0, &label));
        EXPECT_EQ(label.toStr(), c.labels[0]) << "a range's label replaces the string";
        for (int i = 0; i < c.numPages; ++i) {
            // An empty label names no page, so it has no inverse to check.
            if (!c.labels[i].empty()) {
                EXPECT_EQ(indexOf(catalog, c.labels[i]), i) << c.labels[i];
            }
        }
    }
}

TEST(PageLabels, LabelToIndexPerStyle)
{
    auto doc = openLabelled(10, "<< /Nums [0 << /S /r >> 4 << /S /D >>] >>");
    Catalog *catalog = doc->getCatalog();
    EXPECT_EQ(indexOf(catalog, "iv"), 3);
    EXPECT_EQ(indexOf(catalog, "IV"), 3) << "roman letters of either case";
    EXPECT_EQ(indexOf(catalog, "2"), 5);
    EXPECT_EQ(indexOf(catalog, "+2"), 5) << "read with strtol";
    EXPECT_EQ(indexOf(catalog, "7"), -1) << "page 10 is labelled 6";
    EXPECT_EQ(indexOf(catalog, "0"), -1) << "below the range's first number";
    EXPECT_EQ(indexOf(catalog, "2a"), -1);
    EXPECT_EQ(indexOf(catalog, "ix"), -1) << "past the roman range's pages";
    EXPECT_EQ(indexOf(catalog, "xi"), -1);

    // Letters that read as roman numerals below a roman range's first number: the search goes on to the letters.
    auto mixed = openLabelled(8, "<< /Nums [0 << /S /R /St 1994 >> 2 << /S /a /St 24 >>] >>");
    EXPECT_EQ(labelsOf(mixed->getCatalog()),
              (std::vector<std::string>{"MCMXCIV", "MCMXCV", "x", "y", "z", "aa", "bb", "cc"}));
    // Read as a roman numeral x is 10, below 1994, so the first range refuses it. As a letter it
    // is 24, the first number of the second range, which gives index 2. In the same way cc is 29,
    // five pages further on.
    EXPECT_EQ(indexOf(mixed->getCatalog(), "x"), 2);
    EXPECT_EQ(indexOf(mixed->getCatalog(), "cc"), 7);

    // Either case is read, but the range that gives the label exactly wins.
    auto cases = openLabelled(4, "<< /Nums [0 << /S /R >> 1 << /S /r >> 3 << /S /A >>] >>");
    EXPECT_EQ(labelsOf(cases->getCatalog()), (std::vector<std::string>{"I", "i", "ii", "A"}));
    EXPECT_EQ(indexOf(cases->getCatalog(), "I"), 0);
    EXPECT_EQ(indexOf(cases->getCatalog(), "i"), 1);
    EXPECT_EQ(indexOf(cases->getCatalog(), "II"), 2);
    EXPECT_EQ(indexOf(cases->getCatalog(), "a"), 3);

    auto letters = openLabelled(30, "<< /Nums [0 << /S /A >>] >>");
    // CC is 26 + 3 = 29 and so index 28. CD is no label because a letter label repeats one letter.
    EXPECT_EQ(indexOf(letters->getCatalog(), "CC"), 28);
    EXPECT_EQ(indexOf(letters->getCatalog(), "cc"), 28) << "letters of either case";
    EXPECT_EQ(indexOf(letters->getCatalog(), "CD"), -1);
    EXPECT_EQ(indexOf(letters->getCatalog(), ""), -1);

    // A prefix with no number: only the prefix itself, and only on a one-page range.
    ErrorLog log;
    auto named = openLabelled(3, "<< /Nums [0 << /P (Cover) >> 1 << /P (Back) >> 2 << /S /D /P (Back) >>] >>");
    EXPECT_EQ(labelsOf(named->getCatalog()), (std::vector<std::string>{"Cover", "Back", "Back1"}));
    EXPECT_EQ(indexOf(named->getCatalog(), "Cover"), 0);
    EXPECT_EQ(indexOf(named->getCatalog(), "Back"), 1);
    // Back1 starts with the prefix of the second range, but that range has no number style and
    // accepts just the prefix. The third range reads the 1 as its first number.
    EXPECT_EQ(indexOf(named->getCatalog(), "Back1"), 2);
    EXPECT_EQ(indexOf(named->getCatalog(), "Cov"), -1) << "shorter than every prefix";
    EXPECT_EQ(indexOf(named->getCatalog(), "CoverX"), -1);
    EXPECT_TRUE(log.contains("asking to convert label to page index in an unknown scenario, report a bug"));
}

TEST(PageLabels, WithoutPageLabelsTheNumbersAreDecimal)
{
    auto doc = openLabelled(12, "");
    Catalog *catalog = doc->getCatalog();
    GooString label("p.");
    EXPECT_TRUE(catalog->indexToLabel(0, &label));
    EXPECT_EQ(label.toStr(), "p.1") << "appended, not replaced";
    EXPECT_FALSE(catalog->indexToLabel(12, &label));
    EXPECT_FALSE(catalog->indexToLabel(-1, &label));
    EXPECT_EQ(indexOf(catalog, "12"), 11);
    EXPECT_EQ(indexOf(catalog, " 3"), 2);
    EXPECT_EQ(indexOf(catalog, "12a"), -1);
    EXPECT_EQ(indexOf(catalog, "13"), -1);
    // The value is out of range for strtol, which then gives the largest long. Cutting that down
    // to an int could otherwise produce a small number.
    EXPECT_EQ(indexOf(catalog, "99999999999999999999"), -1) << "saturated, not wrapped into the pages";
    // The call fails, yet index changes from 5 to 12 - 1 = 11, so a caller has to look at the
    // return value before using the index.
    int index = 5;
    EXPECT_FALSE(catalog->labelToIndex(GooString("12a"), &index));
    EXPECT_EQ(index, 11) << "the number read is stored even when the label has more";
    EXPECT_EQ(catalog->getPageLabelInfo(), nullptr);
}

// A PageLabels entry that is no dictionary is looked for again on each call; one that is stays.
TEST(PageLabels, LookedForAgainWhileAbsent)
{
    // Object 5, the first body after the two pages, is an array and not a dictionary. The labels
    // therefore fall back to decimal numbers, as if the entry were absent.
    auto doc = openLabelled(2, "5 0 R", {"[0 << /S /r >>]"});
    Catalog *catalog = doc->getCatalog();
    EXPECT_EQ(catalog->getPageLabelInfo(), nullptr);
    EXPECT_EQ(labelsOf(catalog), (std::vector<std::string>{"1", "2"}));

    auto labelled = openLabelled(2, "<< /Nums [0 << /S /r >>] >>");
    PageLabelInfo *info = labelled->getCatalog()->getPageLabelInfo();
    ASSERT_NE(info, nullptr);
    // The same pointer on the second call shows that the ranges were kept and not read again.
    EXPECT_EQ(labelled->getCatalog()->getPageLabelInfo(), info);
}

TEST(PageLabels, NumberTreeWithKidsInTreeOrder)
{
    // Ranges keep the order the tree yields them: lengths come from the next range's start, and labels are
    // found by running over the lengths, not by the stored starts.
    auto doc = openLabelled(6, "<< /Kids [9 0 R 10 0 R 9 0 R] >>",
                            {"<< /Nums [0 << /S /D >> 2 << /S /r >>] >>", "<< /Kids [11 0 R] >>",
                             "<< /Nums [4 << /S /A /P (x) >> 3 5] /Kids [9 0 R] >>"});
    ErrorLog log;
    Catalog *catalog = doc->getCatalog();
    const PageLabelInfo *info = catalog->getPageLabelInfo();
    ASSERT_NE(info, nullptr);
    // The tree yields the starts 0 and 2 from object 9 and 4 from object 11, where the pair 3 5 is
    // passed over because its value is no dictionary. The lengths are 2 - 0, 4 - 2 and 6 - 4, the
    // last measured to the page count. Object 9 comes up again below object 11 and as the third
    // kid, which gives the two loop messages.
    ASSERT_EQ(info->getRanges().size(), 3u);
    EXPECT_EQ(info->getRanges()[0].length, 2);
    EXPECT_EQ(info->getRanges()[1].length, 2);
    EXPECT_EQ(info->getRanges()[2].length, 2);
    EXPECT_EQ(labelsOf(catalog), (std::vector<std::string>{"1", "2", "i", "ii", "xA", "xB"}));
    EXPECT_EQ(log.count("loop in PageLabelInfo (ref.num: 9)"), 2);

    // Out-of-order starts: the second range is measured as negative and left empty.
    auto shuffled = openLabelled(5, "<< /Nums [3 << /S /R >> 1 << /S /D >>] >>");
    // The first length would be 1 - 3 = -2 and becomes 0; the second is 5 - 1 = 4. The ranges thus
    // cover four of the five pages, so index 4 gets no label.
    const auto &ranges = shuffled->getCatalog()->getPageLabelInfo()->getRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].length, 0);
    EXPECT_EQ(ranges[1].length, 4);
    for (int i = 0; i < 4; ++i) {
        GooString label;
        EXPECT_TRUE(shuffled->getCatalog()->indexToLabel(i, &label));
        EXPECT_EQ(label.toStr(), std::to_string(i + 1)) << "the decimal range is found by length, from index 0";
    }
    GooString label;
    EXPECT_FALSE(shuffled->getCatalog()->indexToLabel(4, &label)) << "beyond the lengths";
}

TEST(PageLabels, Utf16PrefixWidensTheNumber)
{
    auto doc = openLabelled(2, "<< /Nums [0 << /S /D /P <FEFF0041> >>] >>");
    Catalog *catalog = doc->getCatalog();
    GooString label;
    ASSERT_TRUE(catalog->indexToLabel(0, &label));
    EXPECT_EQ(label.toStr(), std::string("\xfe\xff\x00\x41\x00\x31", 6));
    EXPECT_EQ(indexOf(catalog, std::string("\xfe\xff\x00\x41\x00\x32", 6)), 1);
    // The last character is 0x0132. Looking at its low byte alone would read the digit 2 and
    // wrongly find index 1.
    EXPECT_EQ(indexOf(catalog, std::string("\xfe\xff\x00\x41\x01\x32", 6)), -1) << "a character above 255";

    // Without a prefix, the whole label is the number, mark and all.
    auto bare = openLabelled(3, "<< /Nums [0 << /S /D >>] >>");
    EXPECT_EQ(indexOf(bare->getCatalog(), std::string("\xfe\xff\x00\x33", 4)), 2);
}

TEST(PageLabels, ConversionFunctions)
{
    struct RomanCase
    {
        long long n;
        const char *upper;
    };
    for (const RomanCase &c :
         {RomanCase{1, "I"}, RomanCase{4, "IV"}, RomanCase{9, "IX"}, RomanCase{14, "XIV"}, RomanCase{40, "XL"},
          RomanCase{90, "XC"}, RomanCase{400, "CD"}, RomanCase{1994, "MCMXCIV"}, RomanCase{3999, "MMMCMXCIX"},
          RomanCase{0, ""}, RomanCase{-5, ""}}) {
        // The starting "<" shows that toRoman appends to the string, and that for zero and
        // negative numbers it adds nothing.
        std::string s = "<";
        toRoman(c.n, &s, true);
        EXPECT_EQ(s, std::string("<") + c.upper) << c.n;
    }
    std::string lower;
    toRoman(2024, &lower, false);
    EXPECT_EQ(lower, "mmxxiv");
    ErrorLog log;
    std::string big;
    toRoman(4000, &big, true);
    EXPECT_EQ(big, "");
    EXPECT_TRUE(log.contains("Conversion to roman numerals of numbers >= 4000 not implemented"));

    EXPECT_EQ(fromDecimal("42", false), 42);
    EXPECT_EQ(fromDecimal("", false), 0);
    EXPECT_EQ(fromDecimal("4x", false), std::nullopt);
    // The literals are split because \04 written together would be a single octal escape, and the
    // length is passed because of the NUL bytes. With true, pairs of bytes form one character
    // each, so these four bytes read as 42.
    EXPECT_EQ(fromDecimal(std::string("\0"
                                      "4\0"
                                      "2",
                                      4),
                          true),
              42);
    EXPECT_EQ(fromDecimal(std::string("\xfe\xff\0"
                                      "7",
                                      4),
                          true),
              7);
    // Three bytes do not make whole pairs, so they are taken one by one, and the NUL in front is
    // not a digit.
    EXPECT_EQ(fromDecimal(std::string("\0"
                                      "4\0",
                                      3),
                          true),
              std::nullopt)
        << "odd length read as bytes";
    EXPECT_EQ(formatDecimal(-12), "-12");
    EXPECT_EQ(formatDecimal(LLONG_MAX), "9223372036854775807");
}

// First numbers from the file near the end of the 32-bit range: the number is computed in 64 bits, letters past
// a cap give the prefix alone, and the inverse neither overflows nor wraps around into the pages.
TEST(PageLabels, HugeFirstNumbers)
{
    ErrorLog log;
    auto doc = openLabelled(3, "<< /Nums [0 << /S /D /St 2147483647 >> 1 << /S /A /P (p) /St 2147483600 >> 2 << /S /R "
                               "/St 2147483647 >>] >>");
    Catalog *catalog = doc->getCatalog();
    // The second page's letter number is past the cap, so only its prefix p remains. The third has
    // no prefix and its roman number is too large, which leaves an empty label.
    EXPECT_EQ(labelsOf(catalog), (std::vector<std::string>{"2147483647", "p", ""}));
    EXPECT_TRUE(log.contains("Conversion to letters of numbers > 26000 not implemented"));
    EXPECT_TRUE(log.contains("Conversion to roman numerals of numbers >= 4000 not implemented"));
    EXPECT_EQ(indexOf(catalog, "2147483647"), 0);
    EXPECT_EQ(indexOf(catalog, "1"), -1) << "far below the first number";

    auto letters = openLabelled(2, "<< /Nums [0 << /S /a /St 26000 >>] >>");
    GooString label;
    ASSERT_TRUE(letters->getCatalog()->indexToLabel(0, &label));
    // 26000 is 1000 * 26, hence a thousand z. The next page would be 26001, past the cap, and its
    // label is empty although the call succeeds.
    EXPECT_EQ(label.toStr(), std::string(1000, 'z')) << "the cap itself still converts";
    EXPECT_EQ(indexOf(letters->getCatalog(), label.toStr()), 0);
    ASSERT_TRUE(letters->getCatalog()->indexToLabel(1, &label));
    EXPECT_EQ(label.toStr(), "");

    // Roman numbers read in 64 bits: a long run of M is a huge number, not a wrapped small one.
    auto roman = openLabelled(3, "<< /Nums [0 << /S /R /St -2147483648 >>] >>");
    // Three million M make 3000000000, more than an int holds. For I, the distance from the first
    // number is 1 + 2147483648 = 2147483649, also beyond an int and far past the three pages.
    EXPECT_EQ(indexOf(roman->getCatalog(), std::string(3000000, 'M')), -1);
    EXPECT_EQ(indexOf(roman->getCatalog(), "I"), -1);
}

// A chain of PageLabels Kids far deeper than the stack could follow one call per level.
TEST(PageLabels, ChainOfHundredThousandNestedKids)
{
    constexpr int depth = 100000;
    std::vector<std::string> nodes;
    const int first = 5; // objects 1 to 4: catalog, Pages, two pages
    // Each node leads only to the next, from object 5 up to object 100004, which alone carries the
    // labels. Finding i and ii thus requires a walk through the whole chain.
    for (int i = 0; i < depth - 1; ++i) {
        nodes.push_back("<< /Kids [" + std::to_string(first + i + 1) + " 0 R] >>");
    }
    // The last node also points back to object 6, the second of the chain. The walk has to
    // remember the nodes it has visited to stop there, and it reports the loop once.
    nodes.push_back("<< /Nums [0 << /S /r >>] /Kids [" + std::to_string(first + 1) + " 0 R] >>");
    auto doc = openLabelled(2, std::to_string(first) + " 0 R", nodes);
    ASSERT_TRUE(doc->isOk());
    ErrorLog log;
    EXPECT_EQ(labelsOf(doc->getCatalog()), (std::vector<std::string>{"i", "ii"}));
    EXPECT_EQ(log.count("loop in PageLabelInfo (ref.num: " + std::to_string(first + 1) + ")"), 1);
}

} // namespace
