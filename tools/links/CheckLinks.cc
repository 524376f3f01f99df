// corvane-links: the link annotations of a PDF file as the document gives them (PDFDoc::getLinks, with their
// rectangles and actions), and their comparison with a reference list
// (tools/compare-links.py writes one from PyMuPDF's page.get_links()). A harness for the tests and the
// documentation sweep, not a shipped utility.
//
//   corvane-links FILE.pdf                 prints one line per link annotation
//   corvane-links FILE.pdf REFERENCE.txt   compares with the reference list and prints every difference
//
// Reference lines are "PAGE\tXREF\tRECT\tNAME\tKIND\tVALUE[\tPAGE]" with PAGE counted from 0, XREF the
// annotation's object number, RECT the link's rectangle in PDF space ("x1 y1 x2 y2", normalised), NAME pikepdf's
// reading of the named destination of /Dest or of a go-to action's /D, its bytes in hexadecimal ("-" for none, "?"
// where XREF is 0), and KIND PyMuPDF's: 1 go-to (VALUE the target page), 2 URI, 3 launch (a file), 4 named,
// 5 remote go-to (VALUE the file, then the target page). Tabs, line feeds and backslashes in values are escaped as
// \t, \n, \\. Lines that start with '#' are comments; a comment "# pages A-B" limits the comparison to pages A to B
// (from 0).
//
// What is compared: the rectangle, the kind of action, the URI, the file name, the name of a named destination and
// the target page, of a named destination too (resolved through the catalog's Dests dictionary and name tree). The
// rules that map the two views onto each other are in `matches`. The exit status is 0 when every link matches, 1 on
// a difference, 2 when a file cannot be read.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "annotations/AnnotLink.h"
#include "base/Error.h"
#include "base/GooString.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Object.h"

namespace {

// Our view of one link annotation.
struct OurLink
{
    enum Kind
    {
        none,        // no valid action or destination
        gotoPage,    // explicit destination in this document
        gotoNamed,   // named destination in this document
        remoteNamed, // another file, named destination
        remotePage,  // another file, explicit destination
        uri,
        launch,
        named,
        other // an action kind the reference does not list as a link
    };
    Kind kind = none;
    std::string value; // URI, file name or action name
    std::string name;  // named destination
    int page = -1;     // target page from 0; -1 when not found
    double rect[4] = {};
};

// The reference's view of one link.
struct ReferenceLink
{
    int kind = 0;
    std::string value;
    int page = -1;
    double rect[4] = {};
    std::string nameHex; // "-" for none
};

void quiet(ErrorCategory, Goffset, const char *) {}

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(unescape(field));
    }
    return fields;
}

const char *kindName(OurLink::Kind kind)
{
    static const char *const names[] = {"none",   "goto-page", "goto-named", "remote-named", "remote-page",
                                        "uri",    "launch",    "named",      "other"};
    return names[kind];
}

int destPage(Catalog *catalog, const LinkDest *dest)
{
    if (dest->isPageRef()) {
        const int num = catalog->findPage(dest->getPageRef());
        return num > 0 ? num - 1 : -1;
    }
    return dest->getPageNum() - 1;
}

OurLink classify(Catalog *catalog, const LinkAction *action)
{
    OurLink link;
    if (!action) {
        return link;
    }
    switch (action->getActionType()) {
    case actionGoTo: {
        auto *a = static_cast<const LinkGoTo *>(action);
        if (a->getDest()) {
            link.kind = OurLink::gotoPage;
            link.page = destPage(catalog, a->getDest());
        } else {
            link.kind = OurLink::gotoNamed;
            link.name = a->getNamedDest()->toStr();
            if (std::unique_ptr<LinkDest> dest = catalog->findDest(a->getNamedDest())) {
                link.page = destPage(catalog, dest.get());
            }
        }
        break;
    }
    case actionGoToR: {
        auto *a = static_cast<const LinkGoToR *>(action);
        link.value = a->getFileName()->toStr();
        if (a->getDest()) {
            link.kind = OurLink::remotePage;
            link.page = a->getDest()->isPageRef() ? -1 : a->getDest()->getPageNum() - 1;
        } else {
            link.kind = OurLink::remoteNamed;
            link.name = a->getNamedDest()->toStr();
        }
        break;
    }
    case actionURI:
        link.kind = OurLink::uri;
        link.value = static_cast<const LinkURI *>(action)->getURI();
        break;
    case actionLaunch:
        link.kind = OurLink::launch;
        link.value = static_cast<const LinkLaunch *>(action)->getFileName()->toStr();
        break;
    case actionNamed:
        link.kind = OurLink::named;
        link.value = static_cast<const LinkNamed *>(action)->getName();
        break;
    default:
        link.kind = OurLink::other;
        break;
    }
    return link;
}

