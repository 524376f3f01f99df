/*
 * Builds the Qt-side objects for six annotation kinds (link, file attachment, sound, movie, screen
 * and widget) from native annotations and holds their kind-specific data. A make function casts
 * the native annotation to its concrete type, creates the public object and copies values in
 * through the setters; the screen one can refuse and return null. The public classes hold no data
 * in this code: their constructors hand a matching private object to the base, and getters and
 * setters reach it through privateOf. Heavy payloads such as destinations, sounds and movies sit
 * in unique_ptr members there, so getters lend raw pointers while setters take ownership.
 */
#include <array>
#include <memory>

#include "annotations/AnnotFileAttachment.h"
#include "annotations/AnnotLink.h"
#include "annotations/AnnotMovie.h"
#include "annotations/AnnotScreen.h"
#include "annotations/AnnotSound.h"
#include "document/DocumentFiles.h"
#include "document/Link.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/FontInfoData.h"
#include "frontend-qt6/PageData.h"

namespace Corvane {

class LinkAnnotationPrivate : public AnnotationPrivate
{
public:
    // The new wrapper is given this same private object by reference, so nothing is copied here
    // and a change made through one wrapper shows in the other. A copy would not compile anyway,
    // because the unique_ptr member makes the class non-copyable.
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new LinkAnnotation(*this));
    }
    // Yields null for every kind in this code: no native annotation is built from the Qt-side
    // data, so a caller has to cope with an empty result.
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    std::unique_ptr<Link> linkDestination;
    // Applies to objects built with the default constructor; makeLinkAnnotation overwrites it with
    // the native mode.
    LinkAnnotation::HighlightMode linkHighlightMode = LinkAnnotation::Invert;
    // Value-initialised to four (0, 0) points. makeLinkAnnotation does not fill them, so they stay
    // that way until setLinkRegionPoint is called.
    std::array<QPointF, 4> linkRegion{};
};

class FileAttachmentAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new FileAttachmentAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    // Stays in force when the native annotation has no icon name, since the factory then skips the
    // setter.
    QString fileIconName = QStringLiteral("PushPin");
    std::unique_ptr<EmbeddedFile> embeddedFile;
};

class SoundAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new SoundAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    QString soundIconName = QStringLiteral("Speaker");
    std::unique_ptr<SoundObject> sound;
};

class MovieAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new MovieAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    std::unique_ptr<MovieObject> movie;
    QString movieTitle;
};

class ScreenAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new ScreenAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    // Typed as LinkRendition rather than Link, which is why makeScreenAnnotation has to check the
    // converted link's dynamic type before storing it.
    std::unique_ptr<LinkRendition> action;
    QString screenTitle;
};

class WidgetAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new WidgetAnnotation(*this));
    }
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }
};

namespace {

// Gets the kind-specific private object from a public one. The cast is unchecked: it holds only
// because each class's constructors pass in their own private type, so Private must match the
// class of the annotation. The result is non-const even for a const annotation, which lets const
// getters and setters share this helper.
template<class Private>
Private *privateOf(const Annotation *annotation)
{
    return static_cast<Private *>(AnnotationPrivate::get(annotation));
}

} // namespace

//------------------------------------------------------------------------ the factory's rows

std::unique_ptr<Annotation> makeLinkAnnotation(const Annot &annot, DocumentData *doc)
{
    // The downcast is unchecked, so the caller must have established that the native annotation
    // really is a link; the other make functions that cast rely on the same rule.
    const auto &link = static_cast<const AnnotLink &>(annot);
    auto made = std::make_unique<LinkAnnotation>();
    // Converts by numeric value, so the native and the Qt enumerations must keep the same
    // numbering; reordering either one would silently change the mode.
    made->setLinkHighlightMode(static_cast<LinkAnnotation::HighlightMode>(link.getHighlightMode()));
    if (link.getAction()) {
        // The conversion may give nothing. The link annotation is still returned then, with
        // linkDestination() left null, unlike the screen case where a failed conversion drops the
        // annotation.
        if (std::unique_ptr<Link> destination = PageData::convertLinkActionToLink(link.getAction(), doc, QRectF())) {
            made->setLinkDestination(std::move(destination));
        }
    }
    return made;
}

