#ifndef CORVANE_FRONTEND_QT6_ANNOTATION_H
#define CORVANE_FRONTEND_QT6_ANNOTATION_H

#include <QColor>
#include <QDateTime>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

#include "frontend-qt6/Converter.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/Media.h"

namespace Corvane {

class AnnotationPrivate;
class AnnotationAppearancePrivate;
class TextAnnotationPrivate;
class LineAnnotationPrivate;
class GeomAnnotationPrivate;
class HighlightAnnotationPrivate;
class StampAnnotationPrivate;
class InkAnnotationPrivate;
class CaretAnnotationPrivate;
class LinkAnnotationPrivate;
class FileAttachmentAnnotationPrivate;
class SoundAnnotationPrivate;
class MovieAnnotationPrivate;
class ScreenAnnotationPrivate;
class WidgetAnnotationPrivate;

// The appearance stream of an annotation, as an opaque value to hand from one annotation to another.
class AnnotationAppearance
{
public:
    // Takes ownership.
    explicit AnnotationAppearance(AnnotationAppearancePrivate *annotationAppearancePrivate);
    ~AnnotationAppearance();
    AnnotationAppearance(const AnnotationAppearance &) = delete;
    AnnotationAppearance &operator=(const AnnotationAppearance &) = delete;

private:
    friend class Annotation;
    AnnotationAppearancePrivate *d;
};

// One annotation of a page, or one made to be added to a page. A handle: handles made by createAlias share
// their values. Until the annotation is on a page its values are its own; afterwards they are read from and
// written to the document at each call. Positions are normalised: 0 to 1 across the page as displayed (crop box,
// rotation applied), origin at the top left, y downwards. Handles are owned by the caller and destroyed before
// the document.
class Annotation
{
public:
    enum SubType
    {
        Text = 1,
        Line = 2,
        Geom = 3,
        Highlight = 4,
        Stamp = 5,
        Ink = 6,
        Link = 7,
        Caret = 8,
        FileAttachment = 9,
        Sound = 10,
        Movie = 11,
        Screen = 12,
        Widget = 13, // widgets and signatures
        RichMedia = 14
    };

    enum Flag
    {
        Hidden = 1,
        NoZoom = 2,
        NoRotate = 4,
        NoPrint = 8,
        ReadOnly = 16,
        Locked = 32,
        ToggleNoView = 64,
        LocalOnly = 128 // kept by the frontend only; never written
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    enum LineStyle
    {
        Solid = 1,
        Dashed = 2,
        Beveled = 4,
        Inset = 8,
        Underlined = 16
    };

    enum LineEffect
    {
        NoEffect = 0,
        Cloudy = 1
    };

    enum RevisionScope
    {
        NoReply = 0,
        Reply = 1,
        Group = 2
    };

    enum RevisionType
    {
        NoState = 1,
        Marked = 2,
        Unmarked = 4,
        Accepted = 8,
        Rejected = 16,
        Cancelled = 32,
        Completed = 64
    };

    enum AdditionalActionType
    {
        CursorEnter = 0,
        CursorExit = 1,
        MousePress = 2,
        MouseRelease = 3,
        FocusIn = 4,
        FocusOut = 5,
        PageOpen = 6,
        PageClose = 7,
        PageVisible = 8,
        PageInvisible = 9
    };

    class StylePrivate;
    // How the border is drawn. A value that shares its record between copies until one of them changes.
    class Style
    {
    public:
        Style();
        Style(const Style &other);
        Style &operator=(const Style &other);
        ~Style();

        // An invalid colour means none.
        QColor color() const;
        void setColor(const QColor &color);
        double opacity() const;
        void setOpacity(double opacity);
        double width() const;
        void setWidth(double width);
        LineStyle lineStyle() const;
        void setLineStyle(LineStyle style);
        double xCorners() const;
        void setXCorners(double radius);
        double yCorners() const;
        void setYCorners(double radius);
        const QList<double> &dashArray() const;
        void setDashArray(const QList<double> &array);
        LineEffect lineEffect() const;
        void setLineEffect(LineEffect effect);
        double effectIntensity() const;
        void setEffectIntensity(double intens);

    private:
        void detach();
        StylePrivate *d;
    };

    class PopupPrivate;
    // The note window of an annotation. A value like Style.
    class Popup
    {
    public:
        Popup();
        Popup(const Popup &other);
        Popup &operator=(const Popup &other);
        ~Popup();

