/*
 * Looks for JavaScript in a document and, on request, prints each script under a heading that says
 * where it was found. The scanJS overloads only set the mode fields and then call scan, which goes
 * through the JavaScript name tree, the document's actions, the form's widgets and finally a range
 * of pages. Actions met on the way go to scanLinkAction, which sets hasJS and does the printing.
 * currentPage carries over between calls, so successive calls move on through the pages, while the
 * steps before the pages start over each time.
 */
#include "document/JSInfo.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/Error.h"
#include "base/UTF.h"
#include "base/UnicodeMap.h"
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/NameTree.h"
#include "document/PDFDoc.h"
#include "document/Page.h"

JSInfoFormServices::~JSInfoFormServices() = default;
JSInfoAnnotServices::~JSInfoAnnotServices() = default;

namespace {

// Headings for documentActions, paired with it by index in scanDocument, so a change to the order
// or length of one array needs the same change in the other.
constexpr const char *documentTriggers[] = {"Before Close Document", "Before Save Document", "After Save Document",
                                            "Before Print Document", "After Print Document"};
constexpr Catalog::DocumentAdditionalActionsType documentActions[] = {
    Catalog::WillClose, Catalog::WillSave, Catalog::DidSave, Catalog::WillPrint, Catalog::DidPrint};
// The index is the trigger number passed to getFieldAction, so the order has to stay K, F, V, C.
constexpr const char *fieldTriggers[] = {"Field Modified", "Format Field", "Validate Field", "Calculate Field"};
// Indexed by the trigger number passed to getAdditionalAction, from 0 for E to 9 for PI. scanAnnot
// takes its loop bound from this array for widgets too, so widgetTriggers must keep the same
// length and order.
constexpr const char *screenTriggers[] = {"Screen Annotation Cursor Enter",  "Screen Annotation Cursor Leave",
                                          "Screen Annotation Mouse Pressed", "Screen Annotation Mouse Released",
                                          "Screen Annotation Focus In",      "Screen Annotation Focus Out",
                                          "Screen Annotation Page Open",     "Screen Annotation Page Close",
                                          "Screen Annotation Page Visible",  "Screen Annotation Page Invisible"};
constexpr const char *widgetTriggers[] = {"Widget Annotation Cursor Enter",  "Widget Annotation Cursor Leave",
                                          "Widget Annotation Mouse Pressed", "Widget Annotation Mouse Released",
                                          "Widget Annotation Focus In",      "Widget Annotation Focus Out",
                                          "Widget Annotation Page Open",     "Widget Annotation Page Close",
                                          "Widget Annotation Page Visible",  "Widget Annotation Page Invisible"};

} // namespace

JSInfo::JSInfo(PDFDoc *docA, int firstPage) : doc(docA), currentPage(firstPage + 1) {}

void JSInfo::scanJS(int nPages)
{
    print = false;
    file = nullptr;
    onlyFirstJS = false;
    scan(nPages);
}

void JSInfo::scanJS(int nPages, FILE *fout, const UnicodeMap *uMap)
{
    // If the file or the map is missing, the scan still runs after the error, but as plain
    // detection with nothing written.
    print = fout && uMap;
    if (!print) {
        error(errInternal, -1, "Printing scripts needs an output file and a Unicode map");
    }
    file = fout;
    uniMap = uMap;
    onlyFirstJS = false;
    scan(nPages);
}

void JSInfo::scanJS(int nPages, bool stopAtFirst)
{
    print = false;
    file = nullptr;
    onlyFirstJS = stopAtFirst;
    scan(nPages);
}

// Splits the text string into code points and writes the bytes uniMap gives for each, so the map
// decides the encoding of the output.
void JSInfo::printJS(const std::string &js)
{
    if (js.empty() || !file || !uniMap) {
        return;
    }
    char buf[8];
    for (Unicode u : TextStringToUCS4(js)) {
        const int n = uniMap->mapUnicode(u, buf, sizeof buf);
        std::fwrite(buf, 1, static_cast<size_t>(n), file);
    }
}

// Null is accepted, so callers can pass on a getter's result unchecked. A JavaScript action sets
// hasJS even when it is not valid and is then merely left unprinted; a rendition action counts
// only if its script is not empty.
void JSInfo::scanLinkAction(const LinkAction *link, const char *action)
{
    if (!link) {
        return;
    }
    // Only the action itself: a script reached through Next runs only after it, and a viewer that refuses the
    // first action never gets there.
    if (link->getActionType() == actionJavaScript) {
        hasJS = true;
        const auto *linkjs = static_cast<const LinkJavaScript *>(link);
        if (print && linkjs->isValid()) {
            std::fprintf(file, "%s:\n", action);
            printJS(linkjs->getScript());
            std::fputs("\n\n", file);
        }
    }
    if (link->getActionType() == actionRendition) {
        const auto *linkr = static_cast<const LinkRendition *>(link);
        if (!linkr->getScript().empty()) {
            hasJS = true;
            if (print) {
                std::fprintf(file, "%s (Rendition):\n", action);
                printJS(linkr->getScript());
                std::fputs("\n\n", file);
            }
        }
    }
}