std::unique_ptr<Annotation> makeFileAttachmentAnnotation(const Annot &annot, DocumentData *)
{
    const auto &attachment = static_cast<const AnnotFileAttachment &>(annot);
    auto made = std::make_unique<FileAttachmentAnnotation>();
    if (const GooString *icon = attachment.getIconName()) {
        // Passing the size takes exactly that many bytes, one character per byte, instead of
        // stopping at the first zero byte.
        made->setFileIconName(QString::fromLatin1(icon->c_str(), static_cast<qsizetype>(icon->size())));
    }
    // release() gives up ownership just as setEmbeddedFile takes it, so the file has one owner
    // throughout.
    made->setEmbeddedFile(embeddedFileOf(std::make_unique<FileSpec>(attachment.getFile())).release());
    return made;
}

std::unique_ptr<Annotation> makeSoundAnnotation(const Annot &annot, DocumentData *)
{
    const auto &sound = static_cast<const AnnotSound &>(annot);
    auto made = std::make_unique<SoundAnnotation>();
    if (const GooString *icon = sound.getIconName()) {
        made->setSoundIconName(QString::fromLatin1(icon->c_str(), static_cast<qsizetype>(icon->size())));
    }
    // The raw new is balanced by setSound, which puts the object in a unique_ptr.
    made->setSound(new SoundObject(sound.getSound()));
    return made;
}

std::unique_ptr<Annotation> makeMovieAnnotation(const Annot &annot, DocumentData *)
{
    // The movie object only reads the annotation.
    auto &movie = const_cast<AnnotMovie &>(static_cast<const AnnotMovie &>(annot));
    auto made = std::make_unique<MovieAnnotation>();
    made->setMovie(new MovieObject(&movie));
    if (const GooString *title = movie.getTitle()) {
        made->setMovieTitle(QString::fromLatin1(title->c_str(), static_cast<qsizetype>(title->size())));
    }
    return made;
}

// Returns null when the action is missing, is not a rendition, or does not convert to a
// LinkRendition, so callers must check the result. The other make functions here always return an
// object.
std::unique_ptr<Annotation> makeScreenAnnotation(const Annot &annot, DocumentData *doc)
{
    const auto &screen = static_cast<const AnnotScreen &>(annot);
    // A screen plays renditions; one without such an action has nothing to show.
    if (!screen.getAction() || screen.getAction()->getActionType() != actionRendition) {
        return nullptr;
    }
    std::unique_ptr<Link> converted = PageData::convertLinkActionToLink(screen.getAction(), doc, QRectF());
    // Only a borrowed view: converted still owns the link, so the early return below destroys it
    // if the cast fails.
    auto *rendition = dynamic_cast<LinkRendition *>(converted.get());
    if (!rendition) {
        return nullptr;
    }
    auto made = std::make_unique<ScreenAnnotation>();
    // Both pointers refer to one object, so converted must let go before the annotation takes it
    // over; otherwise it would be deleted twice. The returned pointer can be ignored because
    // rendition already holds it. Releasing after make_unique also means that an exception there
    // leaks nothing.
    converted.release();
    made->setAction(rendition);
    if (screen.getTitle()) {
        made->setScreenTitle(UnicodeParsedString(screen.getTitle()));
    }
    return made;
}

// Reads neither argument: WidgetAnnotationPrivate adds no fields of its own, so there is nothing
// kind-specific to copy.
std::unique_ptr<Annotation> makeWidgetAnnotation(const Annot &, DocumentData *)
{
    return std::make_unique<WidgetAnnotation>();
}

