// The layers model: a tree of optional-content groups over the core's configuration, whose check boxes switch
// the core groups that rendering reads.
#include "frontend-qt6/OptContentModel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <QDebug>

#include "document/OptionalContent.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/LinkPrivate.h"
#include "objects/Array.h"
#include "objects/Object.h"

namespace Corvane {

namespace {

// Order arrays nest; past this depth an element is skipped rather than read.
constexpr int maxOrderDepth = 100;

class RadioItemGroup;

// One row of the tree: a group, a heading or the root. effectiveState is what has been applied to
// the core group, while shownState is what the check box displays; the two part when a parent is
// switched off. Pointers to children, parent and radio groups are borrowed, as
// OptContentModelPrivate owns all of these objects.
class OptContentTreeItem
{
public:
    enum ItemState
    {
        ItemOn = 0,
        ItemOff = 1,
        ItemHeadingOnly = 2
    };

    OptContentTreeItem() = default;
    // shownState is initialised from effectiveState, which works because effectiveState is
    // declared before it.
    explicit OptContentTreeItem(OptionalContentGroup *groupA)
        : group(groupA), name(groupA->getName() ? UnicodeParsedString(groupA->getName()) : QString()),
          effectiveState(groupA->getState() == OptionalContentGroup::On ? ItemOn : ItemOff), shownState(effectiveState)
    {
    }
    explicit OptContentTreeItem(const QString &label)
        : name(label), effectiveState(ItemHeadingOnly), shownState(ItemHeadingOnly)
    {
    }

    // Sets both directions of the link together; indexOf relies on an item with a parent being
    // found among that parent's children.
    void addChild(OptContentTreeItem *child)
    {
        children.push_back(child);
        child->parent = this;
    }

    // Walks up from this item and tells whether the given item is this one or lies above it. The
    // walk ends only because the parent chain holds no loop, which readOrder takes care of.
    bool isAncestorOrSelf(const OptContentTreeItem *item) const
    {
        for (const OptContentTreeItem *p = this; p; p = p->parent) {
            if (p == item) {
                return true;
            }
        }
        return false;
    }

    // Applies a state to this item, its children and its core group, and adds each item whose
    // effective state changed to the set.
    void setState(ItemState state, bool obeyRadioGroups, std::set<OptContentTreeItem *> &changed);

    OptionalContentGroup *group = nullptr;
    QString name;
    ItemState effectiveState = ItemOn;
    ItemState shownState = ItemOn;
    std::vector<OptContentTreeItem *> children;
    OptContentTreeItem *parent = nullptr;
    std::vector<RadioItemGroup *> radioGroups;
    bool enabled = true;
};

class RadioItemGroup
{
public:
    std::vector<OptContentTreeItem *> members;

    // Switches every member but `on` off, obeying no radio groups so that the cascade stops here.
    void setItemOn(OptContentTreeItem *on, std::set<OptContentTreeItem *> &changed)
    {
        for (OptContentTreeItem *member : members) {
            if (member != on) {
                member->setState(OptContentTreeItem::ItemOff, false, changed);
            }
        }
    }
};

void OptContentTreeItem::setState(ItemState state, bool obeyRadioGroups, std::set<OptContentTreeItem *> &changed)
{
    // Besides saving work, this ends the cascade: an item already in the wanted state touches
    // neither its children nor its radio groups.
    if (effectiveState == state) {
        return;
    }
    effectiveState = state;
    shownState = state;
    changed.insert(this);
    for (OptContentTreeItem *child : children) {
        // A child follows its parent into hiding but keeps showing its own check box.
        const ItemState remembered = child->shownState;
        // The call overwrites the child's shownState, so the saved value is put back afterwards. A
        // child shown on under a parent going off ends up effectively off but still shown on; when
        // the parent comes back on, that remembered on is passed down again.
        child->setState(state == ItemOn ? remembered : ItemOff, true, changed);
        // Read by flags(), which greys the child out while its parent is off.
        child->enabled = state == ItemOn;
        child->shownState = remembered;
    }
    // Headings and the root have no core group, so for them only the items change.
    if (!group) {
        return;
    }
    if (state == ItemOff) {
        group->setState(OptionalContentGroup::Off);
    } else if (state == ItemOn) {
        group->setState(OptionalContentGroup::On);
        // Only switching on involves radio groups. With A on and B in the same group, switching B
        // on turns A off, but switching B off turns nothing else on.
        if (obeyRadioGroups) {
            for (RadioItemGroup *radio : radioGroups) {
                radio->setItemOn(this, changed);
            }
        }
    }
}

} // namespace

// Owns the items and radio groups and builds the tree once, in the constructor. Model indexes
// carry raw item pointers, so items must not be destroyed or replaced while the model is in use.
class OptContentModelPrivate
{
public:
    OptContentModelPrivate(OptContentModel *modelA, OCGs *optContent);

