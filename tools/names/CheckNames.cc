// corvane-names: what the catalog gives a viewer besides pages, one line per item, for comparison with lists
// written from PyMuPDF and pikepdf (tools/compare-names.py). A harness for the tests and the documentation sweep,
// not a shipped utility.
//
//   corvane-names FILE.pdf
//
// Lines are tab-separated; names are raw bytes written with escape() below, texts are UTF-8 escaped the same way:
//   mode        the page mode (UseNone, UseOutlines, ...)
//   layout      the page layout (Unspecified, SinglePage, ...)
//   metadata    the Metadata stream's bytes in hexadecimal, or "-"
//   label       PAGE (from 0), its label
//   inverse     PAGE, the index labelToIndex gives for that page's label (not empty), when that index has
//               another label
//   dest        SOURCE ("dict" for the Dests dictionary, "tree" for the Dests name tree), NAME, then "invalid" or
//               KIND, PAGE (from 0; -1 when the reference is no page) and the kind's coordinates (XYZ: left, top,
//               zoom; FitH, FitBH: top; FitV, FitBV: left; FitR: left, bottom, right, top), "%.6g" or "null"
//   attachment  NAME, the embedded file's bytes in hexadecimal or "-", in the tree's name order
// The exit status is 0, or 2 when the file cannot be read.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/GooString.h"
#include "base/UTF.h"
#include "document/Catalog.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "document/NameTree.h"
#include "document/PDFDoc.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

// Printable ASCII as it is, backslash and everything else as \xHH.
std::string escape(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string hex(const std::string &bytes)
{
    if (bytes.empty()) {
        return "-";
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string number(bool present, double v)
{
    if (!present) {
        return "null";
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.6g", v);
    return buf;
}

std::string describeDest(Catalog *catalog, const LinkDest *dest)
{
    if (!dest) {
        return "invalid";
    }
    static const char *const kinds[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
    const int page = dest->isPageRef() ? catalog->findPage(dest->getPageRef()) - 1 : dest->getPageNum() - 1;
    std::string out = std::string(kinds[dest->getKind()]) + "\t" + std::to_string(page < 0 ? -1 : page);
    const auto add = [&out](bool present, double v) { out += "\t" + number(present, v); };
    switch (dest->getKind()) {
    case destXYZ:
        add(dest->getChangeLeft(), dest->getLeft());
        add(dest->getChangeTop(), dest->getTop());
        add(dest->getChangeZoom(), dest->getZoom());
        break;
    case destFitH:
    case destFitBH:
        add(dest->getChangeTop(), dest->getTop());
        break;
    case destFitV:
    case destFitBV:
        add(dest->getChangeLeft(), dest->getLeft());
        break;
    case destFitR:
        add(true, dest->getLeft());
        add(true, dest->getBottom());
        add(true, dest->getRight());
        add(true, dest->getTop());
        break;
    case destFit:
    case destFitB:
        break;
    }
    return out;
}

void printEntries(Catalog *catalog)
{
    static const char *const modes[] = {"UseNone", "UseOutlines", "UseThumbs", "FullScreen", "UseOC", "UseAttachments"};
    static const char *const layouts[] = {"Unspecified",    "SinglePage",  "OneColumn",   "TwoColumnLeft",
                                          "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};
    std::printf("mode\t%s\n", modes[static_cast<int>(catalog->getPageMode())]);
    std::printf("layout\t%s\n", layouts[static_cast<int>(catalog->getPageLayout())]);
    const std::optional<GooString> metadata = catalog->readMetadata();
    std::printf("metadata\t%s\n", metadata ? hex(metadata->toStr()).c_str() : "-");
}

void printLabels(Catalog *catalog)
{
    const int n = catalog->getNumPages();
    std::vector<std::string> labels(n);
    for (int i = 0; i < n; ++i) {
        GooString label;
        if (catalog->indexToLabel(i, &label)) {
            labels[i] = label.toStr();
        }
        std::printf("label\t%d\t%s\n", i, escape(TextStringToUtf8(labels[i])).c_str());
    }
    // An empty label (a conversion the labels do not have) names no page to look up.
    for (int i = 0; i < n; ++i) {
        int index = -1;
        if (labels[i].empty()) {
            continue;
        }
        if (!catalog->labelToIndex(GooString(labels[i]), &index) || index < 0 || index >= n ||
            labels[index] != labels[i]) {
            std::printf("inverse\t%d\t%d\n", i, index);
        }
    }
}

void printDests(Catalog *catalog)
{
    for (int i = 0; i < catalog->numDests(); ++i) {
        std::unique_ptr<LinkDest> dest = catalog->getDestsDest(i);
        std::printf("dest\tdict\t%s\t%s\n", escape(catalog->getDestsName(i)).c_str(),
                    describeDest(catalog, dest.get()).c_str());
    }
    const NameTree *tree = catalog->getDestNameTree();
    for (int i = 0; i < tree->entryCount(); ++i) {
        std::unique_ptr<LinkDest> dest = catalog->getDestNameTreeDest(i);
        std::printf("dest\ttree\t%s\t%s\n", escape(tree->getName(i)->toStr()).c_str(),
                    describeDest(catalog, dest.get()).c_str());
    }
}

void printAttachments(Catalog *catalog)
{
    const NameTree *tree = catalog->getEmbeddedFileNameTree();
    for (int i = 0; i < tree->entryCount(); ++i) {
        std::string data;
        std::unique_ptr<FileSpec> spec = catalog->embeddedFile(i);
        if (EmbFile *emb = spec->getEmbeddedFile(); emb && emb->getStream()) {
            emb->getStream()->readAllIntoString(&data);
            emb->getStream()->close();
        }
        std::printf("attachment\t%s\t%s\n", escape(TextStringToUtf8(tree->getName(i)->toStr())).c_str(),
                    hex(data).c_str());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-names FILE.pdf\n");
        return 2;
    }
    setErrorCallback(&quiet);
    PDFDoc doc(std::make_unique<GooString>(argv[1]));
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-names: cannot open %s (error %d)\n", argv[1], doc.getErrorCode());
        return 2;
    }
    Catalog *catalog = doc.getCatalog();
    printEntries(catalog);
    printLabels(catalog);
    printDests(catalog);
    printAttachments(catalog);
    return 0;
}
