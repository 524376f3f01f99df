#ifndef CORVANE_FRONTEND_QT6_OPTCONTENTMODEL_H
#define CORVANE_FRONTEND_QT6_OPTCONTENTMODEL_H

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QVariant>

class OCGs;

namespace Corvane {

class LinkOCGState;
class OptContentModelPrivate;

// The document's layers as a tree of check boxes, in the order its optional-content configuration gives, with
// text headings and radio-button groups. Unchecking an item hides its content from the next rendering and
// disables its children; checking a member of a radio-button group unchecks the others. Made by
// Document::optionalContentModel; must not outlive the document.
class OptContentModel : public QAbstractItemModel
{
public:
    OptContentModel(OCGs *optContent, QObject *parent = nullptr);
    ~OptContentModel() override;
    OptContentModel(const OptContentModel &) = delete;
    OptContentModel &operator=(const OptContentModel &) = delete;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Switches the layers that the action names, as the action says.
    void applyLink(LinkOCGState *link);

private:
    friend class OptContentModelPrivate;
    OptContentModelPrivate *d;
};

} // namespace Corvane

#endif
