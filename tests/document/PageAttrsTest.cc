/*
 * Checks how the boxes, rotation and resources of a page are worked out from its own dictionary
 * and from the nodes above it. Each test builds dictionaries with DictBuilder, constructs
 * PageAttrs from the parent's attributes (null at the root) and the node, and reads the results
 * through the getters. Parents therefore have to be built before their children. Clamping to the
 * media box is a separate call, so some tests look at a box both before and after it. The last
 * test covers computePageCTM, which takes a box and a rotation directly and needs no PageAttrs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/PageAttrs.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

// Builds the node dictionaries of these tests without a parser.
class DictBuilder
{
public:
    // The null argument means there is no cross-reference table behind the dictionary, so the
    // tests put only direct values into it.
    DictBuilder() : dict(std::make_unique<Dict>(nullptr)) {}
    DictBuilder &numbers(const char *key, const std::vector<double> &values)
    {
        auto array = std::make_unique<Array>(nullptr);
        for (double v : values) {
            array->add(Object(v));
        }
        dict->add(key, Object(std::move(array)));
        return *this;
    }
    DictBuilder &name(const char *key, const char *value)
    {
        dict->add(key, Object(objName, value));
        return *this;
    }
    DictBuilder &integer(const char *key, int value)
    {
        dict->add(key, Object(value));
        return *this;
    }
    // Differs from integer only in the type of the stored Object, which matters for entries such
    // as Rotate that are read as integers only.
    DictBuilder &real(const char *key, double value)
    {
        dict->add(key, Object(value));
        return *this;
    }
    DictBuilder &resources(const char *fontName)
    {
        auto res = std::make_unique<Dict>(nullptr);
        res->add("Marker", Object(objName, fontName));
        dict->add("Resources", Object(std::move(res)));
        return *this;
    }
    DictBuilder &page() { return name("Type", "Page"); }
    // Lends the dictionary without giving it away, so the builder has to stay in scope while the
    // pointer is in use.
    Dict *get() { return dict.get(); }

private:
    std::unique_ptr<Dict> dict;
};

void expectBox(const PDFRectangle *box, const PDFRectangle &expected)
{
    EXPECT_DOUBLE_EQ(box->x1, expected.x1);
    EXPECT_DOUBLE_EQ(box->y1, expected.y1);
    EXPECT_DOUBLE_EQ(box->x2, expected.x2);
    EXPECT_DOUBLE_EQ(box->y2, expected.y2);
}

TEST(PageAttrs, MediaBoxDefaultsAndRectangleReading)
{
    struct Case
    {
        const char *what;
        std::vector<double> mediaBox; // empty: no entry
        PDFRectangle expected;
    } cases[] = {
        {"absent everywhere", {}, {0, 0, 612, 792}},
        {"corners swapped", {612, 792, 0, 0}, {0, 0, 612, 792}},
        {"all zero is ignored", {0, 0, 0, 0}, {0, 0, 612, 792}},
        {"three numbers are ignored", {0, 0, 100}, {0, 0, 612, 792}},
        {"five numbers are ignored", {0, 0, 100, 100, 5}, {0, 0, 612, 792}},
        {"mixed corners", {100, 0, 0, 50}, {0, 0, 100, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictBuilder node;
        node.page();
        if (!c.mediaBox.empty()) {
            node.numbers("MediaBox", c.mediaBox);
        }
        PageAttrs attrs(nullptr, node.get());
        expectBox(attrs.getMediaBox(), c.expected);
        expectBox(attrs.getCropBox(), c.expected);
        EXPECT_FALSE(attrs.isCropped());
    }

    // One entry that is not a number spoils the whole rectangle, even with the right count of
    // four, and the default of 612 x 792 applies. The array is built by hand because numbers takes
    // only doubles.
    DictBuilder withName;
    auto array = std::make_unique<Array>(nullptr);
    array->add(Object(0));
    array->add(Object(objName, "zero"));
    array->add(Object(100));
    array->add(Object(100));
    withName.get()->add("MediaBox", Object(std::move(array)));
    PageAttrs attrs(nullptr, withName.get());
    expectBox(attrs.getMediaBox(), {0, 0, 612, 792});
}

TEST(PageAttrs, CropBoxLargerThanMediaBoxOnOneAxis)
{
    // On a page, an axis on which the crop box is longer than the media box takes the media box's
    // range at construction. For "wider only", 800 - 100 = 700 exceeds 612, so x becomes 0 to 612,
    // while the height of 400 fits and y stays 100 to 500. A node that is not a page skips this
    // step, and clamping then moves just the far edge, which leaves x at 100 to 612.
    struct Case
    {
        const char *what;
        bool isPage;
        std::vector<double> cropBox;
        PDFRectangle beforeClamp;
        PDFRectangle afterClamp;
    } cases[] = {
        {"larger on both axes", true, {-10, -10, 700, 900}, {0, 0, 612, 792}, {0, 0, 612, 792}},
        {"wider only", true, {100, 100, 800, 500}, {0, 100, 612, 500}, {0, 100, 612, 500}},
        {"not a page: only clamped", false, {100, 100, 800, 500}, {100, 100, 800, 500}, {100, 100, 612, 500}},
        {"inside", true, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictBuilder node;
        if (c.isPage) {
            node.page();
        }
        node.numbers("MediaBox", {0, 0, 612, 792}).numbers("CropBox", c.cropBox);
        PageAttrs attrs(nullptr, node.get());
        EXPECT_TRUE(attrs.isCropped());
        expectBox(attrs.getCropBox(), c.beforeClamp);
        attrs.clampBoxesToMediaBox();
        expectBox(attrs.getCropBox(), c.afterClamp);
    }
}

TEST(PageAttrs, InheritanceFromParentNodes)
{
    DictBuilder root;
    root.numbers("MediaBox", {0, 0, 1000, 1000}).integer("Rotate", 180).resources("root");
    PageAttrs rootAttrs(nullptr, root.get());

    DictBuilder mid;
    // Rotate as a real and Resources as a name both have the wrong type, so the values of the root
    // pass through this node to the page below.
    mid.numbers("CropBox", {100, 100, 900, 900}).real("Rotate", 90.0).name("Resources", "NotADict");
    PageAttrs midAttrs(&rootAttrs, mid.get());
    EXPECT_EQ(midAttrs.getRotate(), 180) << "a real Rotate is ignored";
    EXPECT_TRUE(midAttrs.isCropped());

    // The page names its own media box; the crop box of the node above still applies, clamped into it.
    DictBuilder leaf;
    leaf.page().numbers("MediaBox", {0, 0, 800, 850}).numbers("TrimBox", {50, 50, 60, 60});
    // The inherited crop box is 800 wide, no longer than this media box, so it is kept and only
    // clamped: 900 becomes 800 in x and 850 in y. Bleed and art boxes have no entry and follow the
    // crop box. The trim box lies outside the crop box and still stays, since clamping is against
    // the media box.
    PageAttrs pageAttrs(&midAttrs, leaf.get());
    pageAttrs.clampBoxesToMediaBox();
    expectBox(pageAttrs.getMediaBox(), {0, 0, 800, 850});
    expectBox(pageAttrs.getCropBox(), {100, 100, 800, 850});
    expectBox(pageAttrs.getBleedBox(), {100, 100, 800, 850});
    expectBox(pageAttrs.getArtBox(), {100, 100, 800, 850});

    // An inherited crop box wider and taller than the page's smaller media box gives way to it.
    DictBuilder small;
    small.page().numbers("MediaBox", {0, 0, 500, 600});
    PageAttrs smallAttrs(&midAttrs, small.get());
    expectBox(smallAttrs.getCropBox(), {0, 0, 500, 600});
    expectBox(pageAttrs.getTrimBox(), {50, 50, 60, 60});
    EXPECT_EQ(pageAttrs.getRotate(), 180);
    ASSERT_NE(pageAttrs.getResourceDict(), nullptr);
    EXPECT_TRUE(pageAttrs.getResourceDict()->lookup("Marker").isNameEqual("root"));

    // Bleed, trim and art boxes are never inherited.
    DictBuilder other;
    other.page();
    // The parent has a trim box of 50 to 60, but this page's trim box falls back to its crop box,
    // which is inherited.
    PageAttrs otherAttrs(&pageAttrs, other.get());
    expectBox(otherAttrs.getTrimBox(), *otherAttrs.getCropBox());

    DictBuilder own;
    own.page().resources("own");
    PageAttrs ownAttrs(&rootAttrs, own.get());
    EXPECT_TRUE(ownAttrs.getResourceDict()->lookup("Marker").isNameEqual("own"));
    EXPECT_TRUE(rootAttrs.getResourceDict()->lookup("Marker").isNameEqual("root"));
}

TEST(PageAttrs, RotationIsBroughtIntoRange)
{
    const struct
    {
        int rotate;
        int expected;
    } cases[] = {{-90, 270}, {720, 0}, {45, 45}, {450, 90}, {-720, 0}, {-1, 359}, {359, 359}, {2147483647, 127}};
    for (const auto &c : cases) {
        DictBuilder node;
        node.integer("Rotate", c.rotate);
        PageAttrs attrs(nullptr, node.get());
        EXPECT_EQ(attrs.getRotate(), c.expected) << c.rotate;
    }
}

TEST(PageAttrs, BoxesOutsideTheMediaBoxBecomeDegenerate)
{
    DictBuilder node;
    node.page()
        .numbers("MediaBox", {0, 0, 612, 792})
        .numbers("BleedBox", {700, 100, 800, 200})
        .numbers("ArtBox", {-50, -50, 100, 100});
    PageAttrs attrs(nullptr, node.get());
    // Both x edges of the bleed box, 700 and 800, lie beyond 612 and are pulled to it, which
    // leaves a box of no width instead of dropping it.
    attrs.clampBoxesToMediaBox();
    expectBox(attrs.getBleedBox(), {612, 100, 612, 200});
    expectBox(attrs.getArtBox(), {0, 0, 100, 100});
}

TEST(PageAttrs, PageCTMForEveryRotation)
{
    // Expected matrices: the page-state rules for the 612 x 792 box at 72 dpi.
    const PDFRectangle box(0, 0, 612, 792);
    const struct
    {
        int rotate;
        bool upsideDown;
        double ctm[6];
    } cases[] = {
        {0, false, {1, 0, 0, 1, 0, 0}},      {0, true, {1, 0, 0, -1, 0, 792}},       {90, false, {0, -1, 1, 0, 0, 612}},
        {90, true, {0, 1, 1, 0, 0, 0}},      {180, false, {-1, 0, 0, -1, 612, 792}}, {180, true, {-1, 0, 0, 1, 612, 0}},
        {270, false, {0, 1, -1, 0, 792, 0}}, {270, true, {0, -1, -1, 0, 792, 612}},  {45, false, {1, 0, 0, 1, 0, 0}},
        {-90, true, {1, 0, 0, -1, 0, 792}},
    };
    // A matrix maps x to m0 * x + m2 * y + m4 and y to m1 * x + m3 * y + m5. Angles other than 90,
    // 180 and 270 act like 0, and so does -90, so a caller has to bring the rotation into range
    // first, as getRotate does.
    for (const auto &c : cases) {
        double ctm[6];
        computePageCTM(72, 72, box, c.rotate, c.upsideDown, ctm);
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(ctm[i] + 0.0, c.ctm[i])
                << "rotate " << c.rotate << " flip " << c.upsideDown << " [" << i << "]";
        }
    }

    // An offset box at 144 dpi by 72 dpi: the scale applies per axis and the box origin moves out.
    double ctm[6];
    // At 144 dpi the horizontal scale is 2, and after the quarter turn it applies to the page's y.
    // The corner (10, 20) maps to 2 * 20 - 40 = 0 and 10 - 10 = 0, and (110, 220) maps to (400,
    // 100).
    computePageCTM(144, 72, PDFRectangle(10, 20, 110, 220), 90, true, ctm);
    const double expected[6] = {0, 1, 2, 0, -40, -10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(ctm[i] + 0.0, expected[i]) << i;
    }
}

} // namespace
