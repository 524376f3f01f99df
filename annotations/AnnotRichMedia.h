#ifndef CORVANE_ANNOTATIONS_ANNOTRICHMEDIA_H
#define CORVANE_ANNOTATIONS_ANNOTRICHMEDIA_H

// Rich media: the assets (embedded files by name), the configurations of instances that play them, and when
// they are activated and deactivated. The annotation only reads these records; playing is the caller's
// business.

#include <memory>
#include <vector>

#include "annotations/Annot.h"

class FileSpec;

class AnnotRichMedia : public Annot
{
public:
    class Params
    {
    public:
        explicit Params(Dict *dict);

        // Null without /FlashVars.
        const GooString *getFlashVars() const { return flashVars.get(); }

    private:
        std::unique_ptr<GooString> flashVars;
    };

    class Instance
    {
    public:
        enum Type
        {
            type3D = 0,
            typeFlash = 1,
            typeSound = 2,
            typeVideo = 3
        };

        explicit Instance(Dict *dict);

        // Flash for a /Subtype that is none of the four.
        Type getType() const { return type; }
        // Null without a /Params dictionary.
        const Params *getParams() const { return params.get(); }
        // A FileSpec made from /Asset when its embedded file holds a stream, owned by the caller; null
        // otherwise.
        std::unique_ptr<FileSpec> getEmbeddedFile() const;

    private:
        Type type;
        Object asset;
        std::unique_ptr<Params> params;
    };

    class Configuration
    {
    public:
        enum Type
        {
            type3D = 0,
            typeFlash = 1,
            typeSound = 2,
            typeVideo = 3
        };

        explicit Configuration(Dict *dict);

        // Entries that are null stand for /Instances elements that are not dictionaries.
        const std::vector<std::unique_ptr<Instance>> &getInstances() const { return instances; }
        // Null without /Name.
        const GooString *getName() const { return name.get(); }
        // Without one of the four in /Subtype, the type of the first instance when that is 3D, sound or video;
        // else Flash.
        Type getType() const { return type; }

    private:
        std::vector<std::unique_ptr<Instance>> instances;
        std::unique_ptr<GooString> name;
        Type type;
    };

    class Asset
    {
    public:
        Asset(const GooString &nameA, Object &&fileSpecA);

        const GooString *getName() const { return &name; }
        // Resolved.
        const Object &getFileSpec() const { return fileSpec; }

    private:
        GooString name;
        Object fileSpec;
    };

    class Content
    {
    public:
        explicit Content(Dict *dict);

        // Entries that are null stand for /Configurations elements that are not dictionaries.
        const std::vector<std::unique_ptr<Configuration>> &getConfigurations() const { return configurations; }
        // The good pairs of /Assets /Names, in order.
        const std::vector<std::unique_ptr<Asset>> &getAssets() const { return assets; }

    private:
        std::vector<std::unique_ptr<Configuration>> configurations;
        std::vector<std::unique_ptr<Asset>> assets;
    };

    class Activation
    {
    public:
        enum Condition
        {
            conditionPageOpened = 0,  // /Condition /PO
            conditionPageVisible = 1, // /Condition /PV
            conditionUserAction = 2   // anything else
        };

        explicit Activation(Dict *dict);

        Condition getCondition() const { return condition; }

    private:
        Condition condition;
    };

    class Deactivation
    {
    public:
        enum Condition
        {
            conditionPageClosed = 0,    // /Condition /PC
            conditionPageInvisible = 1, // /Condition /PI
            conditionUserAction = 2     // anything else
        };

        explicit Deactivation(Dict *dict);

        Condition getCondition() const { return condition; }

    private:
        Condition condition;
    };

    class Settings
    {
    public:
        explicit Settings(Dict *dict);

        // Null without the dictionary.
        const Activation *getActivation() const { return activation.get(); }
        const Deactivation *getDeactivation() const { return deactivation.get(); }

    private:
        std::unique_ptr<Activation> activation;
        std::unique_ptr<Deactivation> deactivation;
    };

    // A new rich-media annotation, added to the document.
    AnnotRichMedia(PDFDoc *docA, const PDFRectangle &rect);
    AnnotRichMedia(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotRichMedia() override;

    // Null without /RichMediaContent.
    const Content *getContent() const { return content.get(); }
    // Null without /RichMediaSettings.
    const Settings *getSettings() const { return settings.get(); }

private:
    void initialize(Dict *dict);

    std::unique_ptr<Content> content;
    std::unique_ptr<Settings> settings;
};

#endif
