#ifndef CORVANE_FONTS_FONTINFO_H
#define CORVANE_FONTS_FONTINFO_H

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "fonts/GfxFont.h"
#include "objects/Object.h"

class Annot;
class Dict;
class PDFDoc;
class Page;
class XRef;

// What one font of a document is: its name and kind, whether it is embedded or a subset, whether it maps its
// codes to Unicode, and for a font that is not embedded, the file or substitute that would draw it.
class FontInfo
{
public:
    FontInfo(const GfxFont &font, XRef *xref);

    const std::optional<std::string> &getName() const { return name; }
    // The standard font standing in for the font; absent when none was chosen.
    const std::optional<std::string> &getSubstituteName() const { return substituteName; }
    // The font file that would draw a font that is not embedded; absent when there is none.
    const std::optional<std::string> &getFile() const { return file; }
    const std::string &getEncoding() const { return encoding; }
    GfxFontType getType() const { return type; }
    bool getEmbedded() const { return embedded; }
    bool getSubset() const { return subset; }
    bool getToUnicode() const { return hasToUnicode; }
    // The font dictionary's reference, made up for fonts written directly into a Font dictionary.
    Ref getRef() const { return fontRef; }
    // The embedded program's stream, or the invalid reference.
    Ref getEmbRef() const { return embRef; }

private:
    std::optional<std::string> name;
    std::optional<std::string> substituteName;
    std::optional<std::string> file;
    std::string encoding;
    GfxFontType type;
    bool embedded;
    bool subset;
    bool hasToUnicode;
    Ref fontRef;
    Ref embRef;
};

// What the font inventory needs of the annotation code, which sits above this layer. The page gives its
// annotations through Page::getAnnots and Page::getAnnotServices; this gives the resources of one. The
// annotation code's implementation is reached through getBuiltinFontInfoAnnotServices (below);
// FontInfoScanner::setAnnotServices replaces it.
class FontInfoAnnotServices
{
public:
    virtual ~FontInfoAnnotServices();
    // Annot::getAppearanceResDict: the resource dictionary of the annotation's current appearance stream, or a
    // null object when it has none.
    virtual Object getAppearanceResDict(Annot *annot) = 0;
};

// Declared here and defined with the annotation code (annotations/AnnotServices.cc): a link-time edge, like the
// page's annotation services.
FontInfoAnnotServices *getBuiltinFontInfoAnnotServices();

// Lists the fonts a document uses, a few pages at a time, each distinct font once: on the first page whose
// resources, form XObjects, patterns or annotation appearances use it.
class FontInfoScanner
{
public:
    // `firstPage` counts from 0. The document must outlive the scanner.
    explicit FontInfoScanner(PDFDoc *docA, int firstPage = 0);
    ~FontInfoScanner();
    FontInfoScanner(const FontInfoScanner &) = delete;
    FontInfoScanner &operator=(const FontInfoScanner &) = delete;

    // The fonts of the next `nPages` pages that no earlier call reported; empty once past the last page.
    std::vector<FontInfo> scan(int nPages);

    // Returns the services replaced; null uninstalls.
    static FontInfoAnnotServices *setAnnotServices(FontInfoAnnotServices *services);

private:
    struct RefHash
    {
        size_t operator()(Ref ref) const;
    };

    void scanPageAnnots(Page *page, XRef *xref, std::vector<FontInfo> &fonts);
    void scanFonts(XRef *xref, const Dict *resDict, std::vector<FontInfo> &fonts, int depth);
    void scanFontDict(XRef *xref, const Dict *resDict, std::vector<FontInfo> &fonts);
    // Descends into the Resources of the streams of an XObject or Pattern dictionary.
    void scanStreamResources(XRef *xref, const Dict *resDict, const Dict *objDict, std::vector<FontInfo> &fonts,
                             int depth);
    // Whether every entry is a reference to a font already listed.
    bool allFontsKnown(const Dict *fontDict) const;
    // False for an indirect object already visited; records it otherwise.
    bool visit(Ref ref);

    PDFDoc *doc;
    int currentPage;
    std::unordered_set<Ref, RefHash> fontRefs;
    std::set<int> visitedObjects;
};

#endif
