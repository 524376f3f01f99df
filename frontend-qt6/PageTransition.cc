// Page transitions and labels of the frontend's pages.
#include <memory>

#include "document/Catalog.h"
#include "document/Page.h"
#include "document/PDFDoc.h"
#include "document/PageTransition.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Page.h"
#include "frontend-qt6/PageData.h"
#include "objects/Object.h"

namespace Corvane {

// Holds the core transition by value, so copying this record gives the public class an independent
// copy.
class PageTransitionData
{
public:
    explicit PageTransitionData(const Object *trans) : pt(trans) {}

    ::PageTransition pt;
};

PageTransition::PageTransition(const PageTransitionParams &params) : data(new PageTransitionData(params.dictObj)) {}

PageTransition::PageTransition(const PageTransition &other) : data(new PageTransitionData(*other.data)) {}

PageTransition &PageTransition::operator=(const PageTransition &other)
{
    if (this != &other) {
        // The copy is made before the old record is deleted, so an exception while copying leaves
        // this object unchanged.
        auto *copy = new PageTransitionData(*other.data);
        delete data;
        data = copy;
    }
    return *this;
}

PageTransition::~PageTransition()
{
    delete data;
}

PageTransition::Type PageTransition::type() const
{
    // The cast relies on the core numbering its styles as Type does: 4 must mean Wipe in both. A
    // change to either enum has to be matched in the other.
    return static_cast<Type>(data->pt.getStyle());
}

double PageTransition::durationReal() const
{
    return data->pt.getDuration();
}

PageTransition::Alignment PageTransition::alignment() const
{
    // Compared by name, so the two enums need not share numbers; a value other than Vertical reads
    // as Horizontal.
    return data->pt.getAlignment() == PageTransitionAlignment::Vertical ? Vertical : Horizontal;
}

PageTransition::Direction PageTransition::direction() const
{
    return data->pt.getDirection() == PageTransitionDirection::Outward ? Outward : Inward;
}

int PageTransition::angle() const
{
    return data->pt.getAngle();
}

double PageTransition::scale() const
{
    return data->pt.getScale();
}

bool PageTransition::isRectangular() const
{
    return data->pt.isRectangular();
}

PageTransition *Page::transition() const
{
    // Only a found transition is remembered; a page without one is looked up again on each call.
    if (!m_page->transition) {
        Object trans = m_page->page->getTrans();
        if (trans.isDictObject()) {
            m_page->transition = std::make_unique<PageTransition>(PageTransitionParams{&trans});
        }
    }
    return m_page->transition.get();
}

QString Page::label() const
{
    GooString label;
    Catalog *catalog = m_page->parentDoc->doc->getCatalog();
    // The index is passed counting from 0, unlike the page numbers given to displayPage.
    if (!catalog || !catalog->indexToLabel(m_page->index, &label)) {
        return QString();
    }
    return UnicodeParsedString(&label);
}

} // namespace Corvane