        // -1: no popup; otherwise bit 0 hidden or closed, bit 1 no zoom, bit 2 no rotation.
        int flags() const;
        void setFlags(int flags);
        QRectF geometry() const;
        void setGeometry(const QRectF &geom);
        QString title() const;
        void setTitle(const QString &title);
        QString summary() const;
        void setSummary(const QString &summary);
        QString text() const;
        void setText(const QString &text);

    private:
        void detach();
        PopupPrivate *d;
    };

    virtual SubType subType() const = 0;
    virtual ~Annotation();
    Annotation(const Annotation &) = delete;
    Annotation &operator=(const Annotation &) = delete;

    // Empty for annotations that have no author.
    QString author() const;
    void setAuthor(const QString &author);
    QString contents() const;
    void setContents(const QString &contents);
    QString uniqueName() const;
    void setUniqueName(const QString &uniqueName);
    // Invalid when the annotation has none; setting an invalid date removes it.
    QDateTime modificationDate() const;
    void setModificationDate(const QDateTime &date);
    // The modification date for annotations that carry no creation date.
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime &date);
    Flags flags() const;
    void setFlags(Flags flags);
    QRectF boundary() const;
    void setBoundary(const QRectF &boundary);
    Style style() const;
    // Colour, opacity, width and corner radii; the border always becomes the array form.
    void setStyle(const Style &style);
    Popup popup() const;
    // Only before the annotation is on a page.
    void setPopup(const Popup &popup);
    RevisionScope revisionScope() const;
    RevisionType revisionType() const;
    // The annotations on the page that reply to this one, owned by the caller.
    std::vector<std::unique_ptr<Annotation>> revisions() const;
    // Owned by the caller; holds nothing before the annotation is on a page.
    std::unique_ptr<AnnotationAppearance> annotationAppearance() const;
    // Before the annotation is on a page the appearance is kept and installed when it is added.
    void setAnnotationAppearance(const AnnotationAppearance &annotationAppearance);

protected:
    explicit Annotation(AnnotationPrivate &dd);
    AnnotationPrivate *d_ptr;

private:
    friend class AnnotationPrivate;
};

// A note: a sticky note with an icon, or text shown in place on the page.
class TextAnnotation : public Annotation
{
public:
    enum TextType
    {
        StickyNote = 0,
        InPlace = 1 // free text
    };

    enum InplaceAlignPosition
    {
        AlignLeft = 0,
        AlignCenter = 1,
        AlignRight = 2
    };

    enum InplaceIntent
    {
        PlainFreeText = 0,
        Callout = 1,
        TypeWriter = 2
    };

    explicit TextAnnotation(TextType type);
    ~TextAnnotation() override;
    SubType subType() const override;

    // Fixed once the annotation is on a page.
    TextType textType() const;
    void setTextType(TextType type);
    // Sticky notes only.
    QString textIcon() const;
    void setTextIcon(const QString &icon);
    // The font the text is set in; a default font of the text's size when none was set.
    QFont textFont() const;
    void setTextFont(const QFont &font);
    QColor textColor() const;
    void setTextColor(const QColor &color);
    int inplaceAlign() const;
    void setInplaceAlign(int align);
    // Zero, two or three points.
    QList<QPointF> calloutPoints() const;
    void setCalloutPoints(const QList<QPointF> &points);
    // (0, 0) for an index outside the list.
    QPointF calloutPoint(int id) const;
    InplaceIntent inplaceIntent() const;
    void setInplaceIntent(InplaceIntent intent);

private:
    explicit TextAnnotation(TextAnnotationPrivate &dd);
    friend class TextAnnotationPrivate;
    friend class AnnotationPrivate;
};

// A straight line of two points, or a polyline or polygon of any number.
class LineAnnotation : public Annotation
{
public:
    enum LineType
    {
        StraightLine = 0,
        Polyline = 1
    };

    enum TermStyle
    {
        Square = 0,
        Circle,
        Diamond,
        OpenArrow,
        ClosedArrow,
        None,
        Butt,
        ROpenArrow,
        RClosedArrow,
        Slash
    };

    enum LineIntent
    {
        NoIntent = 0,
        Arrow = 1,
        Dimension = 2,
        PolygonCloud = 3
    };

    explicit LineAnnotation(LineType type);
    ~LineAnnotation() override;
    SubType subType() const override;

