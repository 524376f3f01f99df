// corvane-outline: a PDF file's bookmarks as the document's outline reads them, optionally after edits that are
// then saved as an incremental update. A harness for the tests and tools/compare-outline.py, not a shipped utility.
//
//   corvane-outline FILE.pdf                    prints one line per item, the whole tree in order
//   corvane-outline FILE.pdf OUT.pdf EDIT...    applies the edits, saves OUT.pdf incrementally, prints the tree
//
// Lines are "LEVEL\tPAGE\tOPEN\tCOUNT\tTITLE": LEVEL from 1; PAGE the target page from 1 (named destinations
// resolved through the catalog), -1 without one; OPEN "open" or "closed" for an item with children, "-" for a
// leaf; COUNT the item dictionary's Count as the table holds it now ("-" when there is none); TITLE in UTF-8
// with tabs, line feeds and backslashes escaped (\t, \n, \\), and the U+200B that stands for an empty title
// printed empty. The tree is read by opening every item, which is what a viewer expanding all of it does.
//
// Edits (PATH: the indices of the items from the top, joined by '.', empty for the top level; TITLE in UTF-8,
// stored as UTF-16 when it is not ASCII):
//   insert:PATH:POS:PAGE:TITLE   remove:PATH:POS   title:PATH:TITLE   dest:PATH:PAGE   open:PATH:0|1
//   replace                      the whole tree replaced by a fixed three-item tree to pages 1 to 3 (or the last)
// The exit status is 0, 1 when an edit names no item or fails, 2 when the file cannot be read or saved.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/Outline.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"
#include "objects/ErrorCodes.h"
#include "objects/Object.h"
#include "objects/XRef.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string titleUtf8(const std::vector<Unicode> &title)
{
    if (title.size() == 1 && title[0] == 0x200B) {
        return {};
    }
    std::string out;
    char buf[8];
    for (Unicode u : title) {
        const int n = mapUTF8(u, buf, sizeof(buf));
        out.append(buf, static_cast<size_t>(n > 0 ? n : 0));
    }
    return out;
}

int targetPage(PDFDoc *doc, const LinkAction *action)
{
    if (!action || action->getActionType() != actionGoTo) {
        return -1;
    }
    const auto *go = static_cast<const LinkGoTo *>(action);
    std::unique_ptr<LinkDest> named;
    const LinkDest *dest = go->getDest();
    if (!dest && go->getNamedDest()) {
        named = doc->getCatalog()->findDest(go->getNamedDest());
        dest = named.get();
    }
    if (!dest || !dest->isOk()) {
        return -1;
    }
    if (dest->isPageRef()) {
        const int page = doc->getCatalog()->findPage(dest->getPageRef());
        return page > 0 ? page : -1;
    }
    return dest->getPageNum();
}

void printItems(PDFDoc *doc, const OutlineItemList *items, int level)
{
    if (!items) {
        return;
    }
    for (const std::unique_ptr<OutlineItem> &item : *items) {
        const OutlineItemList *kids = item->getKids();
        const char *open = kids ? (item->isOpen() ? "open" : "closed") : "-";
        std::string count = "-";
        const Object dict = doc->getXRef()->fetch(item->getRef());
        if (dict.isDictObject()) {
            const Object c = dict.getDictPtr()->lookup("Count");
            if (c.isInt()) {
                count = std::to_string(c.getInt());
            }
        }
        std::printf("%d\t%d\t%s\t%s\t%s\n", level, targetPage(doc, item->getAction()), open, count.c_str(),
                    escape(titleUtf8(item->getTitle())).c_str());
        printItems(doc, kids, level + 1);
    }
}

GooString pdfText(const std::string &utf8)
{
    for (unsigned char c : utf8) {
        if (c >= 0x80) {
            return GooString(utf8ToUtf16WithBom(utf8));
        }
    }
    return GooString(utf8);
}

std::vector<std::string> split(const std::string &s, char sep, size_t maxParts)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t at = s.find(sep, start);
        if (at == std::string::npos) {
            break;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(s.substr(start));
    return parts;
}

