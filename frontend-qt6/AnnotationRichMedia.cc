/*
 * Copies the rich media tree of a core annotation into frontend objects that callers can read and
 * edit. makeRichMediaAnnotation is the entry: it builds a new annotation and fills it through
 * settingsOf and contentOf, the latter going down through configurations and their instances as
 * well as assets. The setters take ownership of what they are given and the getters lend plain
 * pointers, so a borrowed pointer ends with its holder or with the setter call that replaces it.
 * Lists of children hold raw pointers and change through replaceOwned, which decides what is
 * deleted. Edits stay in these objects; no setter here writes to the core annotation.
 */
#include <QSet>

#include <memory>
#include <utility>

#include "annotations/AnnotRichMedia.h"
#include "document/DocumentFiles.h"
#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/AnnotationPrivate.h"
#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/FontInfoData.h"

namespace Corvane {

namespace {

// Takes over the given objects in place of the held ones. What the holder already had and gets again stays alive,
// and a repeat or a null entry is left out, so that no object is deleted while the holder still lists it.
template<class T>
void replaceOwned(QList<T *> &held, const QList<T *> &given)
{
    // The new list is built completely before the old one is touched. With A, B held and B, null,
    // B, C given, taken becomes B, C; then A is deleted and held ends as B, C.
    QList<T *> taken;
    taken.reserve(given.size());
    QSet<T *> seen;
    for (T *object : given) {
        if (object && !seen.contains(object)) {
            seen.insert(object);
            taken.append(object);
        }
    }
    // Only objects absent from the new list are deleted. as_const keeps the loop from detaching
    // the list, which would copy it if it is shared with a list handed out by a getter.
    for (T *object : std::as_const(held)) {
        if (!seen.contains(object)) {
            delete object;
        }
    }
    held = std::move(taken);
}

} // namespace

// Starts with an empty string, which is also what stays when the core parameters have no flash
// variables.
class RichMediaAnnotation::Params::Private
{
public:
    QString flashVars;
};

// Both pointers are null until set, so an instance without parameters or without a file is a
// normal state that callers have to test for.
class RichMediaAnnotation::Instance::Private
{
public:
    Instance::Type type = Instance::MediaFlash;
    std::unique_ptr<Params> params;
    std::unique_ptr<EmbeddedFile> embeddedFile;
};

class RichMediaAnnotation::Configuration::Private
{
public:
    // The list holds raw pointers, which QList does not delete, so the instances have to be freed
    // here. An instance listed in two configurations would be deleted twice.
    ~Private() { qDeleteAll(instances); }

    Configuration::Type type = Configuration::MediaFlash;
    QString name;
    QList<Instance *> instances;
};

class RichMediaAnnotation::Asset::Private
{
public:
    QString name;
    std::unique_ptr<EmbeddedFile> embeddedFile;
};

class RichMediaAnnotation::Content::Private
{
public:
    // Deleting a configuration also deletes its instances through its own destructor, so the whole
    // tree goes with the content.
    ~Private()
    {
        qDeleteAll(configurations);
        qDeleteAll(assets);
    }

    QList<Configuration *> configurations;
    QList<Asset *> assets;
};

class RichMediaAnnotation::Activation::Private
{
public:
    Activation::Condition condition = Activation::UserAction;
};

class RichMediaAnnotation::Deactivation::Private
{
public:
    Deactivation::Condition condition = Deactivation::UserAction;
};

// A null pointer means that the core settings had no such entry, which differs from an entry
// present with its default condition.
class RichMediaAnnotation::Settings::Private
{
public:
    std::unique_ptr<Activation> activation;
    std::unique_ptr<Deactivation> deactivation;
};

// Keeps the copied tree in the object that the handles share, so a change made through one alias
// is seen through the others. Unlike the base values, settings and content are read from here even
// when a core annotation is bound.
class RichMediaAnnotationPrivate : public AnnotationPrivate
{
public:
    std::unique_ptr<Annotation> createAlias() override
    {
        return std::unique_ptr<Annotation>(new RichMediaAnnotation(*this));
    }
    // Null tells the caller that this kind cannot be created on a page; it is only read from
    // documents.
    std::shared_ptr<Annot> createNativeAnnot(::Page *, DocumentData *) override { return nullptr; }