    // An invalid index stands for the root, as is usual in Qt models. This const method hands out
    // a modifiable pointer, which is why rootItem is mutable.
    OptContentTreeItem *itemOf(const QModelIndex &index) const
    {
        return index.isValid() ? static_cast<OptContentTreeItem *>(index.internalPointer()) : &rootItem;
    }

    // Looks up by object number alone and gives null when no group has it.
    OptContentTreeItem *itemByNumber(int num) const
    {
        const auto it = itemsByNumber.find(QString::number(num));
        return it == itemsByNumber.end() ? nullptr : it->second.get();
    }

    // The row is the item's position among its siblings. The root and groups that were never
    // placed in the tree have no parent and get an invalid index.
    QModelIndex indexOf(OptContentTreeItem *item) const
    {
        if (!item->parent) {
            return QModelIndex();
        }
        const auto &siblings = item->parent->children;
        const auto it = std::find(siblings.begin(), siblings.end(), item);
        return model->createIndex(static_cast<int>(it - siblings.begin()), 0, item);
    }

    void readOrder(const Array &order, OptContentTreeItem *parent, std::set<Ref> &reading, int depth);
    void readRadioGroups(const Array &rbGroups);
    void reportChanges(const std::set<OptContentTreeItem *> &changed);

    OptContentModel *model;
    std::map<QString, std::unique_ptr<OptContentTreeItem>> itemsByNumber;
    // Headings have no object number to be filed under, so they are owned here.
    std::vector<std::unique_ptr<OptContentTreeItem>> headingItems;
    std::vector<std::unique_ptr<RadioItemGroup>> radioGroups;
    mutable OptContentTreeItem rootItem;
};

OptContentModelPrivate::OptContentModelPrivate(OptContentModel *modelA, OCGs *optContent) : model(modelA)
{
    if (!optContent) {
        return;
    }
    // All group items must exist before the arrays are read, because both readers look groups up
    // by number.
    for (const auto &[ref, group] : optContent->getOCGs()) {
        itemsByNumber[QString::number(ref.num)] = std::make_unique<OptContentTreeItem>(group.get());
    }
    const Object &order = optContent->getOrderArray();
    if (order.isArray() && order.arrayGetLength() > 0) {
        std::set<Ref> reading;
        readOrder(*order.getArray(), &rootItem, reading, 0);
    } else {
        // Without a usable order every group becomes a top-level row. The keys are compared as
        // text, so group 10 comes before group 2.
        for (const auto &[key, item] : itemsByNumber) {
            rootItem.addChild(item.get());
        }
    }
    const Object &rbGroups = optContent->getRBGroupsArray();
    if (rbGroups.isArray() && rbGroups.arrayGetLength() > 0) {
        readRadioGroups(*rbGroups.getArray());
    }
}

// Adds the entries of one array below parent. last is the most recent entry, and a nested array
// goes below it: for groups A to D, [A [B C] D] gives A with the children B and C, followed by D
// beside A. A nested array that comes first has no entry before it, so its contents go to parent
// itself. reading holds the indirect arrays now being read, and depth is 0 for the outermost.
void OptContentModelPrivate::readOrder(const Array &order, OptContentTreeItem *parent, std::set<Ref> &reading,
                                       int depth)
{
    OptContentTreeItem *last = parent;
    for (int i = 0; i < order.getLength(); ++i) {
        // Both forms are needed: the stored one still has the reference that identifies a group or
        // array, the fetched one has the content.
        const Object &stored = order.getNF(i);
        Object element = order.get(i);
        // A heading parents the entries after it in the same array; a string written in hexadecimal is no text
        // and makes none.
        if (element.isString() && !element.isWrittenInHex()) {
            auto heading = std::make_unique<OptContentTreeItem>(UnicodeParsedString(element.getString()));
            parent->addChild(heading.get());
            // Moving parent as well means that a second string in the same array lands below the
            // first. The caller's own parent is untouched.
            parent = last = heading.get();
            headingItems.push_back(std::move(heading));
        } else if (element.isArray() && element.arrayGetLength() > 0) {
            // An array that holds itself, or nests without end, would otherwise recurse until the stack ends.
            const bool indirect = stored.isRefObject();
            // Arrays at depths 0 to 99 are read; one found inside depth 99 would be at 100 and is
            // skipped.
            if (depth + 1 >= maxOrderDepth || (indirect && reading.count(stored.getRefValue()))) {
                qDebug() << "something unexpected";
                continue;
            }
            if (indirect) {
                reading.insert(stored.getRefValue());
            }
            readOrder(*element.getArray(), last, reading, depth + 1);
            // Taken out again once read, so only an array inside itself counts as a loop; the same
            // array named twice side by side is read both times.
            if (indirect) {
                reading.erase(stored.getRefValue());
            }
        } else if (element.isDictObject()) {
            // A dictionary written directly in the array has no object number, so it cannot be
            // matched to a group.
            if (!stored.isRefObject()) {
                continue;
            }
            OptContentTreeItem *item = itemByNumber(stored.getRefNumber());
            if (!item) {
                qDebug() << "could not find group for object" << stored.getRefNumber();
                continue;
            }
            // A group named twice stays where it was first put: under a second parent it could become its
            // own descendant, and the cascades over children would never end.
            if (item->parent || parent->isAncestorOrSelf(item)) {
                qDebug() << "something unexpected";
                continue;
            }
            parent->addChild(item);
            last = item;
        } else {
            // Empty arrays end here too, since the branch above asks for at least one element.
            qDebug() << "something unexpected";
        }
    }
}

// Links items and radio groups both ways but switches nothing, so the initial states stay as the
// core gave them.
void OptContentModelPrivate::readRadioGroups(const Array &rbGroups)
{
    for (int i = 0; i < rbGroups.getLength(); ++i) {
        Object element = rbGroups.get(i);
        if (!element.isArray()) {
            qDebug() << "expected inner array, got:" << static_cast<int>(element.getType());
            // Stops the reading altogether; radio groups read up to here stay in force.
            return;
        }
        auto radio = std::make_unique<RadioItemGroup>();
        const Array &members = *element.getArray();
        for (int j = 0; j < members.getLength(); ++j) {
            const Object &member = members.getNF(j);
            if (!member.isRefObject()) {
                qDebug() << "expected ref, but got:" << static_cast<int>(member.getType());
                continue;
            }
            if (OptContentTreeItem *item = itemByNumber(member.getRefNumber())) {
                radio->members.push_back(item);
            }
        }
        for (OptContentTreeItem *item : radio->members) {
            // The pointer survives the move below, which hands over ownership without moving the
            // radio group itself.
            item->radioGroups.push_back(radio.get());
        }
        radioGroups.push_back(std::move(radio));
    }
}

void OptContentModelPrivate::reportChanges(const std::set<OptContentTreeItem *> &changed)
{
    std::vector<QModelIndex> indexes;
    indexes.reserve(changed.size());
    for (OptContentTreeItem *item : changed) {
        // A group that the Order array leaves out can still switch through a radio group or a link; it stands
        // in no row, and views take a change of an invalid index for one of the whole model.
        QModelIndex index = indexOf(item);
        if (index.isValid()) {
            indexes.push_back(index);
        }
    }
    // The set is ordered by address, so the indexes are sorted to send the signals by row; equal
    // rows under different parents are told apart by pointer.
    std::stable_sort(indexes.begin(), indexes.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return std::make_tuple(a.row(), a.column(), a.internalPointer()) <
               std::make_tuple(b.row(), b.column(), b.internalPointer());
    });
    for (const QModelIndex &index : indexes) {
        // An empty role list tells views that any role may have changed.
        Q_EMIT model->dataChanged(index, index, {});
    }
}

