// The document's event actions and named destinations.
#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/LinkPrivate.h"
#include "frontend-qt6/PageData.h"

namespace Corvane {

// Answers queries about event actions and named destinations by building frontend objects. An
// event action is fetched from the core catalog and converted to a link, while a destination is
// made directly from its name and the document's record.
std::unique_ptr<Link> Document::additionalAction(DocumentAdditionalActionsType type) const
{
    // A locked document has no catalog to ask.
    Catalog *catalog = m_doc->locked ? nullptr : m_doc->doc->getCatalog();
    // The range test guards the cast below, which relies on both enumerations numbering their
    // events alike.
    if (!catalog || type < WillClose || type > DidPrint) {
        return nullptr;
    }
    const std::unique_ptr<::LinkAction> action =
        catalog->getAdditionalAction(static_cast<Catalog::DocumentAdditionalActionsType>(type));
    return PageData::convertLinkActionToLink(action.get(), m_doc, QRectF());
}

std::unique_ptr<LinkDestination> Document::linkDestination(const QString &name) const
{
    const std::unique_ptr<GooString> namedDest = QStringToGooString(name);
    // For a locked document, null takes the place of the record.
    return std::make_unique<LinkDestination>(
        LinkDestinationData(nullptr, namedDest.get(), m_doc->locked ? nullptr : m_doc, false));
}

} // namespace Corvane
