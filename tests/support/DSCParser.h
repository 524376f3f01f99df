#ifndef CORVANE_TESTS_SUPPORT_DSCPARSER_H
#define CORVANE_TESTS_SUPPORT_DSCPARSER_H

// A reader of the Document Structuring Conventions comments of PostScript output, and the structural checks a
// DSC consumer (a spooler, a page-reversing filter, an imposition tool) relies on.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One "%%Key: value" comment; continuation lines ("%%+ ...") are appended to the value with a space.
struct DSCComment
{
    int line; // from 1
    std::string key;
    std::string value;
};

struct DSCPage
{
    std::string label;
    int ordinal = 0;
    int line = 0;
    std::optional<std::string> media;       // %%PageMedia
    std::optional<std::string> boundingBox; // %%PageBoundingBox
    std::optional<std::string> orientation; // %%PageOrientation
    // The text between %%EndPageSetup and %%PageTrailer (the page content).
    std::string content;
};

struct DSCDocument
{
    std::vector<std::string> lines;
    std::vector<DSCComment> header;  // up to %%EndComments
    std::vector<DSCComment> trailer; // after %%Trailer
    std::vector<DSCComment> all;     // every %% comment, in order
    std::vector<DSCPage> pages;

    // The first header comment of that key, if any.
    std::optional<std::string> headerValue(const std::string &key) const;
    std::optional<std::string> trailerValue(const std::string &key) const;
    // The line of the first comment of that key anywhere, or -1.
    int lineOf(const std::string &key) const;
    // Paper names of %%DocumentMedia to width and height.
    std::map<std::string, std::pair<double, double>> media() const;
};

DSCDocument parseDSC(const std::string &text);

// What a document of this kind ("PS", "EPS" or "Form") breaks of the conventions: the first line, the order
// of the structure comments, %%Pages against the %%Page ordinals, page boxes inside their paper, balanced
// Begin/End pairs, every (atend) value given in the trailer, and lines of at most 255 bytes. Empty when the
// document keeps them.
std::vector<std::string> checkDSC(const std::string &text, const std::string &kind);

} // namespace testsupport

#endif
