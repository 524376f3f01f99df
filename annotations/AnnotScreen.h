#ifndef CORVANE_ANNOTATIONS_ANNOTSCREEN_H
#define CORVANE_ANNOTATIONS_ANNOTSCREEN_H

// A screen: the region of a page where media renditions play, with its activation action and the actions of
// its triggers. The annotation only reads them; playing is the caller's business.

#include <memory>

#include "annotations/Annot.h"
#include "annotations/AnnotAppearanceCharacs.h"
#include "document/Link.h"

class AnnotScreen : public Annot
{
public:
    // A new screen, added to the document.
    AnnotScreen(PDFDoc *docA, const PDFRectangle &rect);
    // Not valid when /A is a rendition action and the screen names no page: a rendition plays on a page.
    AnnotScreen(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotScreen() override;

    // Null without /T.
    const GooString *getTitle() const { return title.get(); }
    // Null without /MK.
    const AnnotAppearanceCharacs *getAppearCharacs() const { return appearCharacs.get(); }
    // Null without a valid /A.
    const LinkAction *getAction() const { return action.get(); }
    // The action of one trigger of /AA, owned by the caller; null when there is none. Focus triggers belong to
    // form fields: a screen has none.
    std::unique_ptr<LinkAction> getAdditionalAction(AdditionalActionsType type);

private:
    void initialize(Dict *dict);

    std::unique_ptr<GooString> title;
    std::unique_ptr<AnnotAppearanceCharacs> appearCharacs;
    std::unique_ptr<LinkAction> action;
    // As stored: a reference or a dictionary.
    Object additionalActions;
};

#endif