std::string describe(const OurLink &link)
{
    std::string s = kindName(link.kind);
    if (!link.value.empty()) {
        s += " " + link.value;
    }
    if (!link.name.empty()) {
        s += " #" + link.name;
    }
    if (link.kind == OurLink::gotoPage || link.kind == OurLink::gotoNamed || link.kind == OurLink::remotePage) {
        s += " page " + std::to_string(link.page);
    }
    return s;
}

std::string describe(const ReferenceLink &ref)
{
    std::string s = "kind " + std::to_string(ref.kind);
    if (!ref.value.empty()) {
        s += " " + ref.value;
    }
    if (ref.page >= 0) {
        s += " page " + std::to_string(ref.page);
    }
    return s;
}

bool hasScheme(const std::string &uri)
{
    const size_t colon = uri.find_first_of(":/");
    return colon != std::string::npos && uri[colon] == ':';
}

// The target page (from 0) of a reference link inside the document: a go-to's page, or the "page=N&..." (N from 1)
// under which the reference reports explicit destinations other than XYZ as named links; -1 for anything else.
int referenceTargetPage(const ReferenceLink &ref)
{
    if (ref.kind == 1) {
        return std::atoi(ref.value.c_str());
    }
    if (ref.kind == 4 && ref.value.compare(0, 5, "page=") == 0) {
        return std::atoi(ref.value.c_str() + 5) - 1;
    }
    return -1;
}

// Where the reference resolves a named action that moves between pages itself; -1 for the other names.
int namedActionTarget(const std::string &name, int page, int pageCount)
{
    if (name == "NextPage") {
        return page + 1 < pageCount ? page + 1 : page;
    }
    if (name == "PrevPage") {
        return page > 0 ? page - 1 : page;
    }
    if (name == "FirstPage") {
        return 0;
    }
    if (name == "LastPage") {
        return pageCount - 1;
    }
    return -1;
}

// The rules between the two views. The reference turns a URI without a scheme into a file to launch (also one
// starting "www.", which the reader opens over http), a remote
// go-to with a named destination into "file#name" to launch, reports some destinations inside the document as
// named links "page=N&..." and the page-moving named actions as go-to links.
bool matches(const OurLink &ours, const ReferenceLink &ref, int page, int pageCount)
{
    switch (ours.kind) {
    case OurLink::gotoPage:
        return ours.page >= 0 && referenceTargetPage(ref) == ours.page;
    case OurLink::gotoNamed:
        return ours.page >= 0 && referenceTargetPage(ref) == ours.page;
    case OurLink::remoteNamed:
        return ref.kind == 3 && ref.value == ours.value + "#" + ours.name;
    case OurLink::remotePage:
        return ref.kind == 5 && ref.value == ours.value && ref.page == ours.page;
    case OurLink::uri:
        return (ref.kind == 2 && ref.value == ours.value) ||
               (ref.kind == 3 && !hasScheme(ours.value) && ref.value == ours.value) ||
               (ref.kind == 3 && ref.value.compare(0, 4, "www.") == 0 && "http://" + ref.value == ours.value);
    case OurLink::launch:
        return ref.kind == 3 && ref.value == ours.value;
    case OurLink::named: {
        const int target = namedActionTarget(ours.value, page, pageCount);
        return target >= 0 ? ref.kind == 1 && referenceTargetPage(ref) == target : ref.kind == 4;
    }
    case OurLink::none:
    case OurLink::other:
        return ref.kind == 0;
    }
    return false;
}

