// The frontend's bookmarks: thin views of the core outline's items, converted on demand.
#include <utility>

#include "document/Link.h"
#include "document/Outline.h"
#include "document/PDFDoc.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/LinkPrivate.h"

namespace Corvane {

// One bookmark's record: two borrowed pointers, which it does not delete, and values converted on
// first use. Copying a record copies the pointers and whatever has been converted so far, so two
// copies view the same core item but fill their remaining values separately. A record whose item
// is null stands for a null bookmark.
class OutlineItemData
{
public:
    OutlineItemData() = default;
    OutlineItemData(::OutlineItem *itemA, DocumentData *docA) : item(itemA), doc(docA) {}

    ::OutlineItem *item = nullptr;
    DocumentData *doc = nullptr;
    QString name;
    QSharedPointer<const LinkDestination> destination;
    QString externalFileName;
    QString uri;
};

OutlineItem::OutlineItem() : m_data(new OutlineItemData) {}

OutlineItem::OutlineItem(OutlineItemData *data) : m_data(data) {}

OutlineItem::~OutlineItem()
{
    delete m_data;
}

// Copying a moved-from item gives the copy an empty record of its own, so the copy is null but
// does not share the missing record.
OutlineItem::OutlineItem(const OutlineItem &other)
    : m_data(other.m_data ? new OutlineItemData(*other.m_data) : new OutlineItemData)
{
}

OutlineItem &OutlineItem::operator=(const OutlineItem &other)
{
    if (this != &other) {
        // The copy is made before the old record is deleted, so a failing allocation leaves this
        // item as it was.
        auto *copy = other.m_data ? new OutlineItemData(*other.m_data) : new OutlineItemData;
        delete m_data;
        m_data = copy;
    }
    return *this;
}

OutlineItem::OutlineItem(OutlineItem &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}

OutlineItem &OutlineItem::operator=(OutlineItem &&other) noexcept
{
    // The other item receives this one's old record and deletes it in its own destructor, so
    // nothing is freed here and moving an item onto itself changes nothing.
    std::swap(m_data, other.m_data);
    return *this;
}

// A moved-from item has no record; it answers like a null one.
bool OutlineItem::isNull() const
{
    return !m_data || !m_data->item;
}

QString OutlineItem::name() const
{
    if (isNull()) {
        return QString();
    }
    // Emptiness marks a title not converted yet, so an item whose title really is empty is
    // converted again at each call.
    if (m_data->name.isEmpty()) {
        m_data->name = unicodeToQString(m_data->item->getTitle());
    }
    return m_data->name;
}

bool OutlineItem::isOpen() const
{
    return !isNull() && m_data->item->isOpen();
}

QSharedPointer<const LinkDestination> OutlineItem::destination() const
{
    if (isNull()) {
        return nullptr;
    }
    // The destination is built once and then shared by the item and by copies made afterwards.
    // Items without an action, or with one of another kind, keep a null pointer and are looked at
    // again at the next call.
    if (!m_data->destination) {
        const ::LinkAction *action = m_data->item->getAction();
        if (!action) {
            return nullptr;
        }
        if (action->getActionType() == actionGoTo) {
            const auto *gotoAction = static_cast<const ::LinkGoTo *>(action);
            m_data->destination = QSharedPointer<const LinkDestination>(new LinkDestination(
                LinkDestinationData(gotoAction->getDest(), gotoAction->getNamedDest(), m_data->doc, false)));
        } else if (action->getActionType() == actionGoToR) {
            // Unlike a link's conversion, any file name (an empty one too) makes the target external.
            const auto *remote = static_cast<const ::LinkGoToR *>(action);
            m_data->destination = QSharedPointer<const LinkDestination>(
                new LinkDestination(LinkDestinationData(remote->getDest(), remote->getNamedDest(), m_data->doc,
                                                        remote->getFileName() != nullptr)));
        }
    }
    return m_data->destination;
}

QString OutlineItem::externalFileName() const
{
    if (isNull()) {
        return QString();
    }
    // Only a remote go-to action can fill this; for other actions the string stays empty.
    if (m_data->externalFileName.isEmpty()) {
        const ::LinkAction *action = m_data->item->getAction();
        if (action && action->getActionType() == actionGoToR) {
            if (const GooString *fileName = static_cast<const ::LinkGoToR *>(action)->getFileName()) {
                m_data->externalFileName = UnicodeParsedString(fileName);
            }
        }
    }
    return m_data->externalFileName;
}

QString OutlineItem::uri() const
{
    if (isNull()) {
        return QString();
    }
    if (m_data->uri.isEmpty()) {
        const ::LinkAction *action = m_data->item->getAction();
        if (action && action->getActionType() == actionURI) {
            m_data->uri = UnicodeParsedString(static_cast<const ::LinkURI *>(action)->getURI());
        }
    }
    return m_data->uri;
}

bool OutlineItem::hasChildren() const
{
    return !isNull() && m_data->item->hasKids();
}

QList<OutlineItem> OutlineItem::children() const
{
    QList<OutlineItem> result;
    if (isNull()) {
        return result;
    }
    // The item is opened before its list is read, and a list that is still null gives an empty
    // result.
    m_data->item->open();
    if (const OutlineItemList *kids = m_data->item->getKids()) {
        result.reserve(static_cast<qsizetype>(kids->size()));
        for (const auto &kid : *kids) {
            // The list keeps owning its items; the new records only point at them, so a child must
            // not be used after the core's outline is gone.
            result.push_back(OutlineItem(new OutlineItemData(kid.get(), m_data->doc)));
        }
    }
    return result;
}

// Gives the top-level items only; deeper levels come from children(). A locked document is turned
// away before the core is asked for its outline, and a missing outline or item list also gives an
// empty result.
QList<OutlineItem> Document::outline() const
{
    QList<OutlineItem> result;
    if (m_doc->locked) {
        return result;
    }
    const Outline *outline = m_doc->doc->getOutline();
    const OutlineItemList *items = outline ? outline->getItems() : nullptr;
    if (!items) {
        return result;
    }
    result.reserve(static_cast<qsizetype>(items->size()));
    for (const auto &item : *items) {
        result.push_back(OutlineItem(new OutlineItemData(item.get(), m_doc)));
    }
    return result;
}

} // namespace Corvane