    std::unique_ptr<RichMediaAnnotation::Settings> settings;
    std::unique_ptr<RichMediaAnnotation::Content> content;
};

//------------------------------------------------------------------------ the factory's row

namespace {

// The core conditions and types have the frontend's values; one outside them keeps the default.
std::unique_ptr<RichMediaAnnotation::Settings> settingsOf(const AnnotRichMedia::Settings &core)
{
    // Starts with neither part. Each is added only if the core has it, so activation() or
    // deactivation() returns null for a missing one.
    auto settings = std::make_unique<RichMediaAnnotation::Settings>();
    if (const AnnotRichMedia::Activation *coreActivation = core.getActivation()) {
        auto activation = std::make_unique<RichMediaAnnotation::Activation>();
        // The range is tested before the cast, as the cast itself accepts numbers that have no
        // enumerator. A condition of 3 skips the setter and leaves UserAction; 0 to 2 pass
        // through. A new frontend condition needs this bound raised too.
        if (const int condition = coreActivation->getCondition(); condition >= 0 && condition <= 2) {
            activation->setCondition(static_cast<RichMediaAnnotation::Activation::Condition>(condition));
        }
        settings->setActivation(std::move(activation));
    }
    if (const AnnotRichMedia::Deactivation *coreDeactivation = core.getDeactivation()) {
        auto deactivation = std::make_unique<RichMediaAnnotation::Deactivation>();
        if (const int condition = coreDeactivation->getCondition(); condition >= 0 && condition <= 2) {
            deactivation->setCondition(static_cast<RichMediaAnnotation::Deactivation::Condition>(condition));
        }
        settings->setDeactivation(std::move(deactivation));
    }
    return settings;
}

// Returns an object the caller must own; contentOf passes it on to a configuration. It stays in a
// unique_ptr until the last line so that an early exit by exception frees it.
RichMediaAnnotation::Instance *instanceOf(const AnnotRichMedia::Instance &core)
{
    auto instance = std::make_unique<RichMediaAnnotation::Instance>();
    if (const int type = core.getType(); type >= 0 && type <= 3) {
        instance->setType(static_cast<RichMediaAnnotation::Instance::Type>(type));
    }
    // Parameters without flash variables still yield a Params object, with an empty string, so
    // params() is null only when the core has no parameters at all.
    if (const AnnotRichMedia::Params *coreParams = core.getParams()) {
        auto params = std::make_unique<RichMediaAnnotation::Params>();
        if (const GooString *flashVars = coreParams->getFlashVars()) {
            params->setFlashVars(UnicodeParsedString(flashVars));
        }
        instance->setParams(std::move(params));
    }
    // The core hands out an owned file specification, which is moved on to embeddedFileOf. For
    // null the instance keeps no embedded file.
    if (std::unique_ptr<FileSpec> fileSpec = core.getEmbeddedFile()) {
        instance->setEmbeddedFile(embeddedFileOf(std::move(fileSpec)));
    }
    return instance.release();
}

// Builds the tree from the leaves up: the instances go into their configuration, the
// configurations and assets into the content. Null core entries are skipped, so a list can be
// shorter than the core's and an index in one need not match the other.
std::unique_ptr<RichMediaAnnotation::Content> contentOf(const AnnotRichMedia::Content &core)
{
    auto content = std::make_unique<RichMediaAnnotation::Content>();

    QList<RichMediaAnnotation::Configuration *> configurations;
    configurations.reserve(static_cast<qsizetype>(core.getConfigurations().size()));
    for (const std::unique_ptr<AnnotRichMedia::Configuration> &coreConfiguration : core.getConfigurations()) {
        if (!coreConfiguration) {
            continue;
        }
        auto configuration = std::make_unique<RichMediaAnnotation::Configuration>();
        if (const GooString *name = coreConfiguration->getName()) {
            configuration->setName(UnicodeParsedString(name));
        }
        if (const int type = coreConfiguration->getType(); type >= 0 && type <= 3) {
            configuration->setType(static_cast<RichMediaAnnotation::Configuration::Type>(type));
        }
        QList<RichMediaAnnotation::Instance *> instances;
        instances.reserve(static_cast<qsizetype>(coreConfiguration->getInstances().size()));
        for (const std::unique_ptr<AnnotRichMedia::Instance> &coreInstance : coreConfiguration->getInstances()) {
            if (coreInstance) {
                instances.append(instanceOf(*coreInstance));
            }
        }
        // From here the configuration owns the instances; until this call the local list holds
        // them as plain pointers that nobody frees.
        configuration->setInstances(instances);
        // release() gives up ownership to the local list, and setConfigurations takes it over
        // after the loop. Without the release the unique_ptr would delete the configuration at the
        // end of the iteration.
        configurations.append(configuration.release());
    }
    content->setConfigurations(configurations);

    QList<RichMediaAnnotation::Asset *> assets;
    assets.reserve(static_cast<qsizetype>(core.getAssets().size()));
    for (const std::unique_ptr<AnnotRichMedia::Asset> &coreAsset : core.getAssets()) {
        if (!coreAsset) {
            continue;
        }
        auto asset = std::make_unique<RichMediaAnnotation::Asset>();
        if (const GooString *name = coreAsset->getName()) {
            asset->setName(UnicodeParsedString(name));
        }
        // embeddedFileOf takes its file specification by unique_ptr, so one is constructed from
        // the asset's for the call. Unlike for instances there is no null test: every asset kept
        // goes through this conversion.
        asset->setEmbeddedFile(embeddedFileOf(std::make_unique<FileSpec>(coreAsset->getFileSpec())));
        assets.append(asset.release());
    }
    content->setAssets(assets);
    return content;
}

} // namespace

// The caller must have checked that the annotation is a rich media one, as the cast below is not
// verified at run time. The result is not bound to the core annotation here, and missing settings
// or content stay null.
std::unique_ptr<Annotation> makeRichMediaAnnotation(const Annot &annot, DocumentData *)
{
    const auto &richMedia = static_cast<const AnnotRichMedia &>(annot);
    auto made = std::make_unique<RichMediaAnnotation>();
    if (const AnnotRichMedia::Settings *settings = richMedia.getSettings()) {
        made->setSettings(settingsOf(*settings));
    }
    if (const AnnotRichMedia::Content *content = richMedia.getContent()) {
        made->setContent(contentOf(*content));
    }
    return made;
}

//------------------------------------------------------------------------ the value classes

RichMediaAnnotation::Params::Params() : d(std::make_unique<Private>()) {}
// Defaulted in this file because Private is a complete type here; the same holds for the other
// value classes.
RichMediaAnnotation::Params::~Params() = default;

QString RichMediaAnnotation::Params::flashVars() const
{
    return d->flashVars;
}

void RichMediaAnnotation::Params::setFlashVars(const QString &flashVars)
{
    d->flashVars = flashVars;
}

RichMediaAnnotation::Instance::Instance() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Instance::~Instance() = default;

RichMediaAnnotation::Instance::Type RichMediaAnnotation::Instance::type() const
{
    return d->type;
}

void RichMediaAnnotation::Instance::setType(Type type)
{
    d->type = type;
}

// The instance keeps ownership. The pointer is null when nothing was set and must not be used
// after the next setParams or the end of the instance.
RichMediaAnnotation::Params *RichMediaAnnotation::Instance::params() const
{
    return d->params.get();
}

// Deletes the parameters held before; passing null removes them.
void RichMediaAnnotation::Instance::setParams(std::unique_ptr<Params> &&params)
{
    d->params = std::move(params);
}

EmbeddedFile *RichMediaAnnotation::Instance::embeddedFile() const
{
    return d->embeddedFile.get();
}

void RichMediaAnnotation::Instance::setEmbeddedFile(std::unique_ptr<EmbeddedFile> &&embeddedFile)
{
    d->embeddedFile = std::move(embeddedFile);
}

RichMediaAnnotation::Configuration::Configuration() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Configuration::~Configuration() = default;

RichMediaAnnotation::Configuration::Type RichMediaAnnotation::Configuration::type() const
{
    return d->type;
}

void RichMediaAnnotation::Configuration::setType(Type type)
{
    d->type = type;
}

QString RichMediaAnnotation::Configuration::name() const
{
    return d->name;
}

void RichMediaAnnotation::Configuration::setName(const QString &name)
{
    d->name = name;
}

// The list is a copy but the objects are not: they still belong to the configuration, so callers
// must not delete them.
QList<RichMediaAnnotation::Instance *> RichMediaAnnotation::Configuration::instances() const
{
    return d->instances;
}

// Takes ownership of the given instances, which must come from new and belong to no other
// configuration. Fetching the list, appending one and setting it again keeps the old instances
// alive; leaving one out deletes it, and an empty list deletes them all.
void RichMediaAnnotation::Configuration::setInstances(const QList<Instance *> &instances)
{
    replaceOwned(d->instances, instances);
}

RichMediaAnnotation::Asset::Asset() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Asset::~Asset() = default;

QString RichMediaAnnotation::Asset::name() const
{
    return d->name;
}

void RichMediaAnnotation::Asset::setName(const QString &name)
{
    d->name = name;
}

EmbeddedFile *RichMediaAnnotation::Asset::embeddedFile() const
{
    return d->embeddedFile.get();
}

void RichMediaAnnotation::Asset::setEmbeddedFile(std::unique_ptr<EmbeddedFile> &&embeddedFile)
{
    d->embeddedFile = std::move(embeddedFile);
}

RichMediaAnnotation::Content::Content() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Content::~Content() = default;

QList<RichMediaAnnotation::Configuration *> RichMediaAnnotation::Content::configurations() const
{
    return d->configurations;
}

// Takes ownership under the same rules as setInstances; a configuration dropped from the list
// takes its instances with it.
void RichMediaAnnotation::Content::setConfigurations(const QList<Configuration *> &configurations)
{
    replaceOwned(d->configurations, configurations);
}

QList<RichMediaAnnotation::Asset *> RichMediaAnnotation::Content::assets() const
{
    return d->assets;
}

// Assets left out of the new list are deleted together with their embedded files.
void RichMediaAnnotation::Content::setAssets(const QList<Asset *> &assets)
{
    replaceOwned(d->assets, assets);
}

RichMediaAnnotation::Activation::Activation() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Activation::~Activation() = default;

RichMediaAnnotation::Activation::Condition RichMediaAnnotation::Activation::condition() const
{
    return d->condition;
}

void RichMediaAnnotation::Activation::setCondition(Condition condition)
{
    d->condition = condition;
}

RichMediaAnnotation::Deactivation::Deactivation() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Deactivation::~Deactivation() = default;

RichMediaAnnotation::Deactivation::Condition RichMediaAnnotation::Deactivation::condition() const
{
    return d->condition;
}

void RichMediaAnnotation::Deactivation::setCondition(Condition condition)
{
    d->condition = condition;
}

RichMediaAnnotation::Settings::Settings() : d(std::make_unique<Private>()) {}
RichMediaAnnotation::Settings::~Settings() = default;

RichMediaAnnotation::Activation *RichMediaAnnotation::Settings::activation() const
{
    return d->activation.get();
}

// Replaces and deletes the previous activation, so a pointer obtained from activation() is no
// longer valid afterwards.
void RichMediaAnnotation::Settings::setActivation(std::unique_ptr<Activation> &&activation)
{
    d->activation = std::move(activation);
}

RichMediaAnnotation::Deactivation *RichMediaAnnotation::Settings::deactivation() const
{
    return d->deactivation.get();
}

void RichMediaAnnotation::Settings::setDeactivation(std::unique_ptr<Deactivation> &&deactivation)
{
    d->deactivation = std::move(deactivation);
}

//------------------------------------------------------------------------ RichMediaAnnotation

RichMediaAnnotation::RichMediaAnnotation() : Annotation(*new RichMediaAnnotationPrivate) {}
// Used by createAlias: the new handle refers to the existing data instead of allocating its own.
RichMediaAnnotation::RichMediaAnnotation(RichMediaAnnotationPrivate &dd) : Annotation(dd) {}
RichMediaAnnotation::~RichMediaAnnotation() = default;

Annotation::SubType RichMediaAnnotation::subType() const
{
    return RichMedia;
}

// The cast holds because both constructors give the base a RichMediaAnnotationPrivate. The result
// is borrowed and may be null.
RichMediaAnnotation::Settings *RichMediaAnnotation::settings() const
{
    return static_cast<RichMediaAnnotationPrivate *>(AnnotationPrivate::get(this))->settings.get();
}

// Acts on the shared data, so it replaces the settings for all aliases and ends pointers that any
// of them got from settings().
void RichMediaAnnotation::setSettings(std::unique_ptr<Settings> &&settings)
{
    static_cast<RichMediaAnnotationPrivate *>(AnnotationPrivate::get(this))->settings = std::move(settings);
}

RichMediaAnnotation::Content *RichMediaAnnotation::content() const
{
    return static_cast<RichMediaAnnotationPrivate *>(AnnotationPrivate::get(this))->content.get();
}

void RichMediaAnnotation::setContent(std::unique_ptr<Content> &&content)
{
    static_cast<RichMediaAnnotationPrivate *>(AnnotationPrivate::get(this))->content = std::move(content);
}

} // namespace Corvane
