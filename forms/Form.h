#ifndef CORVANE_FORMS_FORM_H
#define CORVANE_FORMS_FORM_H

// The document's interactive form, read from the catalog's AcroForm dictionary: the root fields of the field
// trees, the form-wide defaults (NeedAppearances, DA, Q, DR, CO), lookups of fields and widgets, resets and
// the inherited-attribute lookup of fields. FormPageWidgets lists the widgets of one page.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/GooString.h"
#include "base/CharTypes.h"
#include "forms/FormField.h"
#include "objects/Object.h"

class Annots;
class Dict;
class GfxFont;
class FormFieldTrees;
class FormWidget;
class GfxResources;
class PDFDoc;

class Form
{
public:
    explicit Form(PDFDoc *docA);
    ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    // A field of the kind the (inherited) FT names. `usedParents` (may be null) holds the fields on the path
    // above; see FormField.
    static std::unique_ptr<FormField> createFieldFromDict(Object &&obj, PDFDoc *docA, const Ref aref, FormField *parent,
                                                          std::set<int> *usedParents);
    // The value of `key` in the field dictionary or its nearest ancestor through Parent; null when none has
    // it. fieldLookupInherited is the walk, with the parent numbers the lookup has visited.
    static Object fieldLookup(Dict *field, const char *key);
    static Object fieldLookupInherited(Dict *field, const char *key, std::set<int> *usedParents);

    int getRootFieldCount() const { return static_cast<int>(rootFields.size()); }
    FormField *getRootFieldAt(int i) const { return rootFields[static_cast<size_t>(i)].get(); }
    bool getNeedAppearances() const { return needAppearances; }
    const GooString &getDefaultAppearance() const { return defaultAppearance; }
    VariableTextQuadding getQuadding() const { return quadding; }
    // The node over DR, or null when DR is not a dictionary holding a Font dictionary.
    GfxResources *getDefaultResources() const { return defaultResources.get(); }
    // DR, or the null object when there are no default resources.
    Object *getDefaultResourcesObject() { return &resDict; }
    const std::vector<Ref> &getCalculateOrder() const { return calculateOrder; }

    // The first widget with that reference, the root fields searched in order, each depth first.
    FormWidget *findWidgetByRef(Ref aref);
    // Terminal fields only.
    FormField *findFieldByRef(Ref ref) const;
    FormField *findFieldByFullyQualifiedName(const std::string &name) const;
    // Reference text ("N G R") is looked up as a reference only, anything else as a name.
    FormField *findFieldByFullyQualifiedNameOrRef(const std::string &field) const;

    // A font in DR as the adding operations below report it: the resource name (empty when none) and the
    // font dictionary's reference, which is the invalid reference (-1 -1) when the font was found rather than
    // added and 0 0 when adding failed.
    struct AddedFontResource
    {
        std::string fontName;
        Ref ref;
    };

    // The resource name of a font added earlier for that family and style, or empty.
    std::string findFontInDefaultResources(const std::string &fontFamily, const std::string &fontStyle) const;
    // A font file found for the family and style through the configuration, added to DR; further files of
    // the family are tried when one cannot be added.
    AddedFontResource addFontToDefaultResources(const std::string &fontFamily, const std::string &fontStyle,
                                                bool forceName = false);
    // Embeds the font file and registers it in DR under a new resource name, or under the font name itself
    // when `forceName` is set.
    AddedFontResource addFontToDefaultResources(const std::string &filepath, int faceIndex,
                                                const std::string &fontFamily, const std::string &fontStyle,
                                                bool allowBase14, bool forceName = false);
    // The resource name of an added font that the configuration offers for the character; never adds.
    std::string getFallbackFontForChar(Unicode uChar, const GfxFont &fontToEmulate) const;
    // Adds the fonts that the characters of the UTF-16BE text (with byte-order mark) need beside the font of
    // that resource name, looked up in `fontResources` or else DR; answers those added, in order of need.
    std::vector<AddedFontResource> ensureFontsForAllCharacters(const GooString *unicodeText,
                                                               const std::string &pdfFontNameToEmulate,
                                                               GfxResources *fontResources = nullptr);
    // The resource name of a font for the texts of signature appearances, or empty.
    std::string findPdfFontNameToUseForSigning();

    // Resets the fields named (fully qualified names or reference text), or all but them when `excludeFields`
    // is set; an empty list resets every field.
    void reset(const std::vector<std::string> &fields, bool excludeFields);

    // Run once after construction, with the form already the catalog's: fills the sibling lists of radio
    // groups and makes the widget annotations.
    void postWidgetsLoad();

private:
    void readFields(const Object &fields);
    AddedFontResource doGetAddFontToDefaultResources(Unicode uChar, const GfxFont &fontToEmulate);
    // Registers the font dictionary at `fontDictRef` in DR and answers its resource name.
    std::string addFontToDefaultResourcesDict(const std::string &baseName, Ref fontDictRef);

    std::vector<std::unique_ptr<FormField>> rootFields;
    PDFDoc *doc;
    bool needAppearances = false;
    std::unique_ptr<GfxResources> defaultResources;
    Object resDict;
    std::vector<Ref> calculateOrder;
    GooString defaultAppearance;
    VariableTextQuadding quadding = VariableTextQuadding::leftJustified;
    // What the trees read for this form share.
    std::shared_ptr<FormFieldTrees> trees;

    // Every page's widget annotations are looked up here: an index of the first widget of each reference,
    // rebuilt when the trees have made widgets since.
    std::mutex widgetIndexMutex;
    std::map<Ref, FormWidget *> widgetIndex;
    unsigned widgetIndexCount = 0;
    bool widgetIndexBuilt = false;
};

// The widgets of one page, in the order of its widget annotations and then of its standalone fields; it does
// not own them.
class FormPageWidgets
{
public:
    // The widgets of the form that the page's widget annotations (those with a reference) belong to; empty
    // without either.
    FormPageWidgets(Annots *annots, unsigned int page, Form *form);
    ~FormPageWidgets();
    FormPageWidgets(const FormPageWidgets &) = delete;
    FormPageWidgets &operator=(const FormPageWidgets &) = delete;

    int getWidgetCount() const { return static_cast<int>(widgets.size()); }
    FormWidget *getWidgetAt(int i) const { return widgets[static_cast<size_t>(i)]; }

    // The widget of each field that has one (the page's standalone fields), numbered after those listed.
    void addWidgets(const std::vector<FormField *> &addedWidgets, unsigned int page);

private:
    void append(FormWidget *widget, unsigned int page);

    std::vector<FormWidget *> widgets;
};

#endif