OptContentModel::OptContentModel(OCGs *optContent, QObject *parent)
    : QAbstractItemModel(parent), d(new OptContentModelPrivate(this, optContent))
{
}

OptContentModel::~OptContentModel()
{
    delete d;
}

QModelIndex OptContentModel::index(int row, int column, const QModelIndex &parent) const
{
    const OptContentTreeItem *item = d->itemOf(parent);
    if (row < 0 || column != 0 || row >= static_cast<int>(item->children.size())) {
        return QModelIndex();
    }
    // The item pointer travels in the index, and itemOf reads it back.
    return createIndex(row, column, item->children[static_cast<std::size_t>(row)]);
}

QModelIndex OptContentModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) {
        return QModelIndex();
    }
    OptContentTreeItem *parentItem = d->itemOf(child)->parent;
    // A top-level item's parent is the root, which views know only as the invalid index.
    if (!parentItem || !parentItem->parent) {
        return QModelIndex();
    }
    const auto &siblings = parentItem->parent->children;
    const auto it = std::find(siblings.begin(), siblings.end(), parentItem);
    const int row = it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
    return createIndex(row, child.column(), parentItem);
}

int OptContentModel::rowCount(const QModelIndex &parent) const
{
    return static_cast<int>(d->itemOf(parent)->children.size());
}

int OptContentModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant OptContentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    const OptContentTreeItem *item = d->itemOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return item->name;
    case Qt::EditRole:
        if (item->shownState == OptContentTreeItem::ItemHeadingOnly) {
            return QVariant();
        }
        // The shown state is used, not the effective one, so a child keeps its tick while its
        // parent hides it.
        return item->shownState == OptContentTreeItem::ItemOn;
    case Qt::CheckStateRole:
        if (item->shownState == OptContentTreeItem::ItemHeadingOnly) {
            // With no value for this role, views draw no check box for a heading.
            return QVariant();
        }
        return item->shownState == OptContentTreeItem::ItemOn ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

bool OptContentModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole) {
        return false;
    }
    OptContentTreeItem *item = d->itemOf(index);
    std::set<OptContentTreeItem *> changed;
    // Views send a Qt::CheckState: Unchecked is 0 and switches off, while any other value switches
    // on.
    item->setState(value.toBool() ? OptContentTreeItem::ItemOn : OptContentTreeItem::ItemOff, true, changed);
    if (changed.empty()) {
        return false;
    }
    // Descendants are reported even if their state stayed the same, because they may have been
    // enabled or disabled. A child that was already off, for example, is not in the set yet but is
    // greyed out now.
    std::vector<OptContentTreeItem *> pending(item->children.begin(), item->children.end());
    while (!pending.empty()) {
        OptContentTreeItem *descendant = pending.back();
        pending.pop_back();
        changed.insert(descendant);
        pending.insert(pending.end(), descendant->children.begin(), descendant->children.end());
    }
    d->reportChanges(changed);
    return true;
}

Qt::ItemFlags OptContentModel::flags(const QModelIndex &index) const
{
    // The invisible root is no item a view could select or check.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return d->itemOf(index)->enabled ? base | Qt::ItemIsEnabled : base;
}

QVariant OptContentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return QAbstractItemModel::headerData(section, orientation, role);
}

// Carries out a link's state changes on the groups, in the order of its entries; groups the model
// does not know are skipped.
void OptContentModel::applyLink(LinkOCGState *link)
{
    // The cast is unchecked and relies on a LinkOCGState always holding this private class. A null
    // link comes through as null.
    const auto *linkData = static_cast<const LinkOCGStatePrivate *>(LinkPrivate::get(link));
    if (!linkData) {
        return;
    }
    std::set<OptContentTreeItem *> changed;
    for (const ::LinkOCGState::StateEntry &entry : linkData->stateList) {
        for (const Ref &ref : entry.list) {
            OptContentTreeItem *item = d->itemByNumber(ref.num);
            if (!item) {
                continue;
            }
            OptContentTreeItem::ItemState state = OptContentTreeItem::ItemOn;
            if (entry.st == ::LinkOCGState::Off) {
                state = OptContentTreeItem::ItemOff;
            } else if (entry.st == ::LinkOCGState::Toggle) {
                // Toggling goes by the check box as it stands after earlier entries, so a
                // top-level group toggled twice in one link ends where it began.
                state = item->shownState == OptContentTreeItem::ItemOn ? OptContentTreeItem::ItemOff
                                                                       : OptContentTreeItem::ItemOn;
            }
            item->setState(state, linkData->preserveRB, changed);
        }
    }
    // Reported once after all entries, so views see the final states and an item changed several
    // times is announced a single time.
    d->reportChanges(changed);
}

} // namespace Corvane
