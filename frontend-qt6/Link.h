#ifndef CORVANE_FRONTEND_QT6_LINK_H
#define CORVANE_FRONTEND_QT6_LINK_H

#include <QList>
#include <QRectF>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <memory>

// The library's own types that some constructors take; applications receive links made by the library.
struct Ref;
class MediaRendition;

namespace Corvane {

class LinkPrivate;
class LinkOCGStatePrivate;
class LinkHidePrivate;
class LinkResetFormPrivate;
class LinkSubmitFormPrivate;
class LinkDestinationPrivate;
class LinkDestinationData;
class MediaRendition;
class MovieAnnotation;
class ScreenAnnotation;
class SoundObject;

// A place in a document to show: a page and the view of it. Positions are normalised to the page as displayed
// (0 to 1 from the left and from the top) for destinations in this document, and 0 for those in other files.
// Copies share their data.
class LinkDestination
{
public:
    enum Kind : int
    {
        XYZ = 1,
        Fit = 2,
        FitH = 3,
        FitV = 4,
        FitR = 5,
        FitB = 6,
        FitBH = 7,
        FitBV = 8
    };

    explicit LinkDestination(const LinkDestinationData &data);
    // Reads what toString wrote; fewer than its ten fields leave every value at its default.
    explicit LinkDestination(const QString &description);
    LinkDestination(const LinkDestination &other);
    LinkDestination &operator=(const LinkDestination &other);
    ~LinkDestination();

    Kind kind() const;
    // From 1; 0 when the page is not known.
    int pageNumber() const;
    double left() const;
    double bottom() const;
    double right() const;
    double top() const;
    double zoom() const;
    bool isChangeLeft() const;
    bool isChangeTop() const;
    bool isChangeZoom() const;
    // The name of a named destination that could not be resolved (or lies in another file); empty otherwise.
    QString destinationName() const;
    // Kind, page, left, bottom, right, top, zoom and the three change flags, separated by ";".
    QString toString() const;

private:
    QSharedDataPointer<LinkDestinationPrivate> d;
};

// What happens when a link area is activated, or a document, page, annotation or field event occurs. A link owns
// the links chained after it, which run next.
class Link
{
public:
    enum LinkType
    {
        None = 0,
        Goto = 1,
        Execute = 2,
        Browse = 3,
        Action = 4,
        Sound = 5,
        Movie = 6,
        Rendition = 7,
        JavaScript = 8,
        OCGState = 9,
        Hide = 10,
        ResetForm = 11,
        SubmitForm = 12
    };

    explicit Link(const QRectF &linkArea);
    virtual LinkType linkType() const;
    virtual ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // In normalised page coordinates for the links of a page; empty for actions that have no area.
    QRectF linkArea() const;
    // Still owned by this link; an entry is null where a chained action could not be represented.
    QList<Link *> nextLinks() const;

protected:
    explicit Link(LinkPrivate &dd);
    LinkPrivate *d_ptr;

private:
    friend class LinkPrivate;
};

class LinkGoto : public Link
{
public:
    // An empty file name is a destination in this document.
    LinkGoto(const QRectF &linkArea, const QString &extFileName, const LinkDestination &destination);
    ~LinkGoto() override;
    LinkType linkType() const override;

    bool isExternal() const;
    QString fileName() const;
    LinkDestination destination() const;
};

class LinkExecute : public Link
{
public:
    LinkExecute(const QRectF &linkArea, const QString &file, const QString &params);
    ~LinkExecute() override;
    LinkType linkType() const override;

    QString fileName() const;
    QString parameters() const;
};

class LinkBrowse : public Link
{
public:
    LinkBrowse(const QRectF &linkArea, const QString &url);
    ~LinkBrowse() override;
    LinkType linkType() const override;

    QString url() const;
};

// A viewer command.
class LinkAction : public Link
{
public:
    enum ActionType
    {
        FirstPage = 1,
        PrevPage = 2,
        NextPage = 3,
        LastPage = 4,
        GoBack = 5,
        GoForward = 6,
        Quit = 7,
        FullScreen = 8,
        Find = 10,
        GoToPage = 11,
        Close = 12,
        Print = 13,
        SaveAs = 14
    };

    LinkAction(const QRectF &linkArea, ActionType actionType);
    ~LinkAction() override;
    LinkType linkType() const override;

    ActionType actionType() const;
};

class LinkSound : public Link
{
public:
    // Takes the sound over.
    LinkSound(const QRectF &linkArea, double volume, bool sync, bool repeat, bool mix, SoundObject *sound);
    ~LinkSound() override;
    LinkType linkType() const override;

    // -1 to 1.
    double volume() const;
    bool synchronous() const;
    bool repeat() const;
    bool mix() const;
    const SoundObject *sound() const;
};

class LinkRendition : public Link
{
public:
    // Each takes the library's rendition over (either may be null). `operation` is the PDF rendition operation:
    // 0 play (or resume when paused), 1 stop, 2 pause, 3 resume, 4 play bound to the screen annotation; any
    // other value is taken as 1.
    LinkRendition(const QRectF &linkArea, std::unique_ptr<::MediaRendition> &&rendition, int operation,
                  const QString &script, const Ref &annotationReference);
    LinkRendition(const QRectF &linkArea, ::MediaRendition *rendition, int operation, const QString &script,
                  const Ref &annotationReference);
    ~LinkRendition() override;
    LinkType linkType() const override;

    // Null when the action carries none.
    const MediaRendition *rendition() const;
    int action() const;
    QString script() const;
    // Whether the action plays on that screen: the annotation it names by reference.
    bool isReferencedAnnotation(const ScreenAnnotation *annotation) const;
};

class LinkJavaScript : public Link
{
public:
    LinkJavaScript(const QRectF &linkArea, const QString &js);
    ~LinkJavaScript() override;
    LinkType linkType() const override;

    QString script() const;
};

class LinkMovie : public Link
{
public:
    enum Operation
    {
        Play = 0,
        Stop = 1,
        Pause = 2,
        Resume = 3
    };

    // A null title when the action names its movie annotation by reference only.
    LinkMovie(const QRectF &linkArea, Operation operation, const QString &annotationTitle,
              const Ref &annotationReference);
    ~LinkMovie() override;
    LinkType linkType() const override;

    Operation operation() const;
    // Whether the action plays that movie: the annotation it names by reference, else by title.
    bool isReferencedAnnotation(const MovieAnnotation *annotation) const;
};

// Switches optional-content groups; applied through the document's optional-content model.
class LinkOCGState : public Link
{
public:
    explicit LinkOCGState(LinkOCGStatePrivate *ocgp);
    ~LinkOCGState() override;
    LinkType linkType() const override;
};

class LinkHide : public Link
{
public:
    explicit LinkHide(LinkHidePrivate *lhidep);
    ~LinkHide() override;
    LinkType linkType() const override;

    // The one annotation or field named; an empty name when the action names none.
    QStringList targets() const;
    bool isShowAction() const;
};

// Resets fields of the document's form; applied through the document.
class LinkResetForm : public Link
{
public:
    explicit LinkResetForm(LinkResetFormPrivate *lrfp);
    ~LinkResetForm() override;
    LinkType linkType() const override;
};

class LinkSubmitForm : public Link
{
public:
    explicit LinkSubmitForm(LinkSubmitFormPrivate *lsfp);
    ~LinkSubmitForm() override;
    LinkType linkType() const override;

    // The form-field ids of the widgets whose values are submitted.
    QList<int> getFieldIds() const;
    QString getUrl() const;
    // The action's Flags entry.
    int getFlags() const;
};

} // namespace Corvane

#endif
