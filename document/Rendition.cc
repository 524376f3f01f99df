/*
 * Reads a media rendition dictionary into a clip and up to two parameter sets, MH and BE. The
 * constructor drives the work: parseClip fills the file name, the embedded stream and the content
 * type, then the P dictionary supplies play parameters and the SP dictionary screen parameters for
 * the same two sets. Entries of the wrong type or out of range leave the member defaults. A
 * malformed clip, or the lack of both a clip and P, clears ok and ends the parsing early, so check
 * isOk before using the rest.
 */
#include "document/Rendition.h"

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "document/DocumentFiles.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

void RenditionWindowSettings::parse(const Dict &dict)
{
    Object size = dict.lookup("D");
    // An array of fewer than two items is ignored whole. Otherwise each item is judged alone: [300
    // /x] sets the width to 300 and leaves the height at -1.
    if (size.isArray() && size.arrayGetLength() >= 2) {
        Object w = size.getArrayItem(0);
        if (w.isInt()) {
            width = w.getInt();
        }
        Object h = size.getArrayItem(1);
        if (h.isInt()) {
            height = h.getInt();
        }
    }
    Object obj = dict.lookup("RT");
    // The range test keeps the cast within the three enumerators.
    if (obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 2) {
        relativeTo = static_cast<RenditionWindowRelativeTo>(obj.getInt());
    }
    // Nine positions, row by row from the top left.
    obj = dict.lookup("P");
    if (obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 8) {
        // The remainder gives the column and the quotient the row. For P = 5, 5 % 3 = 2 gives
        // XPosition 1.0 and 5 / 3 = 1 gives YPosition 0.5: the right edge, halfway down.
        static constexpr double steps[] = {0.0, 0.5, 1.0};
        XPosition = steps[obj.getInt() % 3];
        YPosition = steps[obj.getInt() / 3];
    }
    obj = dict.lookup("T");
    if (obj.isBool()) {
        hasTitleBar = obj.getBool();
    }
    obj = dict.lookup("UC");
    if (obj.isBool()) {
        hasCloseButton = obj.getBool();
    }
    obj = dict.lookup("R");
    // R is an integer rather than a boolean: 0 means a fixed size and any other integer counts as
    // resizeable.
    if (obj.isInt()) {
        isResizeable = obj.getInt() != 0;
    }
}

void RenditionParameters::parsePlayParameters(const Dict &dict)
{
    Object obj = dict.lookup("V");
    if (obj.isInt()) {
        volume = obj.getInt();
    }
    obj = dict.lookup("C");
    if (obj.isBool()) {
        showControls = obj.getBool();
    }
    obj = dict.lookup("F");
    if (obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 5) {
        fittingPolicy = static_cast<RenditionFittingPolicy>(obj.getInt());
    }
    obj = dict.lookup("D");
    if (obj.isDictObject()) {
        const Dict *timespan = obj.getDictPtr();
        Object kind = timespan->lookup("S");
        // Any other kind of timespan leaves the duration at 0.
        if (kind.isNameEqual("F")) {
            duration = infiniteDuration;
        } else if (kind.isNameEqual("T")) {
            Object t = timespan->lookup("T");
            if (t.isDictObject()) {
                Object seconds = t.getDictPtr()->lookup("V");
                if (seconds.isNum()) {
                    // Saturated: a negative duration is none, one beyond 32 bits as good as infinite.
                    duration = saturatingCast<std::uint32_t>(seconds.getNumber());
                }
            }
        }
    }
    obj = dict.lookup("A");
    if (obj.isBool()) {
        autoPlay = obj.getBool();
    }
    obj = dict.lookup("RC");
    if (obj.isNum()) {
        repeatCount = obj.getNumber();
    }
}

void RenditionParameters::parseScreenParameters(const Dict &dict)
{
    // W has to be read before F below, because the type it sets decides whether the floating
    // window's dictionary is read at all. Without W the type stays windowEmbedded and F is
    // ignored.
    Object obj = dict.lookup("W");
    if (obj.isInt() && obj.getInt() >= 0 && obj.getInt() <= 3) {
        windowParams.type = static_cast<RenditionWindowSettings::RenditionWindowType>(obj.getInt());
    }
    obj = dict.lookup("B");
    if (obj.isArray()) {
        // A component that is missing or not a number keeps its value rather than taking a made-up one.
        double *components[] = {&bgColor.r, &bgColor.g, &bgColor.b};
        for (int i = 0; i < 3; ++i) {
            Object c = obj.getArrayItem(i);
            if (c.isNum()) {
                *components[i] = c.getNumber();
            }
        }
    }
    obj = dict.lookup("O");
    if (obj.isNum()) {
        opacity = obj.getNumber();
    }
    if (windowParams.type == RenditionWindowSettings::windowFloating) {
        obj = dict.lookup("F");
        if (obj.isDictObject()) {
            windowParams.parse(*obj.getDictPtr());
        }
    }
}

