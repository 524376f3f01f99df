#include "fontfiles/PostScriptNames.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PostScriptNamesTest, EscapesWhatWouldEndAToken)
{
    const struct
    {
        std::string in, name, fontName, comment;
    } cases[] = {
        {"Helvetica-Bold", "Helvetica-Bold", "Helvetica-Bold", "Helvetica-Bold"},
        {"", "", "", ""},
        {"a b", "a#20b", "a#20b", "a b"},
        {"%()/<>[]{}", "#25#28#29#2f#3c#3e#5b#5d#7b#7d", "#25#28#29#2f#3c#3e#5b#5d#7b#7d", "%()/<>[]{}"},
        // A font name keeps its backslash, as the PostScript writer's filter does.
        {"a\\b", "a#5cb", "a\\b", "a\\b"},
        {std::string("\x00\x01\x1f\x7f\x80\xff", 6), "#00#01#1f#7f#80#ff", "#00#01#1f#7f#80#ff",
         std::string("    \x80\xff", 6)},
        {"line\nend\r", "line#0aend#0d", "line#0aend#0d", "line end "},
        // Names that are already escaped stay as they are: '#' is an ordinary character.
        {"F#20x", "F#20x", "F#20x", "F#20x"},
    };
    for (const auto &c : cases) {
        std::string name = "/", fontName = "/", comment = "% ";
        appendPSName(name, c.in);
        appendPSFontName(fontName, c.in);
        appendPSCommentText(comment, c.in);
        EXPECT_EQ(name, "/" + c.name) << c.in;
        EXPECT_EQ(fontName, "/" + c.fontName) << c.in;
        EXPECT_EQ(comment, "% " + c.comment) << c.in;
    }
}

} // namespace
