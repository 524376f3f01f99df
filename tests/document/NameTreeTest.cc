#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/NameTree.h"
#include "tests/document/ErrorLog.h"
#include "tests/support/PdfBuilder.h"

using doctest::ErrorLog;
using testsupport::PdfBuilder;

namespace {

std::vector<std::string> namesOf(const NameTree &tree)
{
    std::vector<std::string> names;
    for (int i = 0; i < tree.entryCount(); ++i) {
        names.push_back(tree.getName(i)->toStr());
    }
    return names;
}

TEST(NameTree, ReadsEveryNodeOnceAndSortsByName)
{
    PdfBuilder pdf;
    const int leafA = pdf.add("<< /Names [(b) 1 (a) 2] >>");
    const int leafB = pdf.add("<< /Names [(ab) 3 (\\000z) 4 (a\\000) 5] >>");
    const int mid = pdf.add("<< /Kids [" + PdfBuilder::ref(leafB) + "] >>");
    // The root has both an array of its own and kids; leafB is reached twice, once through mid.
    const int root =
        pdf.add("<< /Names [(c) " + PdfBuilder::ref(leafA) + "] /Kids [" + PdfBuilder::ref(leafA) + " " +
                PdfBuilder::ref(mid) + " " + PdfBuilder::ref(leafB) + " " + PdfBuilder::ref(leafA) + "] >>");
    ErrorLog log;
    NameTree tree;
    tree.init(pdf.xref(), pdf.fetch(root));

    // Byte order: the zero byte first, a name before its extensions.
    EXPECT_EQ(namesOf(tree),
              (std::vector<std::string>{std::string("\0z", 2), "a", std::string("a\0", 2), "ab", "b", "c"}));
    EXPECT_EQ(log.count("loop in NameTree (numObj: " + std::to_string(leafB) + ")"), 1);
    EXPECT_EQ(log.count("loop in NameTree (numObj: " + std::to_string(leafA) + ")"), 1);

    // Values stay as stored; lookup resolves them.
    const Object *value = tree.getValue(5);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(value->isRefObject());
    EXPECT_EQ(value->getRefNumber(), leafA);
    GooString c("c");
    EXPECT_TRUE(tree.lookup(&c).isDictObject());
    GooString a("a");
    EXPECT_EQ(tree.lookup(&a).getInt(), 2);
    EXPECT_EQ(tree.getName(-1), nullptr);
    EXPECT_EQ(tree.getName(6), nullptr);
    EXPECT_EQ(tree.getValue(6), nullptr);
}

TEST(NameTree, KeepsEntriesWhoseNameIsNoStringAndPairsPastTheEnd)
{
    PdfBuilder pdf;
    const int name = pdf.add("(indirect)");
    const int root = pdf.add("<< /Names [" + PdfBuilder::ref(name) + " 1 /NotAString 2 (odd)] >>");
    ErrorLog log;
    NameTree tree;
    tree.init(pdf.xref(), pdf.fetch(root));

    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"", "indirect", "odd"}));
    EXPECT_EQ(log.count("Invalid page tree"), 1);
    EXPECT_EQ(tree.getValue(0)->getInt(), 2);
    EXPECT_TRUE(tree.getValue(2)->isNullObject()) << "the last name of an odd-length array";

    GooString missing("missing");
    EXPECT_TRUE(tree.lookup(&missing).isNullObject());
    EXPECT_TRUE(log.contains("failed to look up (missing)"));
}

TEST(NameTree, LoopThroughTheKidsEntryItself)
{
    PdfBuilder pdf;
    const int kids = pdf.add("[3 0 R]");
    pdf.add("<< /Names [(one) 1] /Kids 1 0 R >>");
    const int node = pdf.add("<< /Names [(two) 2] /Kids " + PdfBuilder::ref(kids) + " >>");
    ASSERT_EQ(node, 3);
    ErrorLog log;
    NameTree tree;
    tree.init(pdf.xref(), pdf.fetch(2));
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(log.count("loop in NameTree (numObj: 1)"), 1);
}

} // namespace
