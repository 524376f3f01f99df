#ifndef CORVANE_DOCUMENT_RENDITION_H
#define CORVANE_DOCUMENT_RENDITION_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "base/GooString.h"
#include "objects/Object.h"

class Dict;
class Stream;

// The floating window of a media rendition's screen parameters.
struct RenditionWindowSettings
{
    enum RenditionWindowType
    {
        windowFloating,
        windowFullscreen,
        windowHidden,
        windowEmbedded
    };
    enum RenditionWindowRelativeTo
    {
        windowRelativeToDocument,
        windowRelativeToApplication,
        windowRelativeToDesktop
    };

    void parse(const Dict &dict);

    RenditionWindowType type = windowEmbedded;
    int width = -1;
    int height = -1;
    RenditionWindowRelativeTo relativeTo = windowRelativeToDocument;
    // 0 to 1 from the left and from the top.
    double XPosition = 0.5;
    double YPosition = 0.5;
    bool hasTitleBar = true;
    bool hasCloseButton = true;
    bool isResizeable = true;
};

// The play and screen parameters of a media rendition, as it must honour them (MH) or may (BE).
struct RenditionParameters
{
    enum RenditionFittingPolicy
    {
        fittingMeet,
        fittingSlice,
        fittingFill,
        fittingScroll,
        fittingHidden,
        fittingUndefined
    };
    struct Color
    {
        double r;
        double g;
        double b;
    };

    static constexpr std::uint32_t infiniteDuration = 0xFFFFFFFF;

    void parsePlayParameters(const Dict &dict);
    void parseScreenParameters(const Dict &dict);

    std::uint32_t duration = 0; // 0: the media's own duration
    int volume = 100;
    RenditionFittingPolicy fittingPolicy = fittingUndefined;
    bool autoPlay = true;
    double repeatCount = 1.0;
    Color bgColor = {1.0, 1.0, 1.0}; // white until B says otherwise
    double opacity = 1.0;
    bool showControls = false;
    RenditionWindowSettings windowParams;
};

// A media rendition: its clip (a file name or data embedded in the document, with a content type) and its
// parameters.
class MediaRendition
{
public:
    explicit MediaRendition(const Dict &dict);
    MediaRendition(const MediaRendition &other);
    MediaRendition &operator=(const MediaRendition &) = delete;
    ~MediaRendition();

    std::unique_ptr<MediaRendition> copy() const;

    bool isOk() const { return ok; }
    // Null when the rendition has no such record.
    const RenditionParameters *getMHParameters() const { return MH ? &*MH : nullptr; }
    const RenditionParameters *getBEParameters() const { return BE ? &*BE : nullptr; }
    const GooString *getContentType() const { return contentType.get(); }
    const GooString *getFileName() const { return fileName.get(); }
    bool getIsEmbedded() const { return isEmbedded; }
    Stream *getEmbeddedStream() const { return isEmbedded ? embeddedStreamObject.getStream() : nullptr; }
    const Object *getEmbeddedStreamObject() const { return &embeddedStreamObject; }

    // Writes the decoded embedded data to f; nothing for a clip that only names a file.
    void outputToFile(FILE *f) const;

private:
    void parseClip(const Dict &clip);

    bool ok = true;
    std::optional<RenditionParameters> MH;
    std::optional<RenditionParameters> BE;
    bool isEmbedded = false;
    std::unique_ptr<GooString> contentType;
    Object embeddedStreamObject;
    std::unique_ptr<GooString> fileName;
};

#endif
