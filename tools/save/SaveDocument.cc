// corvane-save: saves a PDF file through PDFDoc::saveAs, for the sweeps of tools/save-sweep.py and the tests to
// check with qpdf and pikepdf. A harness, not a shipped utility.
//
//   corvane-save [--password PW] [--change] [--without-changes] IN.pdf OUT.pdf MODE
//     MODE                0 standard, 1 complete rewrite, 2 incremental update
//     --password PW       the owner or user password
//     --change            before saving, set the Info Title to "Corvane changed title" and add a new stream
//                         object holding "Corvane note" (FlateDecode, compressed by the writer) as Info
//                         CorvaneNote
//     --without-changes   save with PDFDoc::saveWithoutChangesAs instead
//   corvane-save [--password PW] --page N IN.pdf OUT.pdf
//     --page N            write page N alone with PDFDoc::savePageAs
// The exit status is 1 on a usage error, 2 when the file cannot be opened, 3 when the save fails (its error
// code is printed).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "objects/Dict.h"
#include "objects/Object.h"
#include "objects/XRef.h"

namespace {

int usage(const char *message)
{
    std::fprintf(stderr, "corvane-save: %s\n", message);
    std::fprintf(stderr, "usage: corvane-save [--password PW] [--change] [--without-changes] IN.pdf OUT.pdf MODE\n"
                         "       corvane-save [--password PW] --page N IN.pdf OUT.pdf\n");
    return 1;
}

void change(PDFDoc *doc)
{
    doc->setDocInfoStringEntry("Title", std::make_unique<GooString>("Corvane changed title"));
    XRef *xref = doc->getXRef();
    const std::string note = "Corvane note";
    auto dict = std::make_unique<Dict>(xref);
    const Ref noteRef =
        xref->addStreamObject(std::move(dict), std::vector<char>(note.begin(), note.end()), StreamCompression::Compress);
    Ref infoRef;
    Object info = xref->createDocInfoIfNeeded(&infoRef);
    info.getDictPtr()->set("CorvaneNote", Object(noteRef));
    xref->setModifiedObject(&info, infoRef);
}

} // namespace

int main(int argc, char **argv)
{
    std::optional<GooString> password;
    bool changeFirst = false;
    bool withoutChanges = false;
    int page = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--password") && i + 1 < argc) {
            password = GooString(argv[++i]);
        } else if (!std::strcmp(argv[i], "--change")) {
            changeFirst = true;
        } else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            page = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--without-changes")) {
            withoutChanges = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return usage("unknown option");
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (page != 0 && args.size() == 2) {
        args.emplace_back("0");
    }
    if (args.size() != 3) {
        return usage("needs an input, an output and a mode");
    }
    PDFDoc doc(std::make_unique<GooString>(args[0]), password, password);
    if (!doc.isOk()) {
        std::fprintf(stderr, "corvane-save: %s does not open (error %d)\n", args[0].c_str(), doc.getErrorCode());
        return 2;
    }
    if (changeFirst) {
        change(&doc);
    }
    const int result = page != 0        ? doc.savePageAs(args[1], page)
                       : withoutChanges ? doc.saveWithoutChangesAs(args[1])
                                      : doc.saveAs(args[1], static_cast<PDFWriteMode>(std::atoi(args[2].c_str())));
    if (result != 0) {
        std::fprintf(stderr, "corvane-save: saving failed (error %d)\n", result);
        return 3;
    }
    return 0;
}