//------------------------------------------------------------------------

MediaRendition::MediaRendition(const Dict &dict)
{
    Object clip = dict.lookup("C");
    if (clip.isDictObject()) {
        parseClip(*clip.getDictPtr());
    }
    if (!ok) {
        return;
    }

    Object params = dict.lookup("P");
    if (params.isDictObject()) {
        Object mh = params.getDictPtr()->lookup("MH");
        if (mh.isDictObject()) {
            MH.emplace();
            MH->parsePlayParameters(*mh.getDictPtr());
        }
        Object be = params.getDictPtr()->lookup("BE");
        if (be.isDictObject()) {
            BE.emplace();
            BE->parsePlayParameters(*be.getDictPtr());
        }
    } else if (!clip.isDictObject()) {
        // Reached only when both the clip and P are absent or no dictionaries. With a clip, a
        // missing P is accepted.
        error(errSyntaxError, -1, "Invalid Media Rendition");
        ok = false;
        return;
    }

    Object screen = dict.lookup("SP");
    if (screen.isDictObject()) {
        Object mh = screen.getDictPtr()->lookup("MH");
        if (mh.isDictObject()) {
            // The set may already hold the play parameters from P. Calling emplace again would put
            // the volume, duration and the others back to their defaults.
            if (!MH) {
                MH.emplace();
            }
            MH->parseScreenParameters(*mh.getDictPtr());
        }
        Object be = screen.getDictPtr()->lookup("BE");
        if (be.isDictObject()) {
            if (!BE) {
                BE.emplace();
            }
            BE->parseScreenParameters(*be.getDictPtr());
        }
    }
}

void MediaRendition::parseClip(const Dict &clip)
{
    Object kind = clip.lookup("S");
    if (!kind.isName()) {
        error(errSyntaxError, -1, "Invalid Media Clip");
        ok = false;
        return;
    }
    // Other kinds of clip are accepted without reading further: ok stays true, but there is
    // neither a file name nor a stream.
    if (!kind.isNameEqual("MCD")) {
        return;
    }
    Object data = clip.lookup("D");
    if (!data.isDictObject()) {
        error(errSyntaxError, -1, "Invalid Media Clip Data");
        ok = false;
        return;
    }
    const Dict *dataDict = data.getDictPtr();
    Object file = dataDict->lookup("F");
    if (file.isString()) {
        fileName = file.getString()->copy();
    }
    Object ef = dataDict->lookup("EF");
    if (ef.isDictObject()) {
        Object stream = ef.getDictPtr()->lookup("F");
        if (stream.isStream()) {
            // Set only together with a stream object, which is the condition getEmbeddedStream and
            // outputToFile rely on when they ask for the stream.
            isEmbedded = true;
            embeddedStreamObject = std::move(stream);
        }
    }
    Object type = clip.lookup("CT");
    if (type.isString()) {
        contentType = type.getString()->copy();
    }
}

// Written by hand because the unique_ptr members cannot be copied by default: each string gets its
// own duplicate, and a null one stays null. A new member must be added to this list as well.
MediaRendition::MediaRendition(const MediaRendition &other)
    : ok(other.ok),
      MH(other.MH),
      BE(other.BE),
      isEmbedded(other.isEmbedded),
      contentType(other.contentType ? other.contentType->copy() : nullptr),
      embeddedStreamObject(other.embeddedStreamObject.copy()),
      fileName(other.fileName ? other.fileName->copy() : nullptr)
{
}

MediaRendition::~MediaRendition() = default;

std::unique_ptr<MediaRendition> MediaRendition::copy() const
{
    return std::make_unique<MediaRendition>(*this);
}

void MediaRendition::outputToFile(FILE *f) const
{
    if (!isEmbedded) {
        return;
    }
    writeDecodedStream(embeddedStreamObject.getStream(), f);
}