// The item at PATH; null for the empty path (the outline itself) and, with *found false, for a path that names
// no item.
OutlineItem *itemAt(Outline *outline, const std::string &path, bool *found)
{
    *found = true;
    if (path.empty()) {
        return nullptr;
    }
    const OutlineItemList *list = outline->getItems();
    OutlineItem *item = nullptr;
    std::stringstream in(path);
    std::string index;
    while (std::getline(in, index, '.')) {
        const size_t i = std::strtoul(index.c_str(), nullptr, 10);
        if (!list || i >= list->size()) {
            *found = false;
            return nullptr;
        }
        item = (*list)[i].get();
        list = item->getKids();
    }
    return item;
}

bool applyEdit(PDFDoc *doc, Outline *outline, const std::string &edit)
{
    const std::vector<std::string> head = split(edit, ':', 2);
    const std::string &op = head[0];
    if (op == "replace") {
        // Pages the document has: a reader may refuse a whole outline for one target past its end.
        const int pages = std::max(1, doc->getNumPages());
        std::vector<Outline::OutlineTreeNode> tree(2);
        tree[0].title = pdfText("Ersetzt \xc3\xbc");
        tree[0].destPageNum = 1;
        tree[0].children.resize(1);
        tree[0].children[0].title = pdfText("\xd0\x9a\xd0\xbe\xd1\x80\xd0\xb5\xd0\xbd\xd1\x8c");
        tree[0].children[0].destPageNum = std::min(2, pages);
        tree[1].title = pdfText("Second");
        tree[1].destPageNum = std::min(3, pages);
        outline->setOutline(tree);
        return true;
    }
    if (head.size() < 2) {
        return false;
    }
    const size_t fields = op == "insert" ? 4 : op == "remove" || op == "title" || op == "dest" || op == "open" ? 2 : 0;
    if (fields == 0) {
        return false;
    }
    const std::vector<std::string> args = split(head[1], ':', fields);
    if (args.size() != fields) {
        return false;
    }
    bool found = false;
    OutlineItem *item = itemAt(outline, args[0], &found);
    if (!found) {
        return false;
    }
    const auto number = [](const std::string &s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); };
    if (op == "insert") {
        const auto pos = static_cast<unsigned int>(number(args[1]));
        if (item) {
            item->insertChild(pdfText(args[3]), number(args[2]), pos);
        } else {
            outline->insertChild(pdfText(args[3]), number(args[2]), pos);
        }
        return true;
    }
    if (op == "remove") {
        const auto pos = static_cast<unsigned int>(number(args[1]));
        if (item) {
            item->removeChild(pos);
        } else {
            outline->removeChild(pos);
        }
        return true;
    }
    if (!item) {
        return false;
    }
    if (op == "title") {
        item->setTitle(pdfText(args[1]));
        return true;
    }
    if (op == "dest") {
        return item->setPageDest(number(args[1]));
    }
    item->setStartsOpen(args[1] == "1");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc < 4) {
        std::fprintf(stderr, "usage: corvane-outline FILE.pdf [OUT.pdf EDIT...]\n");
        return 2;
    }
    setErrorCallback(&quiet);
    PDFDoc doc(std::make_unique<GooString>(argv[1]));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-outline: cannot open %s (error %d)\n", argv[1], doc.getErrorCode());
        return 2;
    }
    Outline *outline = doc.getOutline();
    int status = 0;
    if (argc >= 4) {
        for (int i = 3; i < argc; ++i) {
            if (!applyEdit(&doc, outline, argv[i])) {
                std::fprintf(stderr, "corvane-outline: edit failed: %s\n", argv[i]);
                status = 1;
            }
        }
        if (doc.saveAs(argv[2], writeForceIncremental) != errNone) {
            std::fprintf(stderr, "corvane-outline: cannot save %s\n", argv[2]);
            return 2;
        }
    }
    printItems(&doc, outline->getItems(), 1);
    return status;
}
