/*
 * Holds the data behind the frontend's link objects, with a private class per kind of link derived
 * from LinkPrivate, and two further classes for destinations. A link keeps its private object in
 * d_ptr; library code reaches it through LinkPrivate::get and then casts to the kind it expects.
 * The classes only carry values: what a link does is up to the code that reads them, as the layers
 * model does with LinkOCGStatePrivate. Some kinds take their values in the constructor, while
 * others start from defaults and are filled in afterwards.
 */
#ifndef CORVANE_FRONTEND_QT6_LINKPRIVATE_H
#define CORVANE_FRONTEND_QT6_LINKPRIVATE_H

#include <memory>
#include <vector>

#include <QList>
#include <QRectF>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include "document/Link.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/Media.h"
#include "objects/Object.h"

class GooString;
class LinkDest;

namespace Corvane {

class DocumentData;

// What resolving a destination starts from: an explicit destination or a name (either may be null), the
// document whose catalog resolves names and pages, and whether the destination lies in another file.
class LinkDestinationData
{
public:
    // The three pointers are borrowed: nothing here copies or frees what they point to, so it must
    // outlive this object.
    LinkDestinationData(const LinkDest *linkDestA, const GooString *namedDestA, DocumentData *docA, bool externalA)
        : ld(linkDestA), namedDest(namedDestA), doc(docA), externalDest(externalA)
    {
    }

    const LinkDest *ld;
    const GooString *namedDest;
    DocumentData *doc;
    bool externalDest;
};

// QSharedData supplies the reference count that lets copies of a destination hold the same object.
// By default the left and top positions count as given and the zoom does not.
class LinkDestinationPrivate : public QSharedData
{
public:
    LinkDestination::Kind kind = LinkDestination::XYZ;
    QString name;
    int pageNum = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    double zoom = 1;
    bool changeLeft = true;
    bool changeTop = true;
    bool changeZoom = false;
};

class LinkPrivate
{
public:
    explicit LinkPrivate(const QRectF &area) : linkArea(area) {}
    // Virtual, so that deleting through a LinkPrivate pointer also releases the members of the
    // derived class.
    virtual ~LinkPrivate();
    LinkPrivate(const LinkPrivate &) = delete;
    LinkPrivate &operator=(const LinkPrivate &) = delete;

    // Null in gives null out. The result is the base class, and nothing checks the kind, so a
    // caller must know which link it has before it casts down.
    static LinkPrivate *get(Link *link) { return link ? link->d_ptr : nullptr; }

    QRectF linkArea;
    // Owned by this link, so destroying it destroys the whole chain that hangs from it.
    std::vector<std::unique_ptr<Link>> nextLinks;
};

class LinkGotoPrivate : public LinkPrivate
{
public:
    LinkGotoPrivate(const QRectF &area, const LinkDestination &dest) : LinkPrivate(area), destination(dest) {}
    ~LinkGotoPrivate() override;

    QString extFileName;
    LinkDestination destination;
};

class LinkExecutePrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkExecutePrivate() override;

    QString fileName;
    QString parameters;
};

class LinkBrowsePrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkBrowsePrivate() override;

    QString url;
};

class LinkActionPrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkActionPrivate() override;

    LinkAction::ActionType type = LinkAction::FirstPage;
};

class LinkSoundPrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkSoundPrivate() override;

    double volume = 0;
    bool sync = false;
    bool repeat = false;
    bool mix = false;
    std::unique_ptr<SoundObject> sound;
};

class LinkRenditionPrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkRenditionPrivate() override;

    std::unique_ptr<MediaRendition> rendition;
    int action = 1;
    QString script;
    // Stays the invalid reference until one is set.
    Ref annotationReference = Ref::INVALID();
};

class LinkJavaScriptPrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkJavaScriptPrivate() override;

    QString js;
};

class LinkMoviePrivate : public LinkPrivate
{
public:
    using LinkPrivate::LinkPrivate;
    ~LinkMoviePrivate() override;

    LinkMovie::Operation operation = LinkMovie::Play;
    // Null when the action names no title.
    QString annotationTitle;
    Ref annotationReference = Ref::INVALID();
};

class LinkOCGStatePrivate : public LinkPrivate
{
public:
    LinkOCGStatePrivate(const QRectF &area, const std::vector<::LinkOCGState::StateEntry> &sList, bool pRB)
        : LinkPrivate(area), stateList(sList), preserveRB(pRB)
    {
    }
    ~LinkOCGStatePrivate() override;

    // A copy that keeps the order of the entries. OptContentModel::applyLink works through them
    // one by one, so a later entry acts on the state an earlier one left.
    std::vector<::LinkOCGState::StateEntry> stateList;
    // Reaches the layers model as obeyRadioGroups: when true, switching a group on switches the
    // other members of its radio groups off.
    bool preserveRB;
};

class LinkHidePrivate : public LinkPrivate
{
public:
    LinkHidePrivate(const QRectF &area, const QString &tName, bool show)
        : LinkPrivate(area), targetName(tName), isShow(show)
    {
    }
    ~LinkHidePrivate() override;

    QString targetName;
    bool isShow;
};

class LinkResetFormPrivate : public LinkPrivate
{
public:
    LinkResetFormPrivate(const QRectF &area, const QStringList &names, bool excludeA)
        : LinkPrivate(area), fieldNames(names), exclude(excludeA)
    {
    }
    ~LinkResetFormPrivate() override;

    QStringList fieldNames;
    bool exclude;
};

class LinkSubmitFormPrivate : public LinkPrivate
{
public:
    LinkSubmitFormPrivate(const QRectF &area, const QList<int> &ids, const QString &urlA, int flagsA)
        : LinkPrivate(area), fieldIds(ids), url(urlA), flags(flagsA)
    {
    }
    ~LinkSubmitFormPrivate() override;

    QList<int> fieldIds;
    QString url;
    int flags;
};

} // namespace Corvane

#endif