    // Fixed once the annotation is on a page.
    LineType lineType() const;
    void setLineType(LineType type);
    QList<QPointF> linePoints() const;
    void setLinePoints(const QList<QPointF> &points);
    TermStyle lineStartStyle() const;
    void setLineStartStyle(TermStyle style);
    TermStyle lineEndStyle() const;
    void setLineEndStyle(TermStyle style);
    // A polygon rather than a polyline.
    bool isLineClosed() const;
    void setLineClosed(bool closed);
    QColor lineInnerColor() const;
    void setLineInnerColor(const QColor &color);
    // Leader line length and extension of a straight line.
    double lineLeadingForwardPoint() const;
    void setLineLeadingForwardPoint(double point);
    double lineLeadingBackPoint() const;
    void setLineLeadingBackPoint(double point);
    bool lineShowCaption() const;
    void setLineShowCaption(bool show);
    LineIntent lineIntent() const;
    void setLineIntent(LineIntent intent);

private:
    explicit LineAnnotation(LineAnnotationPrivate &dd);
    friend class LineAnnotationPrivate;
    friend class AnnotationPrivate;
};

// A square or a circle.
class GeomAnnotation : public Annotation
{
public:
    enum GeomType
    {
        Square = 0,
        Circle = 1
    };

    GeomAnnotation();
    ~GeomAnnotation() override;
    SubType subType() const override;

    GeomType geomType() const;
    void setGeomType(GeomType type);
    QColor geomInnerColor() const;
    void setGeomInnerColor(const QColor &color);

private:
    explicit GeomAnnotation(GeomAnnotationPrivate &dd);
    friend class GeomAnnotationPrivate;
};

// Marked text: highlighted, squiggly, underlined or struck out, over one quadrilateral per piece.
class HighlightAnnotation : public Annotation
{
public:
    enum HighlightType
    {
        Highlight = 0,
        Squiggly = 1,
        Underline = 2,
        StrikeOut = 3
    };

    struct Quad
    {
        // Round the marked text from its upper left corner (upper right, lower right, lower left next).
        QPointF points[4];
        bool startCap = false;
        bool endCap = false;
        double softness = 0;
    };

    HighlightAnnotation();
    ~HighlightAnnotation() override;
    SubType subType() const override;

    HighlightType highlightType() const;
    void setHighlightType(HighlightType type);
    QList<Quad> highlightQuads() const;
    void setHighlightQuads(const QList<Quad> &quads);

private:
    explicit HighlightAnnotation(HighlightAnnotationPrivate &dd);
    friend class HighlightAnnotationPrivate;
};

// A rubber stamp: a named stamp, or an image of the caller's.
class StampAnnotation : public Annotation
{
public:
    StampAnnotation();
    ~StampAnnotation() override;
    SubType subType() const override;

    QString stampIconName() const;
    void setStampIconName(const QString &name);
    // A null image changes nothing.
    void setStampCustomImage(const QImage &image);

private:
    explicit StampAnnotation(StampAnnotationPrivate &dd);
    friend class StampAnnotationPrivate;
};

// Free-hand strokes, each a list of points.
class InkAnnotation : public Annotation
{
public:
    InkAnnotation();
    ~InkAnnotation() override;
    SubType subType() const override;

    QList<QList<QPointF>> inkPaths() const;
    void setInkPaths(const QList<QList<QPointF>> &paths);

private:
    explicit InkAnnotation(InkAnnotationPrivate &dd);
    friend class InkAnnotationPrivate;
};

// A mark where text is to be inserted.
class CaretAnnotation : public Annotation
{
public:
    enum CaretSymbol
    {
        NoSymbol = 0,
        Paragraph = 1
    };

    CaretAnnotation();
    ~CaretAnnotation() override;
    SubType subType() const override;

    CaretSymbol caretSymbol() const;
    void setCaretSymbol(CaretSymbol symbol);

private:
    explicit CaretAnnotation(CaretAnnotationPrivate &dd);
    friend class CaretAnnotationPrivate;
};

// The annotations below keep the values a document gave them when they were listed; changing them changes the
// handle's values only, and they cannot be added to a page.

// A link area of a page.
class LinkAnnotation : public Annotation
{
public:
    // How a viewer shows the area while it is clicked.
    enum HighlightMode
    {
        NoHighlight = 0,
        Invert = 1,
        Outline = 2,
        Push = 3
    };

    LinkAnnotation();
    ~LinkAnnotation() override;
    SubType subType() const override;

    // Kept by the annotation; null when it has none.
    Corvane::Link *linkDestination() const;
    // Takes it over; the previous one goes.
    void setLinkDestination(std::unique_ptr<Corvane::Link> &&link);
    HighlightMode linkHighlightMode() const;
    void setLinkHighlightMode(HighlightMode mode);
    // Points 0 to 3 of the area; (0, 0) for any other.
    QPointF linkRegionPoint(int id) const;
    // Any other id changes nothing.
    void setLinkRegionPoint(int id, const QPointF &point);

private:
    explicit LinkAnnotation(LinkAnnotationPrivate &dd);
    friend class LinkAnnotationPrivate;
};

// A file attached to a place of a page.
class FileAttachmentAnnotation : public Annotation
{
public:
    FileAttachmentAnnotation();
    ~FileAttachmentAnnotation() override;
    SubType subType() const override;

