/*
 * Turns PostScript output into a DSCDocument and tests that document against the structuring
 * rules. parseDSC makes one pass over the lines and moves from header to body to trailer, filing
 * each comment by the state it is in, and it also keeps them in one common list that lineOf
 * searches. checkDSC parses the text itself and then runs its checks one after another. Each
 * broken rule adds a line of text to the result and the next check still runs, so one call reports
 * several problems; only an empty document ends it early.
 */
#include "tests/support/DSCParser.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

// "%%Key: value" or "%%Key" (no colon); false for lines that are no DSC comment.
bool splitComment(const std::string &line, std::string *key, std::string *value)
{
    // The size test comes first so that line[2] can be read. "%%+" is refused here because
    // parseDSC joins continuations to the comment before them.
    if (line.size() < 3 || line[0] != '%' || line[1] != '%' || line[2] == '+') {
        return false;
    }
    // Only the first colon splits, so later ones stay in the value: "%%Page: 1 1" gives the key
    // "Page" and the value "1 1", while "%%Trailer" gives "Trailer" and an empty value.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        *key = line.substr(2);
        value->clear();
    } else {
        *key = line.substr(2, colon - 2);
        size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ') {
            ++start;
        }
        *value = line.substr(start);
    }
    return true;
}

// Needs four leading numbers and ignores what follows them. A value such as "(atend)" fails at the
// first number, and the entries after the failed one keep what the caller put there.
bool parseBox(const std::string &value, double box[4])
{
    std::istringstream in(value);
    return static_cast<bool>(in >> box[0] >> box[1] >> box[2] >> box[3]);
}

// Each name is tried with "Begin" and with "End" before it. Sections not named here take no part
// in the nesting check.
const char *const pairedSections[] = {"Prolog", "Setup", "PageSetup", "Defaults", "Resource", "Data", "Document",
                                      "Object", "IncludedImage", "OPI"};

} // namespace

