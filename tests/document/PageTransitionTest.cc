/*
 * Checks how a transition dictionary is read into a PageTransition and what happens to entries it
 * cannot use. Each case parses a short text into an Object, constructs the transition from it and
 * compares the getters with expected values. A bad entry inside a dictionary leaves the transition
 * valid with the default for that field, while an object of another kind makes it invalid.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/PageTransition.h"
#include "objects/Object.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Type = PageTransitionType;
using Align = PageTransitionAlignment;
using Dir = PageTransitionDirection;

// The initial values are the defaults a transition must fall back to, so a row written as {}
// expects all of them. Rows fill the members by position, so their order matters.
struct Expected
{
    Type style = Type::Replace;
    double duration = 1.0;
    Align alignment = Align::Horizontal;
    Dir direction = Dir::Inward;
    int angle = 0;
    double scale = 1.0;
    bool rectangular = false;
};

TEST(PageTransition, ReadsTheTransDictionary)
{
    struct Case
    {
        const char *trans;
        Expected expected;
    };
    // In the ill-typed rows /fly differs from /Fly in case, /B 1 is no boolean, /D (2) is a string
    // and /Di 45.0 is a real where an integer is needed.
    const Case cases[] = {
        {"<< /S /Fly /Di /None /SS 0.5 >>", {Type::Fly, 1.0, Align::Horizontal, Dir::Inward, 0, 0.5, false}},
        {"<< /S /Wipe /Di 270 /D 2 >>", {Type::Wipe, 2.0, Align::Horizontal, Dir::Inward, 270, 1.0, false}},
        {"<< /S /Split /Dm /V /M /O /D 0.25 >>", {Type::Split, 0.25, Align::Vertical, Dir::Outward, 0, 1.0, false}},
        {"<< /S /Fly /B true /SS 2 /Di -90 >>", {Type::Fly, 1.0, Align::Horizontal, Dir::Inward, -90, 2.0, true}},
        {"<< /S /Fade >>", {Type::Fade}},
        {"<< /S /Uncover /Di 315 >>", {Type::Uncover, 1.0, Align::Horizontal, Dir::Inward, 315}},
        {"<< /S /R >>", {Type::Replace}},
        // Unknown or ill-typed values keep the defaults, silently.
        {"<< /S /Spin >>", {}},
        {"<< /S /fly /Dm /Vertical /M /Outward /B 1 /D (2) /Di 45.0 >>", {}},
        {"<< /S (Fly) /SS /Big >>", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trans);
        Object dict = testsupport::parseObject(c.trans);
        PageTransition t(&dict);
        EXPECT_TRUE(t.isValid());
        EXPECT_EQ(t.getStyle(), c.expected.style);
        // Exact comparison works because 0.25, 0.5 and the whole numbers used here have exact
        // binary forms.
        EXPECT_EQ(t.getDuration(), c.expected.duration);
        EXPECT_EQ(t.getAlignment(), c.expected.alignment);
        EXPECT_EQ(t.getDirection(), c.expected.direction);
        EXPECT_EQ(t.getAngle(), c.expected.angle);
        EXPECT_EQ(t.getScale(), c.expected.scale);
        EXPECT_EQ(t.isRectangular(), c.expected.rectangular);
    }
}

TEST(PageTransition, OnlyANonDictionaryIsInvalid)
{
    for (const char *text : {"[/S /Fly]", "/Fly", "null"}) {
        Object obj = testsupport::parseObject(text);
        PageTransition t(&obj);
        EXPECT_FALSE(t.isValid()) << text;
        EXPECT_EQ(t.getStyle(), Type::Replace);
        EXPECT_EQ(t.getDuration(), 1.0);
    }
    // A null pointer is accepted and treated like an object that is no dictionary.
    EXPECT_FALSE(PageTransition(nullptr).isValid());

    // A value record: copies keep every field.
    Object dict = testsupport::parseObject("<< /S /Box /M /O /D 3 >>");
    const PageTransition original(&dict);
    PageTransition copy = original;
    EXPECT_EQ(copy.getStyle(), Type::Box);
    EXPECT_EQ(copy.getDirection(), Dir::Outward);
    EXPECT_EQ(copy.getDuration(), 3.0);
}

} // namespace