// One link of a page with the object number of its annotation (0 for a direct one).
template<typename Link>
using PageLinks = std::vector<std::pair<int, Link>>;

// Every link of pages firstPage to lastPage (from 0) as PDFDoc::getLinks gives them, by page, in Annots order.
std::map<int, PageLinks<OurLink>> readLinks(PDFDoc *doc, int firstPage, int lastPage)
{
    std::map<int, PageLinks<OurLink>> links;
    Catalog *catalog = doc->getCatalog();
    const int n = doc->getNumPages();
    for (int i = std::max(firstPage, 0); i < n && i <= lastPage; ++i) {
        const std::unique_ptr<Links> pageLinks = doc->getLinks(i + 1);
        for (int j = 0; j < pageLinks->getNumLinks(); ++j) {
            const AnnotLink *annot = pageLinks->getLink(j);
            OurLink link = classify(catalog, annot->getAction());
            const PDFRectangle &r = annot->getRect();
            link.rect[0] = r.x1, link.rect[1] = r.y1, link.rect[2] = r.x2, link.rect[3] = r.y2;
            links[i].emplace_back(std::max(annot->getRef().num, 0), link);
        }
    }
    return links;
}

// The reference list and the page range it covers.
struct Reference
{
    int firstPage = 0;
    int lastPage = 1 << 30;
    std::map<int, PageLinks<ReferenceLink>> pages;
};

bool readReference(const std::string &path, Reference *reference)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '#') {
            std::sscanf(line.c_str(), "# pages %d-%d", &reference->firstPage, &reference->lastPage);
            continue;
        }
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() < 5) {
            continue;
        }
        ReferenceLink ref;
        std::istringstream(f[2]) >> ref.rect[0] >> ref.rect[1] >> ref.rect[2] >> ref.rect[3];
        ref.nameHex = f[3];
        ref.kind = std::atoi(f[4].c_str());
        ref.value = f.size() > 5 ? f[5] : "";
        ref.page = f.size() > 6 ? std::atoi(f[6].c_str()) : -1;
        reference->pages[std::atoi(f[0].c_str())].emplace_back(std::atoi(f[1].c_str()), ref);
    }
    return true;
}

struct Tally
{
    int matched = 0;
    int differ = 0;
    int onlyOurs = 0;
    int onlyReference = 0;
};

// Links without an action the reference can follow are left out of its list.
bool referenceLeavesOut(const OurLink &link)
{
    return link.kind == OurLink::none || link.kind == OurLink::other;
}

std::string hexOf(const std::string &bytes)
{
    if (bytes.empty()) {
        return "-";
    }
    std::string hex;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

// The rectangles agree to the precision the reference writes them with.
bool sameRect(const OurLink &ours, const ReferenceLink &ref)
{
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(ours.rect[i] - ref.rect[i]) > 1e-3) {
            return false;
        }
    }
    return true;
}

void comparePair(int page, int xref, const OurLink &ours, const ReferenceLink &ref, int pageCount, Tally *tally)
{
    const bool sameName = ref.nameHex == "?" || hexOf(ours.name) == ref.nameHex;
    if (matches(ours, ref, page, pageCount) && sameRect(ours, ref) && sameName) {
        ++tally->matched;
    } else {
        ++tally->differ;
        std::printf("differ: page %d xref %d: ours %s [%g %g %g %g]%s, reference %s [%g %g %g %g]%s\n", page, xref,
                    describe(ours).c_str(), ours.rect[0], ours.rect[1], ours.rect[2], ours.rect[3],
                    sameName ? "" : (" name " + hexOf(ours.name)).c_str(), describe(ref).c_str(), ref.rect[0],
                    ref.rect[1], ref.rect[2], ref.rect[3], sameName ? "" : (" name " + ref.nameHex).c_str());
    }
}

void onlyOurs(int page, int xref, const OurLink &ours, Tally *tally)
{
    if (referenceLeavesOut(ours)) {
        ++tally->matched;
        return;
    }
    ++tally->onlyOurs;
    std::printf("only ours: page %d xref %d: %s\n", page, xref, describe(ours).c_str());
}