    QString fileIconName() const;
    void setFileIconName(const QString &icon);
    // Kept by the annotation; null when it has none.
    EmbeddedFile *embeddedFile() const;
    // Takes it over; the previous one goes.
    void setEmbeddedFile(EmbeddedFile *ef);

private:
    explicit FileAttachmentAnnotation(FileAttachmentAnnotationPrivate &dd);
    friend class FileAttachmentAnnotationPrivate;
};

// A sound to play from a place of a page.
class SoundAnnotation : public Annotation
{
public:
    SoundAnnotation();
    ~SoundAnnotation() override;
    SubType subType() const override;

    QString soundIconName() const;
    void setSoundIconName(const QString &icon);
    // Kept by the annotation; null when it has none.
    SoundObject *sound() const;
    // Takes it over; the previous one goes.
    void setSound(SoundObject *s);

private:
    explicit SoundAnnotation(SoundAnnotationPrivate &dd);
    friend class SoundAnnotationPrivate;
};

// A movie shown in an area of a page.
class MovieAnnotation : public Annotation
{
public:
    MovieAnnotation();
    ~MovieAnnotation() override;
    SubType subType() const override;

    // Kept by the annotation; null when it has none.
    MovieObject *movie() const;
    // Takes it over; the previous one goes.
    void setMovie(MovieObject *movie);
    QString movieTitle() const;
    void setMovieTitle(const QString &title);

private:
    explicit MovieAnnotation(MovieAnnotationPrivate &dd);
    friend class MovieAnnotationPrivate;
};

// An area of a page where media renditions play. Only screens that carry a rendition action are listed.
class ScreenAnnotation : public Annotation
{
public:
    ScreenAnnotation();
    ~ScreenAnnotation() override;
    SubType subType() const override;

    // Kept by the annotation; null when it has none.
    LinkRendition *action() const;
    // Takes it over; the previous one goes.
    void setAction(LinkRendition *action);
    QString screenTitle() const;
    void setScreenTitle(const QString &title);
    // The document's action for the event, owned by the caller; none when it has none or the annotation is on no
    // page.
    std::unique_ptr<Corvane::Link> additionalAction(AdditionalActionType type) const;

private:
    explicit ScreenAnnotation(ScreenAnnotationPrivate &dd);
    friend class ScreenAnnotationPrivate;
};

// The widget of a form field.
class WidgetAnnotation : public Annotation
{
public:
    WidgetAnnotation();
    ~WidgetAnnotation() override;
    SubType subType() const override;

    // As for screens.
    std::unique_ptr<Corvane::Link> additionalAction(AdditionalActionType type) const;

private:
    explicit WidgetAnnotation(WidgetAnnotationPrivate &dd);
    friend class WidgetAnnotationPrivate;
};

class RichMediaAnnotationPrivate;

// Rich media: the files of an interactive presentation (assets), the configurations of instances that play them,
// and when a viewer starts and stops it. The nested values are owned by whatever holds them: a setter takes the
// object over and deletes the one it replaces, a getter's result stays the holder's.
class RichMediaAnnotation : public Annotation
{
public:
    // The parameters handed to a Flash instance.
    class Params
    {
    public:
        Params();
        ~Params();
        Params(const Params &) = delete;
        Params &operator=(const Params &) = delete;

        QString flashVars() const;
        void setFlashVars(const QString &flashVars);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // One player of an asset.
    class Instance
    {
    public:
        enum Type
        {
            Media3D = 0,
            MediaFlash = 1,
            MediaSound = 2,
            MediaVideo = 3
        };

        // A new instance is a Flash one, the type documents get when they name none of the four.
        Instance();
        ~Instance();
        Instance(const Instance &) = delete;
        Instance &operator=(const Instance &) = delete;

        Type type() const;
        void setType(Type type);
        // Null when it has none.
        Params *params() const;
        void setParams(std::unique_ptr<Params> &&params);
        // The asset it plays; null when it has none.
        EmbeddedFile *embeddedFile() const;
        void setEmbeddedFile(std::unique_ptr<EmbeddedFile> &&embeddedFile);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // A named set of instances that play together.
    class Configuration
    {
    public:
        enum Type
        {
            Media3D = 0,
            MediaFlash = 1,
            MediaSound = 2,
            MediaVideo = 3
        };

