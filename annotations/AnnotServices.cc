// The annotation code as the lower layers know it: the page's list and drawing (Page.h), the actions the
// JavaScript scanner reads (JSInfo.h) and the font inventory's appearance resources (FontInfo.h), declared there
// and defined here, so that any program that links pages links these too.

#include <memory>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotLink.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotWidget.h"
#include "annotations/Annots.h"
#include "document/JSInfo.h"
#include "document/Link.h"
#include "document/Page.h"
#include "fonts/FontInfo.h"

namespace {

// Forwards the page's calls to the annotation classes and holds no state of its own, so one
// instance can serve all documents.
class AnnotPageServices final : public PageAnnotServices
{
public:
    Annots *createAnnots(PDFDoc *doc, int pageNum, Object *annotsObj) override
    {
        // Owned by the caller, who gives it back through destroyAnnots.
        return new Annots(doc, pageNum, annotsObj);
    }
    void destroyAnnots(Annots *annots) override { delete annots; }
    int getNumAnnots(Annots *annots) override { return annots->getNumAnnots(); }
    Annot *getAnnot(Annots *annots, int i) override { return annots->getAnnot(i); }
    void drawAnnot(Annot *annot, Gfx *gfx, bool printing) override { annot->draw(gfx, printing); }

    Ref getAnnotRef(Annot *annot) override { return annot->getRef(); }
    bool isPopupWithParent(Annot *annot) override
    {
        // The type is tested first, since the cast to AnnotPopup does no check of its own.
        return annot->getType() == Annot::typePopup && static_cast<AnnotPopup *>(annot)->hasParent();
    }
    std::shared_ptr<Annot> getPopup(Annot *annot) override
    {
        // Asks for the class and not for one type value, so that anything derived from AnnotMarkup
        // is accepted; others give null.
        const auto *markup = dynamic_cast<const AnnotMarkup *>(annot);
        return markup ? markup->getPopup() : nullptr;
    }
    void setAnnotPage(Annot *annot, int pageNum, bool updateP) override { annot->setPage(pageNum, updateP); }
    void appendAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) override { annots->appendAnnot(annot); }
    bool removeAnnot(Annots *annots, const std::shared_ptr<Annot> &annot) override
    {
        return annots->removeAnnot(annot);
    }
    void removeReferencedObjects(Annot *annot) override { annot->removeReferencedObjects(); }

    std::vector<std::shared_ptr<AnnotLink>> getLinkAnnots(Annots *annots) override
    {
        std::vector<std::shared_ptr<AnnotLink>> links;
        for (const std::shared_ptr<Annot> &annot : annots->getAnnots()) {
            // The type value vouches for the static cast. The links share ownership with the list,
            // so they stay alive as long as the caller holds them, and they keep its order.
            if (annot->getType() == Annot::typeLink) {
                links.push_back(std::static_pointer_cast<AnnotLink>(annot));
            }
        }
        return links;
    }
    PDFRectangle getLinkRect(AnnotLink *link) override { return link->getRect(); }
    const LinkAction *getLinkAction(AnnotLink *link) override { return link->getAction(); }
};

// Picks the class to cast to by the annotation's type value. A further type with actions needs a
// case in each switch that concerns it, or it is reported as other and yields null.
class AnnotJSInfoServices final : public JSInfoAnnotServices
{
public:
    Kind getKind(Annot *annot) override
    {
        switch (annot->getType()) {
        case Annot::typeLink:
            return Kind::link;
        case Annot::typeWidget:
            return Kind::widget;
        case Annot::typeScreen:
            return Kind::screen;
        default:
            return Kind::other;
        }
    }
    // Returns a plain pointer that the caller must not delete; for a screen it points to the
    // action the annotation holds.
    const LinkAction *getActivationAction(Annot *annot) override
    {
        switch (annot->getType()) {
        case Annot::typeLink:
            return static_cast<AnnotLink *>(annot)->getAction();
        case Annot::typeWidget:
            return static_cast<AnnotWidget *>(annot)->getAction();
        case Annot::typeScreen:
            return static_cast<AnnotScreen *>(annot)->getAction();
        default:
            return nullptr;
        }
    }
    std::unique_ptr<LinkAction> getAdditionalAction(Annot *annot, int trigger) override
    {
        // The trigger arrives as a plain int and must already be the number of an
        // AdditionalActionsType, as the cast checks nothing.
        const auto type = static_cast<Annot::AdditionalActionsType>(trigger);
        switch (annot->getType()) {
        case Annot::typeWidget:
            return static_cast<AnnotWidget *>(annot)->getAdditionalAction(type);
        case Annot::typeScreen:
            return static_cast<AnnotScreen *>(annot)->getAdditionalAction(type);
        // Links end here too: they have an activation action above but yield no trigger actions.
        default:
            return nullptr;
        }
    }
};

// Passes the resource lookup on to the annotation, so that the font code needs no knowledge of the
// class.
class AnnotFontInfoServices final : public FontInfoAnnotServices
{
public:
    Object getAppearanceResDict(Annot *annot) override { return annot->getAppearanceResDict(); }
};

} // namespace

// The static is made on the first call, even when threads race for it, and lasts until the program
// ends, so callers must not delete it.
PageAnnotServices *getBuiltinPageAnnotServices()
{
    static AnnotPageServices services;
    return &services;
}

// Shares one object among all callers, which works because the class has no data members.
FontInfoAnnotServices *getBuiltinFontInfoAnnotServices()
{
    static AnnotFontInfoServices services;
    return &services;
}

// Like the two above, the pointer is the same on every call and stays owned by this function.
JSInfoAnnotServices *getBuiltinJSInfoAnnotServices()
{
    static AnnotJSInfoServices services;
    return &services;
}