void onlyReference(int page, int xref, const ReferenceLink &ref, Tally *tally)
{
    ++tally->onlyReference;
    std::printf("only reference: page %d xref %d: %s\n", page, xref, describe(ref).c_str());
}

// The reference names each link's annotation, except on pages where it could not tie its links to the
// annotations (it then reports object number 0 for all of them): there the two lists are paired in order.
void comparePage(int page, const PageLinks<OurLink> &ours, const PageLinks<ReferenceLink> &refs, int pageCount,
                 Tally *tally)
{
    bool byXRef = true;
    for (const auto &entry : refs) {
        byXRef = byXRef && entry.first != 0;
    }
    if (byXRef) {
        std::map<int, const ReferenceLink *> refByXRef;
        for (const auto &[xref, ref] : refs) {
            refByXRef[xref] = &ref;
        }
        for (const auto &[xref, link] : ours) {
            const auto it = refByXRef.find(xref);
            if (it == refByXRef.end()) {
                onlyOurs(page, xref, link, tally);
            } else {
                comparePair(page, xref, link, *it->second, pageCount, tally);
                refByXRef.erase(it);
            }
        }
        for (const auto &[xref, ref] : refByXRef) {
            onlyReference(page, xref, *ref, tally);
        }
        return;
    }
    size_t r = 0;
    for (const auto &[xref, link] : ours) {
        if (referenceLeavesOut(link)) {
            ++tally->matched;
        } else if (r < refs.size()) {
            comparePair(page, xref, link, refs[r++].second, pageCount, tally);
        } else {
            onlyOurs(page, xref, link, tally);
        }
    }
    for (; r < refs.size(); ++r) {
        onlyReference(page, 0, refs[r].second, tally);
    }
}

int compare(PDFDoc *doc, const std::string &referencePath)
{
    Reference reference;
    if (!readReference(referencePath, &reference)) {
        std::fprintf(stderr, "corvane-links: cannot read %s\n", referencePath.c_str());
        return 2;
    }
    const std::map<int, PageLinks<OurLink>> ours = readLinks(doc, reference.firstPage, reference.lastPage);
    const PageLinks<OurLink> noLinks;
    const PageLinks<ReferenceLink> noReference;
    std::map<std::string, int> byKind;
    size_t total = 0;
    Tally tally;
    std::set<int> pages;
    for (const auto &entry : ours) {
        pages.insert(entry.first);
        total += entry.second.size();
        for (const auto &link : entry.second) {
            ++byKind[kindName(link.second.kind)];
        }
    }
    for (const auto &entry : reference.pages) {
        pages.insert(entry.first);
    }
    for (int page : pages) {
        const auto o = ours.find(page);
        const auto r = reference.pages.find(page);
        comparePage(page, o == ours.end() ? noLinks : o->second, r == reference.pages.end() ? noReference : r->second,
                    doc->getNumPages(), &tally);
    }
    std::printf("links %zu matched %d differ %d only-ours %d only-reference %d |", total, tally.matched,
                tally.differ, tally.onlyOurs, tally.onlyReference);
    for (const auto &[kind, count] : byKind) {
        std::printf(" %s %d", kind.c_str(), count);
    }
    std::printf("\n");
    return tally.differ || tally.onlyOurs || tally.onlyReference ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: corvane-links FILE.pdf [REFERENCE.txt]\n");
        return 2;
    }
    setErrorCallback(&quiet);
    PDFDoc doc(std::make_unique<GooString>(argv[1]));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-links: cannot open %s (error %d)\n", argv[1], doc.getErrorCode());
        return 2;
    }
    if (argc == 3) {
        return compare(&doc, argv[2]);
    }
    for (const auto &[page, links] : readLinks(&doc, 0, 1 << 30)) {
        for (const auto &[xref, link] : links) {
            std::printf("%d\t%d\t%s\n", page, xref, escape(describe(link)).c_str());
        }
    }
    return 0;
}