//------------------------------------------------------------------------ LinkAnnotation

LinkAnnotation::LinkAnnotation() : Annotation(*new LinkAnnotationPrivate) {}
LinkAnnotation::LinkAnnotation(LinkAnnotationPrivate &dd) : Annotation(dd) {}
LinkAnnotation::~LinkAnnotation() = default;

Annotation::SubType LinkAnnotation::subType() const
{
    // Inside the class scope this name is the SubType enumerator, not the Link class of the
    // namespace.
    return Link;
}

// Lends the pointer without giving up ownership; it is null if no destination was set, and dangles
// once the destination is replaced.
Link *LinkAnnotation::linkDestination() const
{
    return privateOf<LinkAnnotationPrivate>(this)->linkDestination.get();
}

// The parameter type is qualified because plain Link would find the enumerator here. Passing an
// empty pointer clears the destination.
void LinkAnnotation::setLinkDestination(std::unique_ptr<Corvane::Link> &&link)
{
    privateOf<LinkAnnotationPrivate>(this)->linkDestination = std::move(link);
}

LinkAnnotation::HighlightMode LinkAnnotation::linkHighlightMode() const
{
    return privateOf<LinkAnnotationPrivate>(this)->linkHighlightMode;
}

void LinkAnnotation::setLinkHighlightMode(HighlightMode mode)
{
    privateOf<LinkAnnotationPrivate>(this)->linkHighlightMode = mode;
}

// Valid ids are 0 to 3. Anything else, such as -1 or 4, gives (0, 0), which a caller cannot tell
// from a corner that was never set.
QPointF LinkAnnotation::linkRegionPoint(int id) const
{
    if (id < 0 || id > 3) {
        return QPointF();
    }
    return privateOf<LinkAnnotationPrivate>(this)->linkRegion[static_cast<size_t>(id)];
}

void LinkAnnotation::setLinkRegionPoint(int id, const QPointF &point)
{
    // An id outside 0 to 3 is ignored without notice; the check also keeps a negative id from
    // becoming a huge index in the cast.
    if (id >= 0 && id <= 3) {
        privateOf<LinkAnnotationPrivate>(this)->linkRegion[static_cast<size_t>(id)] = point;
    }
}

//------------------------------------------------------------------------ FileAttachmentAnnotation

FileAttachmentAnnotation::FileAttachmentAnnotation() : Annotation(*new FileAttachmentAnnotationPrivate) {}
FileAttachmentAnnotation::FileAttachmentAnnotation(FileAttachmentAnnotationPrivate &dd) : Annotation(dd) {}
FileAttachmentAnnotation::~FileAttachmentAnnotation() = default;

Annotation::SubType FileAttachmentAnnotation::subType() const
{
    return FileAttachment;
}

QString FileAttachmentAnnotation::fileIconName() const
{
    return privateOf<FileAttachmentAnnotationPrivate>(this)->fileIconName;
}

void FileAttachmentAnnotation::setFileIconName(const QString &icon)
{
    privateOf<FileAttachmentAnnotationPrivate>(this)->fileIconName = icon;
}

EmbeddedFile *FileAttachmentAnnotation::embeddedFile() const
{
    return privateOf<FileAttachmentAnnotationPrivate>(this)->embeddedFile.get();
}

// Takes ownership and deletes the file held before, so the argument must be allocated with new and
// have no other owner. Null just clears it. setSound, setMovie and setAction work the same way.
void FileAttachmentAnnotation::setEmbeddedFile(EmbeddedFile *ef)
{
    privateOf<FileAttachmentAnnotationPrivate>(this)->embeddedFile.reset(ef);
}

//------------------------------------------------------------------------ SoundAnnotation

SoundAnnotation::SoundAnnotation() : Annotation(*new SoundAnnotationPrivate) {}
SoundAnnotation::SoundAnnotation(SoundAnnotationPrivate &dd) : Annotation(dd) {}
SoundAnnotation::~SoundAnnotation() = default;

