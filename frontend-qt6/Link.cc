/*
 * Implements the links and destinations that the frontend hands to applications. A link object
 * holds one pointer, d_ptr, to a record whose class matches its own; the subclass constructors
 * create or receive that record, the accessors read it back through priv, and the Link destructor
 * frees it. A destination is resolved once, in its constructor: a name is looked up, the page
 * number settled and the corners scaled to the page, so later reads need no document. Chained
 * links live in the record of the link they follow.
 */
#include "frontend-qt6/Link.h"

#include "base/SaturatingCast.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/Rendition.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/LinkPrivate.h"

namespace Corvane {

namespace {

// The cast is unchecked, so P has to be the record class that the link's own constructor
// installed. That holds because a subclass names the same record type in its constructor and in
// its accessors; a new subclass must keep the two in step.
template <typename P> P *priv(LinkPrivate *d)
{
    return static_cast<P *>(d);
}

// The position of a destination in its page as displayed, normalised by the crop box (whose sides are not
// exchanged for rotated pages); false when the page is not one of the document's.
bool normalisePosition(const LinkDest &dest, PDFDoc *doc, LinkDestinationPrivate *d)
{
    // The page number comes from the file, so it is checked against the page count before the
    // lookup. Both early returns happen before anything is written to d, leaving the positions at
    // their defaults.
    if (d->pageNum < 1 || d->pageNum > doc->getNumPages()) {
        return false;
    }
    const ::Page *page = doc->getPage(d->pageNum);
    if (!page) {
        return false;
    }
    double ctm[6];
    // At 72 dpi one device unit is one point, the unit of the crop box sizes used as divisors
    // below.
    page->getDefaultCTM(ctm, 72, 72, 0, false, true);
    // Adding 0.5 makes the conversion to int round to the nearest unit, and the saturating cast
    // keeps huge coordinates from the file within int range. On an unrotated 612 by 792 page with
    // its origin at the lower left, the point (100, 700) becomes x = 100 and y = 792 - 700 = 92.
    const auto toDevice = [&ctm](double x, double y, int *dx, int *dy) {
        *dx = saturatingCast<int>(ctm[0] * x + ctm[2] * y + ctm[4] + 0.5);
        *dy = saturatingCast<int>(ctm[1] * x + ctm[3] * y + ctm[5] + 0.5);
    };
    const double width = page->getCropWidth(), height = page->getCropHeight();
    int x, y;
    // Corners are transformed as pairs because on a rotated page each device coordinate depends on
    // both inputs. The division is in floating point as width and height are doubles: 100 / 612
    // gives about 0.163 and 92 / 792 about 0.116.
    toDevice(dest.getLeft(), dest.getTop(), &x, &y);
    d->left = x / width;
    d->top = y / height;
    toDevice(dest.getRight(), dest.getBottom(), &x, &y);
    d->right = x / width;
    d->bottom = y / height;
    return true;
}

} // namespace

//----- LinkDestination

LinkDestination::LinkDestination(const LinkDestinationData &data) : d(new LinkDestinationPrivate)
{
    // A missing document is accepted: then no name can be looked up and no page reference
    // resolved.
    PDFDoc *doc = data.doc ? data.doc->doc.get() : nullptr;
    Catalog *catalog = doc ? doc->getCatalog() : nullptr;
    const LinkDest *ld = data.ld;
    // Owns a destination found by name. It is declared at this level because ld points into it
    // until the constructor ends.
    std::unique_ptr<LinkDest> named;
    // An explicit destination wins over a name, and a name meant for another file is not looked up
    // here, since this document could hold an unrelated destination of the same name.
    if (!ld && data.namedDest && !data.externalDest && catalog) {
        named = catalog->findDest(data.namedDest);
        ld = named.get();
    }
    if (!ld) {
        // Nothing to resolve: the name is kept for destinationName and all else stays at its
        // default.
        if (data.namedDest) {
            d->name = QString::fromLatin1(data.namedDest->c_str());
        }
        return;
    }

    // The frontend's kinds start at 1, so the core's value is shifted by one: 4 becomes 5, which
    // is FitR. A value outside the known range leaves the default kind.
    const int kind = static_cast<int>(ld->getKind());
    if (kind >= destXYZ && kind <= destFitBV) {
        d->kind = static_cast<Kind>(kind + 1);
    }
    // The page number has to be settled before normalisePosition runs, as that reads it from d. A
    // reference can be resolved only through the catalog; without one the page is 0, meaning not
    // known.
    if (ld->isPageRef()) {
        d->pageNum = catalog ? catalog->findPage(ld->getPageRef()) : 0;
    } else {
        d->pageNum = ld->getPageNum();
    }
    d->zoom = ld->getZoom();
    d->changeLeft = ld->getChangeLeft();
    d->changeTop = ld->getChangeTop();
    d->changeZoom = ld->getChangeZoom();
    // Another file's pages are not known here: its destination keeps only its page and view.
    if (!data.externalDest && !(doc && normalisePosition(*ld, doc, d.data()))) {
        // For a destination in this document, a page that cannot be used is reported as not known,
        // while kind, zoom and change flags stay as read.
        d->pageNum = 0;
    }
}

// Fields are taken by position, in the order toString writes them: "5;3;0.1;0.9;0.5;0.2;1.5;1;1;0"
// is FitR on page 3 with left 0.1, bottom 0.9, right 0.5, top 0.2 and zoom 1.5, changing left and
// top but not zoom. A field that is not a number reads as 0, and fields past the tenth are
// ignored.
LinkDestination::LinkDestination(const QString &description) : d(new LinkDestinationPrivate)
{
    const QStringList tokens = description.split(QLatin1Char(';'));
    if (tokens.size() < 10) {
        return;
    }
    d->kind = static_cast<Kind>(tokens.at(0).toInt());
    d->pageNum = tokens.at(1).toInt();
    d->left = tokens.at(2).toDouble();
    d->bottom = tokens.at(3).toDouble();
    d->right = tokens.at(4).toDouble();
    d->top = tokens.at(5).toDouble();
    d->zoom = tokens.at(6).toDouble();
    d->changeLeft = tokens.at(7).toInt() != 0;
    d->changeTop = tokens.at(8).toInt() != 0;
    d->changeZoom = tokens.at(9).toInt() != 0;
}

// Defaulted here rather than in the header, where LinkDestinationPrivate is only declared and
// QSharedDataPointer could not copy or free it.
LinkDestination::LinkDestination(const LinkDestination &other) = default;
LinkDestination &LinkDestination::operator=(const LinkDestination &other) = default;
LinkDestination::~LinkDestination() = default;

LinkDestination::Kind LinkDestination::kind() const
{
    return d->kind;
}

int LinkDestination::pageNumber() const
{
    return d->pageNum;
}

double LinkDestination::left() const
{
    return d->left;
}

double LinkDestination::bottom() const
{
    return d->bottom;
}

double LinkDestination::right() const
{
    return d->right;
}

double LinkDestination::top() const
{
    return d->top;
}

double LinkDestination::zoom() const
{
    return d->zoom;
}

bool LinkDestination::isChangeLeft() const
{
    return d->changeLeft;
}

bool LinkDestination::isChangeTop() const
{
    return d->changeTop;
}

bool LinkDestination::isChangeZoom() const
{
    return d->changeZoom;
}

QString LinkDestination::destinationName() const
{
    return d->name;
}

// The order of the fields is a format shared with the constructor that takes a description, so
// both must change together. The destination name is not written, so an unresolved named
// destination loses it on a round trip.
QString LinkDestination::toString() const
{
    // Six significant digits are kept, so 1/3 is written as 0.333333 and does not read back
    // exactly. QString::number ignores the locale, so the decimal separator is a point.
    const auto real = [](double v) { return QString::number(v, 'g', 6); };
    const auto flag = [](bool b) { return QString::number(b ? 1 : 0); };
    return QStringList{QString::number(static_cast<int>(d->kind)),
                       QString::number(d->pageNum),
                       real(d->left),
                       real(d->bottom),
                       real(d->right),
                       real(d->top),
                       real(d->zoom),
                       flag(d->changeLeft),
                       flag(d->changeTop),
                       flag(d->changeZoom)}
        .join(QLatin1Char(';'));
}

//----- private records

LinkPrivate::~LinkPrivate() = default;
LinkGotoPrivate::~LinkGotoPrivate() = default;
LinkExecutePrivate::~LinkExecutePrivate() = default;
LinkBrowsePrivate::~LinkBrowsePrivate() = default;
LinkActionPrivate::~LinkActionPrivate() = default;
LinkSoundPrivate::~LinkSoundPrivate() = default;
LinkRenditionPrivate::~LinkRenditionPrivate() = default;
LinkJavaScriptPrivate::~LinkJavaScriptPrivate() = default;
LinkMoviePrivate::~LinkMoviePrivate() = default;
LinkOCGStatePrivate::~LinkOCGStatePrivate() = default;
LinkHidePrivate::~LinkHidePrivate() = default;
LinkResetFormPrivate::~LinkResetFormPrivate() = default;
LinkSubmitFormPrivate::~LinkSubmitFormPrivate() = default;

//----- Link

Link::Link(const QRectF &linkArea) : d_ptr(new LinkPrivate(linkArea)) {}

// Takes ownership of the record, which must therefore come from new; the subclass constructors
// pass a freshly made one or the one they were given.
Link::Link(LinkPrivate &dd) : d_ptr(&dd) {}

Link::~Link()
{
    // Deletes through the base type, which requires a virtual destructor in LinkPrivate for the
    // derived fields to be released. The chained links go with the record, so pointers from
    // nextLinks end here too.
    delete d_ptr;
}

Link::LinkType Link::linkType() const
{
    return None;
}

QRectF Link::linkArea() const
{
    return d_ptr->linkArea;
}

// Builds a new list of plain pointers at each call. Null entries are passed on, so callers must
// test each one before use.
QList<Link *> Link::nextLinks() const
{
    QList<Link *> links;
    links.reserve(static_cast<qsizetype>(d_ptr->nextLinks.size()));
    for (const std::unique_ptr<Link> &link : d_ptr->nextLinks) {
        links.append(link.get());
    }
    return links;
}

//----- LinkGoto

LinkGoto::LinkGoto(const QRectF &linkArea, const QString &extFileName, const LinkDestination &destination)
    : Link(*new LinkGotoPrivate(linkArea, destination))
{
    priv<LinkGotoPrivate>(d_ptr)->extFileName = extFileName;
}

LinkGoto::~LinkGoto() = default;

Link::LinkType LinkGoto::linkType() const
{
    return Goto;
}

// The file name is the only mark of an external destination; none is stored separately.
bool LinkGoto::isExternal() const
{
    return !priv<LinkGotoPrivate>(d_ptr)->extFileName.isEmpty();
}

QString LinkGoto::fileName() const
{
    return priv<LinkGotoPrivate>(d_ptr)->extFileName;
}

// Returns a copy that shares its data with the record, so it stays usable after the link is
// deleted.
LinkDestination LinkGoto::destination() const
{
    return priv<LinkGotoPrivate>(d_ptr)->destination;
}

//----- LinkExecute

LinkExecute::LinkExecute(const QRectF &linkArea, const QString &file, const QString &params)
    : Link(*new LinkExecutePrivate(linkArea))
{
    priv<LinkExecutePrivate>(d_ptr)->fileName = file;
    priv<LinkExecutePrivate>(d_ptr)->parameters = params;
}

LinkExecute::~LinkExecute() = default;

Link::LinkType LinkExecute::linkType() const
{
    return Execute;
}

QString LinkExecute::fileName() const
{
    return priv<LinkExecutePrivate>(d_ptr)->fileName;
}

QString LinkExecute::parameters() const
{
    return priv<LinkExecutePrivate>(d_ptr)->parameters;
}

//----- LinkBrowse

LinkBrowse::LinkBrowse(const QRectF &linkArea, const QString &url) : Link(*new LinkBrowsePrivate(linkArea))
{
    priv<LinkBrowsePrivate>(d_ptr)->url = url;
}

LinkBrowse::~LinkBrowse() = default;

Link::LinkType LinkBrowse::linkType() const
{
    return Browse;
}

QString LinkBrowse::url() const
{
    return priv<LinkBrowsePrivate>(d_ptr)->url;
}

//----- LinkAction

LinkAction::LinkAction(const QRectF &linkArea, ActionType actionType) : Link(*new LinkActionPrivate(linkArea))
{
    priv<LinkActionPrivate>(d_ptr)->type = actionType;
}

LinkAction::~LinkAction() = default;

Link::LinkType LinkAction::linkType() const
{
    return Action;
}

LinkAction::ActionType LinkAction::actionType() const
{
    return priv<LinkActionPrivate>(d_ptr)->type;
}

//----- LinkSound

LinkSound::LinkSound(const QRectF &linkArea, double volume, bool sync, bool repeat, bool mix, SoundObject *sound)
    : Link(*new LinkSoundPrivate(linkArea))
{
    LinkSoundPrivate *d = priv<LinkSoundPrivate>(d_ptr);
    d->volume = volume;
    d->sync = sync;
    d->repeat = repeat;
    d->mix = mix;
    // From here the record owns the sound; the pointer returned by sound() lasts only as long as
    // the link.
    d->sound.reset(sound);
}

LinkSound::~LinkSound() = default;

Link::LinkType LinkSound::linkType() const
{
    return Sound;
}

double LinkSound::volume() const
{
    return priv<LinkSoundPrivate>(d_ptr)->volume;
}

bool LinkSound::synchronous() const
{
    return priv<LinkSoundPrivate>(d_ptr)->sync;
}

bool LinkSound::repeat() const
{
    return priv<LinkSoundPrivate>(d_ptr)->repeat;
}

bool LinkSound::mix() const
{
    return priv<LinkSoundPrivate>(d_ptr)->mix;
}

const SoundObject *LinkSound::sound() const
{
    return priv<LinkSoundPrivate>(d_ptr)->sound.get();
}

//----- LinkRendition

LinkRendition::LinkRendition(const QRectF &linkArea, std::unique_ptr<::MediaRendition> &&rendition, int operation,
                             const QString &script, const Ref &annotationReference)
    : Link(*new LinkRenditionPrivate(linkArea))
{
    LinkRenditionPrivate *d = priv<LinkRenditionPrivate>(d_ptr);
    // The unqualified MediaRendition is the frontend's wrapper, and ::MediaRendition the core
    // object moved into it. Without a core object no wrapper is made, so rendition() returns null
    // instead of an empty wrapper.
    if (rendition) {
        d->rendition = std::make_unique<MediaRendition>(std::move(rendition));
    }
    // Keeps action() within 0 to 4 whatever the file holds: 4 stays 4, while -1 and 7 both become
    // 1.
    d->action = operation >= 0 && operation <= 4 ? operation : 1;
    d->script = script;
    d->annotationReference = annotationReference;
}

// Wraps the raw pointer at once, so the rendition is freed even if building the link throws, then
// leaves all the work to the other constructor.
LinkRendition::LinkRendition(const QRectF &linkArea, ::MediaRendition *rendition, int operation, const QString &script,
                             const Ref &annotationReference)
    : LinkRendition(linkArea, std::unique_ptr<::MediaRendition>(rendition), operation, script, annotationReference)
{
}

LinkRendition::~LinkRendition() = default;

Link::LinkType LinkRendition::linkType() const
{
    return Rendition;
}

const MediaRendition *LinkRendition::rendition() const
{
    return priv<LinkRenditionPrivate>(d_ptr)->rendition.get();
}

int LinkRendition::action() const
{
    return priv<LinkRenditionPrivate>(d_ptr)->action;
}

QString LinkRendition::script() const
{
    return priv<LinkRenditionPrivate>(d_ptr)->script;
}

//----- LinkJavaScript

LinkJavaScript::LinkJavaScript(const QRectF &linkArea, const QString &js) : Link(*new LinkJavaScriptPrivate(linkArea))
{
    priv<LinkJavaScriptPrivate>(d_ptr)->js = js;
}

LinkJavaScript::~LinkJavaScript() = default;

Link::LinkType LinkJavaScript::linkType() const
{
    return JavaScript;
}

QString LinkJavaScript::script() const
{
    return priv<LinkJavaScriptPrivate>(d_ptr)->js;
}

//----- LinkMovie

LinkMovie::LinkMovie(const QRectF &linkArea, Operation operation, const QString &annotationTitle,
                     const Ref &annotationReference)
    : Link(*new LinkMoviePrivate(linkArea))
{
    LinkMoviePrivate *d = priv<LinkMoviePrivate>(d_ptr);
    d->operation = operation;
    d->annotationTitle = annotationTitle;
    d->annotationReference = annotationReference;
}

LinkMovie::~LinkMovie() = default;

Link::LinkType LinkMovie::linkType() const
{
    return Movie;
}

LinkMovie::Operation LinkMovie::operation() const
{
    return priv<LinkMoviePrivate>(d_ptr)->operation;
}

namespace {

// An annotation that is on no page has no reference: it is named by none.
bool namesAnnotation(const Ref &reference, const Annotation *annotation)
{
    // The first test matters: without it, an action that has no reference would match an
    // annotation that has none, the two invalid values being equal.
    return reference != Ref::INVALID() && reference == AnnotationPrivate::get(annotation)->nativeReference();
}

} // namespace

bool LinkMovie::isReferencedAnnotation(const MovieAnnotation *annotation) const
{
    if (!annotation) {
        return false;
    }
    const LinkMoviePrivate *d = priv<LinkMoviePrivate>(d_ptr);
    // The reference is tried first, and a match settles it without looking at titles.
    if (namesAnnotation(d->annotationReference, annotation)) {
        return true;
    }
    // Qt treats a null string and an empty one as equal, so without the isNull test an action
    // without a title would match a movie annotation whose title is empty.
    return !d->annotationTitle.isNull() && d->annotationTitle == annotation->movieTitle();
}

// Unlike a movie action, there is no title to fall back on: a null annotation or an invalid
// reference gives false.
bool LinkRendition::isReferencedAnnotation(const ScreenAnnotation *annotation) const
{
    return annotation && namesAnnotation(priv<LinkRenditionPrivate>(d_ptr)->annotationReference, annotation);
}

//----- LinkOCGState, LinkHide, LinkResetForm, LinkSubmitForm

LinkOCGState::LinkOCGState(LinkOCGStatePrivate *ocgp) : Link(*ocgp) {}

LinkOCGState::~LinkOCGState() = default;

Link::LinkType LinkOCGState::linkType() const
{
    return OCGState;
}

// Takes over the record, which arrives already filled; the same goes for the other form and
// optional-content links here.
LinkHide::LinkHide(LinkHidePrivate *lhidep) : Link(*lhidep) {}

LinkHide::~LinkHide() = default;

Link::LinkType LinkHide::linkType() const
{
    return Hide;
}

// The list has exactly one entry even when no target is named, so callers should test the string
// and not the list's size.
QStringList LinkHide::targets() const
{
    return QStringList{priv<LinkHidePrivate>(d_ptr)->targetName};
}

bool LinkHide::isShowAction() const
{
    return priv<LinkHidePrivate>(d_ptr)->isShow;
}

LinkResetForm::LinkResetForm(LinkResetFormPrivate *lrfp) : Link(*lrfp) {}

LinkResetForm::~LinkResetForm() = default;

Link::LinkType LinkResetForm::linkType() const
{
    return ResetForm;
}

LinkSubmitForm::LinkSubmitForm(LinkSubmitFormPrivate *lsfp) : Link(*lsfp) {}

LinkSubmitForm::~LinkSubmitForm() = default;

Link::LinkType LinkSubmitForm::linkType() const
{
    return SubmitForm;
}

// These ids were worked out when the link was made and are not refreshed if the form changes
// later.
QList<int> LinkSubmitForm::getFieldIds() const
{
    return priv<LinkSubmitFormPrivate>(d_ptr)->fieldIds;
}

QString LinkSubmitForm::getUrl() const
{
    return priv<LinkSubmitFormPrivate>(d_ptr)->url;
}

int LinkSubmitForm::getFlags() const
{
    return priv<LinkSubmitFormPrivate>(d_ptr)->flags;
}

} // namespace Corvane