std::optional<std::string> DSCDocument::headerValue(const std::string &key) const
{
    for (const DSCComment &c : header) {
        if (c.key == key) {
            return c.value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DSCDocument::trailerValue(const std::string &key) const
{
    for (const DSCComment &c : trailer) {
        if (c.key == key) {
            return c.value;
        }
    }
    return std::nullopt;
}

int DSCDocument::lineOf(const std::string &key) const
{
    for (const DSCComment &c : all) {
        if (c.key == key) {
            return c.line;
        }
    }
    return -1;
}

std::map<std::string, std::pair<double, double>> DSCDocument::media() const
{
    std::map<std::string, std::pair<double, double>> result;
    const std::optional<std::string> value = headerValue("DocumentMedia");
    if (!value) {
        return result;
    }
    // Entries of six fields each: name width height weight colour type.
    std::istringstream in(*value);
    std::string name, weight, color, type;
    double w, h;
    // Stops at the first entry that lacks a field, so "(atend)" yields an empty map. A name listed
    // twice keeps its last size.
    while (in >> name >> w >> h >> weight >> color >> type) {
        result[name] = {w, h};
    }
    return result;
}

DSCDocument parseDSC(const std::string &text)
{
    DSCDocument doc;
    std::string line;
    std::istringstream in(text);
    // A final newline makes no extra empty line, which lets checkDSC compare the last line with
    // "%%EOF". A carriage return would stay in the line.
    while (std::getline(in, line)) {
        doc.lines.push_back(line);
    }
    bool inHeader = true;
    bool inTrailer = false;
    DSCPage *page = nullptr;
    bool inPageContent = false;
    std::vector<DSCComment> *lastList = nullptr;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const std::string &l = doc.lines[i];
        const int number = static_cast<int>(i) + 1;
        // Must come before splitComment, which refuses these lines and would leave them to be
        // taken for page content.
        if (l.rfind("%%+", 0) == 0) {
            if (lastList && !lastList->empty()) {
                // One blank after the plus is dropped and one is put in: "a" followed by "%%+ b"
                // becomes "a b".
                lastList->back().value += " " + l.substr(l.size() > 3 && l[3] == ' ' ? 4 : 3);
                if (!doc.all.empty()) {
                    // The comment was stored as a copy in both lists, so the common list has to
                    // follow the change.
                    doc.all.back().value = lastList->back().value;
                }
            }
            continue;
        }
        std::string key, value;
        // The first line is never taken as a comment; checkDSC compares it whole.
        if (i == 0 || !splitComment(l, &key, &value)) {
            if (inPageContent && page) {
                page->content += l + "\n";
            }
            continue;
        }
        const DSCComment comment{number, key, value};
        doc.all.push_back(comment);
        // Cleared for comments in the body, so that a "%%+" after one of them is not joined to an
        // older header comment.
        lastList = nullptr;
        if (inHeader) {
            doc.header.push_back(comment);
            lastList = &doc.header;
            // The header ends only here, with this comment still part of it. Without it each later
            // comment would be filed as header, and no page or trailer would be found.
            if (key == "EndComments") {
                inHeader = false;
            }
            continue;
        }
        // Ends the page content even when no %%PageTrailer came before. The comment itself goes
        // into the common list but not into the trailer list.
        if (key == "Trailer") {
            inTrailer = true;
            inPageContent = false;
            continue;
        }
        if (inTrailer) {
            doc.trailer.push_back(comment);
            lastList = &doc.trailer;
            continue;
        }
        if (key == "Page") {
            DSCPage p;
            p.line = number;
            std::istringstream fields(value);
            // A label in parentheses may hold blanks.
            if (!value.empty() && value[0] == '(') {
                // The last parenthesis ends the label: "(a b) 3" gives the label "(a b)" and the
                // ordinal 3. With none, close + 1 wraps to 0, which leaves the label empty and the
                // ordinal 0.
                const size_t close = value.rfind(')');
                p.label = value.substr(0, close + 1);
                std::istringstream(value.substr(close + 1)) >> p.ordinal;
            } else {
                fields >> p.label >> p.ordinal;
            }
            doc.pages.push_back(p);
            // Set again after each push_back, since growing the vector may move the pages and
            // leave the old pointer dangling.
            page = &doc.pages.back();
            inPageContent = false;
        } else if (page && key == "PageMedia") {
            page->media = value;
        } else if (page && key == "PageBoundingBox") {
            page->boundingBox = value;
        } else if (page && key == "PageOrientation") {
            page->orientation = value;
        } else if (key == "EndPageSetup") {
            inPageContent = true;
        } else if (key == "PageTrailer") {
            inPageContent = false;
        }
    }
    return doc;
}

std::vector<std::string> checkDSC(const std::string &text, const std::string &kind)
{
    std::vector<std::string> problems;
    auto problem = [&](const std::string &what) { problems.push_back(what); };
    const DSCDocument doc = parseDSC(text);
    // The checks below use front() and back(), which need at least one line.
    if (doc.lines.empty()) {
        problem("empty document");
        return problems;
    }

    const std::string expectedFirst = kind == "EPS"    ? "%!PS-Adobe-3.0 EPSF-3.0"
                                      : kind == "Form" ? "%!PS-Adobe-3.0 Resource-Form"
                                                       : "%!PS-Adobe-3.0";
    if (doc.lines.front() != expectedFirst) {
        problem("first line is \"" + doc.lines.front() + "\"");
    }

    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].size() > 255) {
            problem("line " + std::to_string(i + 1) + " has " + std::to_string(doc.lines[i].size()) + " bytes");
        }
    }

    // Structure comments in their order.
    std::vector<std::string> order = {"EndComments"};
    if (kind != "Form") {
        order.insert(order.end(), {"BeginProlog", "EndProlog", "BeginSetup", "EndSetup"});
    }
    int previous = 0;
    for (const std::string &key : order) {
        const int line = doc.lineOf(key);
        if (line < 0) {
            problem("no %%" + key);
        } else if (line < previous) {
            problem("%%" + key + " out of order");
        } else {
            previous = line;
        }
    }
    for (const DSCPage &p : doc.pages) {
        if (p.line < previous) {
            problem("%%Page: " + p.label + " before the setup ends");
        }
    }
    if (kind != "Form") {
        const int trailer = doc.lineOf("Trailer");
        if (trailer < 0) {
            problem("no %%Trailer");
        } else if (!doc.pages.empty() && trailer < doc.pages.back().line) {
            problem("%%Trailer before the last page");
        }
        if (doc.lines.back() != "%%EOF") {
            problem("the last line is not %%EOF");
        }
    }

    // Pages and their ordinals.
    if (kind == "PS") {
        const std::optional<std::string> count = doc.headerValue("Pages");
        if (!count) {
            problem("no %%Pages");
        } else if (std::atoi(count->c_str()) != static_cast<int>(doc.pages.size())) {
            problem("%%Pages: " + *count + " but " + std::to_string(doc.pages.size()) + " %%Page comments");
        }
        // Ordinals must run 1, 2, 3 in file order, whatever the labels say.
        for (size_t i = 0; i < doc.pages.size(); ++i) {
            if (doc.pages[i].ordinal != static_cast<int>(i) + 1) {
                problem("page " + std::to_string(i + 1) + " has the ordinal " + std::to_string(doc.pages[i].ordinal));
            }
        }
    } else if (!doc.pages.empty()) {
        problem("%%Page comments in a document of one page without pages");
    }

    // Boxes inside the paper.
    double paper[4] = {0, 0, 0, 0};
    const std::optional<std::string> bbox = doc.headerValue("BoundingBox");
    if (kind != "Form" && (!bbox || !parseBox(*bbox, paper))) {
        problem("no usable %%BoundingBox");
    }
    const auto media = doc.media();
    for (const DSCPage &p : doc.pages) {
        double box[4];
        if (!p.boundingBox || !parseBox(*p.boundingBox, box)) {
            problem("page " + p.label + " has no %%PageBoundingBox");
            continue;
        }
        // The upper right corner of the document's box serves as the paper size until a listed
        // medium replaces it. It also stays in use when the named paper is unknown.
        double w = paper[2], h = paper[3];
        const std::optional<std::string> name = p.media ? p.media : doc.headerValue("PageMedia");
        if (name) {
            const auto it = media.find(*name);
            if (it == media.end()) {
                problem("page " + p.label + " is on paper " + *name + ", which %%DocumentMedia does not list");
            } else {
                w = it->second.first;
                h = it->second.second;
            }
        }
        // Touching the edge is allowed: on paper of 595 x 842 the box "0 0 595 842" passes and "0
        // 0 596 842" does not.
        if (box[0] < 0 || box[1] < 0 || box[2] > w || box[3] > h || box[0] > box[2] || box[1] > box[3]) {
            problem("page " + p.label + " box " + *p.boundingBox + " is not inside its paper of " +
                    std::to_string(w) + " x " + std::to_string(h));
        }
    }

    // Begin and End pairs nest.
    std::vector<std::pair<std::string, int>> open;
    for (const DSCComment &c : doc.all) {
        for (const char *section : pairedSections) {
            if (c.key == std::string("Begin") + section) {
                open.emplace_back(section, c.line);
            } else if (c.key == std::string("End") + section) {
                if (open.empty() || open.back().first != section) {
                    problem("%%End" + std::string(section) + " at line " + std::to_string(c.line) + " closes nothing");
                } else {
                    open.pop_back();
                }
            }
        }
    }
    for (const auto &o : open) {
        problem("%%Begin" + o.first + " at line " + std::to_string(o.second) + " is not closed");
    }

    // (atend) values.
    for (const DSCComment &c : doc.header) {
        // A trailer comment with the same key is enough, whatever its value.
        if (c.value == "(atend)" && !doc.trailerValue(c.key)) {
            problem("%%" + c.key + " is (atend) but the trailer does not give it");
        }
    }
    return problems;
}

} // namespace testsupport