Annotation::SubType SoundAnnotation::subType() const
{
    return Sound;
}

QString SoundAnnotation::soundIconName() const
{
    return privateOf<SoundAnnotationPrivate>(this)->soundIconName;
}

void SoundAnnotation::setSoundIconName(const QString &icon)
{
    privateOf<SoundAnnotationPrivate>(this)->soundIconName = icon;
}

SoundObject *SoundAnnotation::sound() const
{
    return privateOf<SoundAnnotationPrivate>(this)->sound.get();
}

void SoundAnnotation::setSound(SoundObject *s)
{
    privateOf<SoundAnnotationPrivate>(this)->sound.reset(s);
}

//------------------------------------------------------------------------ MovieAnnotation

MovieAnnotation::MovieAnnotation() : Annotation(*new MovieAnnotationPrivate) {}
MovieAnnotation::MovieAnnotation(MovieAnnotationPrivate &dd) : Annotation(dd) {}
MovieAnnotation::~MovieAnnotation() = default;

Annotation::SubType MovieAnnotation::subType() const
{
    return Movie;
}

MovieObject *MovieAnnotation::movie() const
{
    return privateOf<MovieAnnotationPrivate>(this)->movie.get();
}

void MovieAnnotation::setMovie(MovieObject *movie)
{
    privateOf<MovieAnnotationPrivate>(this)->movie.reset(movie);
}

// Empty when the native movie had no title, as there is no default text, unlike the icon names.
QString MovieAnnotation::movieTitle() const
{
    return privateOf<MovieAnnotationPrivate>(this)->movieTitle;
}

void MovieAnnotation::setMovieTitle(const QString &title)
{
    privateOf<MovieAnnotationPrivate>(this)->movieTitle = title;
}

//------------------------------------------------------------------------ ScreenAnnotation

ScreenAnnotation::ScreenAnnotation() : Annotation(*new ScreenAnnotationPrivate) {}
ScreenAnnotation::ScreenAnnotation(ScreenAnnotationPrivate &dd) : Annotation(dd) {}
ScreenAnnotation::~ScreenAnnotation() = default;

Annotation::SubType ScreenAnnotation::subType() const
{
    return Screen;
}

LinkRendition *ScreenAnnotation::action() const
{
    return privateOf<ScreenAnnotationPrivate>(this)->action.get();
}

void ScreenAnnotation::setAction(LinkRendition *action)
{
    privateOf<ScreenAnnotationPrivate>(this)->action.reset(action);
}

QString ScreenAnnotation::screenTitle() const
{
    return privateOf<ScreenAnnotationPrivate>(this)->screenTitle;
}

void ScreenAnnotation::setScreenTitle(const QString &title)
{
    privateOf<ScreenAnnotationPrivate>(this)->screenTitle = title;
}

// Nothing is stored for this in the screen's own fields: the shared private base is asked on each
// call, and the caller owns the link it gets back.
std::unique_ptr<Link> ScreenAnnotation::additionalAction(AdditionalActionType type) const
{
    return AnnotationPrivate::get(this)->nativeAdditionalAction(type);
}

//------------------------------------------------------------------------ WidgetAnnotation

WidgetAnnotation::WidgetAnnotation() : Annotation(*new WidgetAnnotationPrivate) {}
WidgetAnnotation::WidgetAnnotation(WidgetAnnotationPrivate &dd) : Annotation(dd) {}
WidgetAnnotation::~WidgetAnnotation() = default;

Annotation::SubType WidgetAnnotation::subType() const
{
    return Widget;
}

// Takes the same route as the screen version, through the base private class, so no cast to
// WidgetAnnotationPrivate is needed.
std::unique_ptr<Link> WidgetAnnotation::additionalAction(AdditionalActionType type) const
{
    return AnnotationPrivate::get(this)->nativeAdditionalAction(type);
}

} // namespace Corvane
