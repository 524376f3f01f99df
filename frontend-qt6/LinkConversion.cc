/*
 * Turns the core's link actions into the link objects of the frontend.
 * PageData::convertLinkActionToLink is the way in: it converts one action through convertOne, then
 * calls itself for the actions chained after it and stores the results in the new link's record.
 * convertOne picks the frontend class by the action's type and copies out what that class needs,
 * looking up destinations and submitted form fields in the document on the way. An action with no
 * counterpart gives null, which callers have to expect.
 */
#include <QtDebug>

#include "document/Catalog.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Rendition.h"
#include "forms/Form.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/LinkPrivate.h"
#include "frontend-qt6/PageData.h"

namespace Corvane {

namespace {

// The size is passed along, so a zero byte inside the string does not cut it short.
QString utf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A null pointer becomes a null QString.
QString utf8(const GooString *s)
{
    return s ? utf8(s->toStr()) : QString();
}

// Null when there is no document record or it holds no open document; callers test for it.
Catalog *catalogOf(DocumentData *doc)
{
    return doc && doc->doc ? doc->doc->getCatalog() : nullptr;
}

std::unique_ptr<Link> namedAction(const ::LinkNamed &named, const QRectF &area)
{
    static const struct
    {
        const char *name;
        LinkAction::ActionType type;
    } names[] = {
        {"NextPage", LinkAction::NextPage},   {"PrevPage", LinkAction::PrevPage},
        {"FirstPage", LinkAction::FirstPage}, {"LastPage", LinkAction::LastPage},
        {"GoBack", LinkAction::GoBack},       {"GoForward", LinkAction::GoForward},
        {"Quit", LinkAction::Quit},           {"GoToPage", LinkAction::GoToPage},
        {"Find", LinkAction::Find},           {"FullScreen", LinkAction::FullScreen},
        {"Print", LinkAction::Print},         {"Close", LinkAction::Close},
        {"SaveAs", LinkAction::SaveAs},
    };
    // Names have to match exactly, including case. One that is not in the table is logged and
    // gives null, so the action is treated as not representable.
    for (const auto &entry : names) {
        if (named.getName() == entry.name) {
            return std::make_unique<LinkAction>(area, entry.type);
        }
    }
    qWarning() << "Unhandled action name" << utf8(named.getName());
    return nullptr;
}

LinkMovie::Operation movieOperation(::LinkMovie::OperationType operation)
{
    switch (operation) {
    case ::LinkMovie::operationTypePause:
        return LinkMovie::Pause;
    case ::LinkMovie::operationTypeResume:
        return LinkMovie::Resume;
    case ::LinkMovie::operationTypeStop:
        return LinkMovie::Stop;
    // Play also stands in for an operation the cases above do not list.
    default:
        return LinkMovie::Play;
    }
}

// The ids of the widgets whose values the action submits: fields that cannot be found, that are not to be
// exported or that hold no widgets of their own give none.
QList<int> submittedWidgetIds(const ::LinkSubmitForm &submit, DocumentData *doc)
{
    QList<int> ids;
    Catalog *catalog = catalogOf(doc);
    const Form *form = catalog ? catalog->getForm() : nullptr;
    // Without a document, catalog or form there is nothing to look names up in, and the list stays
    // empty.
    if (!form) {
        return ids;
    }
    for (const std::string &name : submit.getFields()) {
        const ::FormField *field = form->findFieldByFullyQualifiedNameOrRef(name);
        if (!field || field->isNoExport() || !field->isTerminal()) {
            continue;
        }
        // A field may be shown by several widgets, and each gives its own id: a field with three
        // widgets adds three. Nothing removes duplicates, so a field listed twice adds its ids
        // twice.
        for (int i = 0; i < field->getWidgetCount(); ++i) {
            if (const FormWidget *widget = field->getWidgetAt(i)) {
                ids.append(static_cast<int>(widget->getWidgetID()));
            }
        }
    }
    return ids;
}

// The action's type tag is what makes the static casts below valid: each case casts to the core
// class that belongs to its tag.
std::unique_ptr<Link> convertOne(const ::LinkAction *a, DocumentData *doc, const QRectF &area)
{
    switch (a->getActionType()) {
    case actionGoTo: {
        const auto *g = static_cast<const ::LinkGoTo *>(a);
        // False marks the destination as lying in this document, so a name is looked up in its
        // catalog.
        const LinkDestination dest(LinkDestinationData(g->getDest(), g->getNamedDest(), doc, false));
        return std::make_unique<LinkGoto>(area, QString(), dest);
    }
    case actionGoToR: {
        const auto *g = static_cast<const ::LinkGoToR *>(a);
        const QString fileName = UnicodeParsedString(g->getFileName());
        // An action for another file that names no file is resolved in this document. The same
        // test on the file name decides LinkGoto::isExternal, so the two agree.
        const LinkDestination dest(LinkDestinationData(g->getDest(), g->getNamedDest(), doc, !fileName.isEmpty()));
        return std::make_unique<LinkGoto>(area, fileName, dest);
    }
    case actionLaunch: {
        const auto *l = static_cast<const ::LinkLaunch *>(a);
        return std::make_unique<LinkExecute>(area, UnicodeParsedString(l->getFileName()), utf8(l->getParams()));
    }
    case actionURI:
        return std::make_unique<LinkBrowse>(area, utf8(static_cast<const ::LinkURI *>(a)->getURI()));
    case actionNamed:
        return namedAction(*static_cast<const ::LinkNamed *>(a), area);
    case actionMovie: {
        const auto *m = static_cast<const ::LinkMovie *>(a);
        // The title stays null when the action has none, which LinkMovie::isReferencedAnnotation
        // relies on to skip comparing titles.
        const QString title = m->hasAnnotTitle() ? UnicodeParsedString(m->getAnnotTitle()) : QString();
        return std::make_unique<LinkMovie>(area, movieOperation(m->getOperation()), title, m->getAnnotRef());
    }
    case actionRendition: {
        // The rendition is copied because the link takes over what it is given, while the action
        // keeps its own.
        const auto *r = static_cast<const ::LinkRendition *>(a);
        // The operation is the file's OP code, which the frontend's callers know; the core's own play/stop
        // reading of it would tell play (OP 0) apart from nothing and lose OP 4.
        return std::make_unique<LinkRendition>(area, r->getMedia() ? r->getMedia()->copy() : nullptr,
                                               r->getOperationCode(), UnicodeParsedString(r->getScript()),
                                               r->getScreenAnnot());
    }
    case actionSound: {
        const auto *s = static_cast<const ::LinkSound *>(a);
        return std::make_unique<LinkSound>(area, s->getVolume(), s->getSynchronous(), s->getRepeat(), s->getMix(),
                                           new SoundObject(s->getSound()));
    }
    case actionJavaScript:
        return std::make_unique<LinkJavaScript>(
            area, UnicodeParsedString(static_cast<const ::LinkJavaScript *>(a)->getScript()));
    case actionOCGState: {
        const auto *o = static_cast<const ::LinkOCGState *>(a);
        // The new record passes straight to the link, which deletes it.
        return std::make_unique<LinkOCGState>(new LinkOCGStatePrivate(area, o->getStateList(), o->getPreserveRB()));
    }
    case actionHide: {
        const auto *h = static_cast<const ::LinkHide *>(a);
        // Without a target name the string is null, and LinkHide::targets then lists that one
        // empty name.
        const QString target = h->hasTargetName() ? UnicodeParsedString(h->getTargetName()) : QString();
        return std::make_unique<LinkHide>(new LinkHidePrivate(area, target, h->isShowAction()));
    }
    case actionResetForm: {
        const auto *r = static_cast<const ::LinkResetForm *>(a);
        // Field names are kept as text and not looked up here, unlike those of a submit action,
        // which become widget ids at once.
        QStringList names;
        names.reserve(static_cast<qsizetype>(r->getFields().size()));
        for (const std::string &name : r->getFields()) {
            names.append(utf8(name));
        }
        return std::make_unique<LinkResetForm>(new LinkResetFormPrivate(area, names, r->getExclude()));
    }
    case actionSubmitForm: {
        const auto *s = static_cast<const ::LinkSubmitForm *>(a);
        return std::make_unique<LinkSubmitForm>(
            new LinkSubmitFormPrivate(area, submittedWidgetIds(*s, doc), utf8(s->getUrl()), s->getFlags()));
    }
    // With no default label, a compiler can warn when a new action type is not handled here.
    case actionUnknown:
        break;
    }
    return nullptr;
}

} // namespace

// Returns null for a null action or one that cannot be represented. In the latter case its chained
// actions are dropped as well, since they would be stored in the record of the link that was not
// made.
std::unique_ptr<Link> PageData::convertLinkActionToLink(const ::LinkAction *a, DocumentData *parentDoc,
                                                        const QRectF &linkArea)
{
    if (!a) {
        return nullptr;
    }
    std::unique_ptr<Link> link = convertOne(a, parentDoc, linkArea);
    if (!link) {
        return nullptr;
    }
    // The core bounds the depth and length of Next chains, so this recursion is bounded too.
    std::vector<std::unique_ptr<Link>> &next = LinkPrivate::get(link.get())->nextLinks;
    next.reserve(a->nextActions().size());
    for (const std::unique_ptr<::LinkAction> &action : a->nextActions()) {
        // Null results are kept, so entries line up with the core's list: an unknown action
        // followed by a script gives a null and then a LinkJavaScript. Chained links get the same
        // area as the first.
        next.push_back(convertLinkActionToLink(action.get(), parentDoc, linkArea));
    }
    return link;
}

} // namespace Corvane