        // A Flash one, as for instances.
        Configuration();
        ~Configuration();
        Configuration(const Configuration &) = delete;
        Configuration &operator=(const Configuration &) = delete;

        Type type() const;
        void setType(Type type);
        QString name() const;
        void setName(const QString &name);
        // The configuration keeps the instances.
        QList<Instance *> instances() const;
        // Takes over the given ones; those it held and are not among them are deleted, null entries and repeats
        // are left out.
        void setInstances(const QList<Instance *> &instances);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // A file of the presentation by the name its instances use.
    class Asset
    {
    public:
        Asset();
        ~Asset();
        Asset(const Asset &) = delete;
        Asset &operator=(const Asset &) = delete;

        QString name() const;
        void setName(const QString &name);
        // Null when it has none.
        EmbeddedFile *embeddedFile() const;
        void setEmbeddedFile(std::unique_ptr<EmbeddedFile> &&embeddedFile);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // What the presentation is made of.
    class Content
    {
    public:
        Content();
        ~Content();
        Content(const Content &) = delete;
        Content &operator=(const Content &) = delete;

        // As for the instances of a configuration.
        QList<Configuration *> configurations() const;
        void setConfigurations(const QList<Configuration *> &configurations);
        QList<Asset *> assets() const;
        void setAssets(const QList<Asset *> &assets);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // When a viewer starts the presentation.
    class Activation
    {
    public:
        enum Condition
        {
            PageOpened = 0,
            PageVisibleCondition = 1,
            UserAction = 2
        };

        Activation();
        ~Activation();
        Activation(const Activation &) = delete;
        Activation &operator=(const Activation &) = delete;

        Condition condition() const;
        void setCondition(Condition condition);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    // When a viewer stops it.
    class Deactivation
    {
    public:
        enum Condition
        {
            PageClosed = 0,
            PageInvisibleCondition = 1,
            UserAction = 2
        };

        Deactivation();
        ~Deactivation();
        Deactivation(const Deactivation &) = delete;
        Deactivation &operator=(const Deactivation &) = delete;

        Condition condition() const;
        void setCondition(Condition condition);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    class Settings
    {
    public:
        Settings();
        ~Settings();
        Settings(const Settings &) = delete;
        Settings &operator=(const Settings &) = delete;

        // Null when it has none.
        Activation *activation() const;
        void setActivation(std::unique_ptr<Activation> &&activation);
        Deactivation *deactivation() const;
        void setDeactivation(std::unique_ptr<Deactivation> &&deactivation);

    private:
        class Private;
        std::unique_ptr<Private> d;
    };

    RichMediaAnnotation();
    ~RichMediaAnnotation() override;
    SubType subType() const override;

    // Kept by the annotation; null when it has none.
    Settings *settings() const;
    void setSettings(std::unique_ptr<Settings> &&settings);
    Content *content() const;
    void setContent(std::unique_ptr<Content> &&content);

private:
    explicit RichMediaAnnotation(RichMediaAnnotationPrivate &dd);
    friend class RichMediaAnnotationPrivate;
};

//------------------------------------------------------------------------ signatures

class SignatureAnnotationPrivate;

// A new visible signature: added to a page it becomes a new unsigned signature field with its widget, showing the
// texts, which sign() can then sign into a new file. The appearance values are taken when it is added.
class SignatureAnnotation : public Annotation
{
public:
    SignatureAnnotation();
    ~SignatureAnnotation() override;
    // Widget, as for the widgets of other fields.
    SubType subType() const override;

    void setText(const QString &text);
    void setLeftText(const QString &text);
    double fontSize() const;
    void setFontSize(double fontSize);
    double leftFontSize() const;
    void setLeftFontSize(double fontSize);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    QColor borderColor() const;
    void setBorderColor(const QColor &color);
    double borderWidth() const;
    void setBorderWidth(double width);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    // An image file shown behind the texts; none when empty.
    QString imagePath() const;
    void setImagePath(const QString &path);
    QString fieldPartialName() const;
    void setFieldPartialName(const QString &name);

    // Signs the field made when the annotation was added to its page into a new file, `outputFileName`, with
    // the signer, passwords, reason and location of `data`. Before the annotation is on a page it fails with
    // SigningFailed and touches no file.
    SigningResult sign(const QString &outputFileName, const PDFConverter::NewSignatureData &data);
    // The details of the last sign's failure; empty after a success and before any signing.
    SigningErrorDetails lastSigningErrorDetails() const;

private:
    explicit SignatureAnnotation(SignatureAnnotationPrivate &dd);
    friend class SignatureAnnotationPrivate;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::Annotation::Flags)

#endif
