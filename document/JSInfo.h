#ifndef CORVANE_DOCUMENT_JSINFO_H
#define CORVANE_DOCUMENT_JSINFO_H

// Whether a document carries JavaScript, and the scripts themselves with the place each was found: the
// document's JavaScript names, its open and additional actions, the widgets of its form's top-level fields and,
// page by page, the page actions and the actions of link, widget and screen annotations.

#include <cstdio>
#include <memory>
#include <vector>

class Annot;
class Form;
class FormWidget;
class LinkAction;
class PDFDoc;
class UnicodeMap;

// What the scanner reads of the form code, which is built on top of the document model.
class JSInfoFormServices
{
public:
    virtual ~JSInfoFormServices();

    // The widgets of the form's top-level fields that are terminal, field by field in order; fields below a
    // non-terminal top-level field are not among them.
    virtual std::vector<FormWidget *> getTopLevelTerminalWidgets(Form *form) = 0;
    // The widget's activation action, kept by the widget; null when it has none.
    virtual const LinkAction *getActivationAction(FormWidget *widget) = 0;
    // The field trigger `trigger` (0 to 3: K, F, V, C) of the widget, owned by the caller; null when absent.
    virtual std::unique_ptr<LinkAction> getFieldAction(FormWidget *widget, int trigger) = 0;
};

// The form code's services, declared here and defined with it (forms/FormServices.cc), a link-time edge like
// the page's.
JSInfoFormServices *getBuiltinJSInfoFormServices();

// What the scanner reads of the annotations of a page's list.
class JSInfoAnnotServices
{
public:
    enum class Kind
    {
        other,
        link,
        widget,
        screen
    };

    virtual ~JSInfoAnnotServices();

    virtual Kind getKind(Annot *annot) = 0;
    // The activation action of a link, widget or screen annotation, kept by it; null when it has none.
    virtual const LinkAction *getActivationAction(Annot *annot) = 0;
    // The additional action `trigger` (0 to 9: E, X, D, U, Fo, Bl, PO, PC, PV, PI) of a widget or screen
    // annotation, owned by the caller; null when absent.
    virtual std::unique_ptr<LinkAction> getAdditionalAction(Annot *annot, int trigger) = 0;
};

// The annotation code's services, declared here and defined with it (annotations/AnnotServices.cc).
JSInfoAnnotServices *getBuiltinJSInfoAnnotServices();

class JSInfo
{
public:
    // `firstPage` counts from 0: the first scan starts at page firstPage + 1.
    JSInfo(PDFDoc *docA, int firstPage = 0);

    // Detection of every script on the document level and on the next nPages pages, nothing printed.
    void scanJS(int nPages);
    // The same, printing every script found with its heading to `fout`, each code point through `uMap`.
    void scanJS(int nPages, FILE *fout, const UnicodeMap *uMap);
    // Detection; with stopAtFirst the scan ends at the first place that holds a script.
    void scanJS(int nPages, bool stopAtFirst);

    // Whether the last scan met JavaScript.
    bool containsJS() const { return hasJS; }

private:
    void scan(int nPages);
    void scanDocument();
    // False when the scan ends here.
    bool scanForm();
    bool scanPage(int pageNum);
    void scanAnnot(Annot *annot, JSInfoAnnotServices::Kind kind, JSInfoAnnotServices *annotCode);
    void scanLinkAction(const LinkAction *link, const char *action);
    void printJS(const std::string &js);
    bool stopHere() const { return onlyFirstJS && hasJS; }

    PDFDoc *doc;
    int currentPage;
    bool hasJS = false;
    bool print = false;
    FILE *file = nullptr;
    const UnicodeMap *uniMap = nullptr;
    bool onlyFirstJS = false;
};

#endif