void JSInfo::scan(int nPages)
{
    hasJS = false;
    Catalog *catalog = doc->getCatalog();
    if (!catalog) {
        return;
    }

    NameTree *names = catalog->getJSNameTree();
    const int numNames = names->entryCount();
    if (numNames > 0) {
        // One entry in the name tree is enough to set hasJS; the scripts themselves are fetched
        // only for printing.
        hasJS = true;
        if (onlyFirstJS) {
            return;
        }
        if (print) {
            for (int i = 0; i < numNames; ++i) {
                std::fprintf(file, "Name Dictionary \"%s\":\n", names->getName(i)->c_str());
                printJS(catalog->getJS(i));
                std::fputs("\n\n", file);
            }
        }
    }

    scanDocument();
    if (stopHere() || !scanForm()) {
        return;
    }

    const int numPages = doc->getNumPages();
    if (currentPage > numPages) {
        return;
    }
    const int count = std::max(nPages, 0);
    // The remaining pages are compared with count before anything is added, so a huge nPages
    // cannot overflow currentPage + count. lastPage is exclusive: with 10 pages, currentPage 8 and
    // nPages 5, 3 pages remain, lastPage becomes 11 and pages 8 to 10 are scanned.
    const int lastPage = numPages + 1 - currentPage < count ? numPages + 1 : currentPage + count;
    for (int pg = currentPage; pg < lastPage; ++pg) {
        if (!scanPage(pg)) {
            return;
        }
    }
    // Reached only when the whole range was scanned. A scan cut short by stopHere leaves
    // currentPage alone, so the next call begins at the same page.
    currentPage = lastPage;
}

void JSInfo::scanDocument()
{
    Catalog *catalog = doc->getCatalog();
    scanLinkAction(catalog->getOpenAction().get(), "Open Document Action");
    for (size_t i = 0; i < std::size(documentActions); ++i) {
        scanLinkAction(catalog->getAdditionalAction(documentActions[i]).get(), documentTriggers[i]);
    }
}

// A document without an AcroForm, or without form services, returns true so that the scan goes on
// to the pages.
bool JSInfo::scanForm()
{
    Catalog *catalog = doc->getCatalog();
    JSInfoFormServices *formCode = getBuiltinJSInfoFormServices();
    if (catalog->getFormType() != Catalog::AcroForm || !formCode) {
        return true;
    }
    Form *form = catalog->getForm();
    if (!form) {
        return true;
    }
    for (FormWidget *widget : formCode->getTopLevelTerminalWidgets(form)) {
        scanLinkAction(formCode->getActivationAction(widget), "Field Activated");
        for (int trigger = 0; trigger < static_cast<int>(std::size(fieldTriggers)); ++trigger) {
            // The caller owns the returned action; the temporary lives until the end of this
            // statement, which is long enough because scanLinkAction does not keep the pointer.
            scanLinkAction(formCode->getFieldAction(widget, trigger).get(), fieldTriggers[trigger]);
        }
        if (stopHere()) {
            return false;
        }
    }
    return true;
}

bool JSInfo::scanPage(int pageNum)
{
    // A page that cannot be obtained is skipped and does not end the scan.
    Page *page = doc->getPage(pageNum);
    if (!page) {
        return true;
    }
    scanLinkAction(page->getAdditionalAction(Page::actionOpenPage).get(), "Page Open");
    scanLinkAction(page->getAdditionalAction(Page::actionClosePage).get(), "Page Close");
    if (stopHere()) {
        return false;
    }

    Annots *annots = page->getAnnots();
    PageAnnotServices *listCode = Page::getAnnotServices();
    JSInfoAnnotServices *annotCode = getBuiltinJSInfoAnnotServices();
    if (!annots || !listCode || !annotCode) {
        return true;
    }
    const int numAnnots = listCode->getNumAnnots(annots);
    for (int i = 0; i < numAnnots; ++i) {
        Annot *annot = listCode->getAnnot(annots, i);
        const JSInfoAnnotServices::Kind kind = annotCode->getKind(annot);
        if (kind == JSInfoAnnotServices::Kind::other) {
            continue;
        }
        scanAnnot(annot, kind, annotCode);
        if (stopHere()) {
            return false;
        }
    }
    return true;
}

// A link has only its activation action looked at. Screen and widget annotations share one path
// through the ten triggers and differ only in the headings.
void JSInfo::scanAnnot(Annot *annot, JSInfoAnnotServices::Kind kind, JSInfoAnnotServices *annotCode)
{
    switch (kind) {
    case JSInfoAnnotServices::Kind::link:
        scanLinkAction(annotCode->getActivationAction(annot), "Link Annotation Activated");
        return;
    case JSInfoAnnotServices::Kind::screen:
    case JSInfoAnnotServices::Kind::widget: {
        const bool screen = kind == JSInfoAnnotServices::Kind::screen;
        scanLinkAction(annotCode->getActivationAction(annot),
                       screen ? "Screen Annotation Activated" : "Widget Annotation Activated");
        for (int trigger = 0; trigger < static_cast<int>(std::size(screenTriggers)); ++trigger) {
            scanLinkAction(annotCode->getAdditionalAction(annot, trigger).get(),
                           screen ? screenTriggers[trigger] : widgetTriggers[trigger]);
        }
        return;
    }
    case JSInfoAnnotServices::Kind::other:
        return;
    }
}
