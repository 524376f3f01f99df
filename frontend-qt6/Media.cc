/*
 * Wraps the core's movie, sound and rendition objects and answers for them in Qt types. Movies and
 * sounds are copied, while a rendition is taken over. Each wrapper owns one private data object
 * for its whole life; the core object inside may be null, and the getters then fall back to fixed
 * defaults. A movie's size, rotation and play settings are read once in the constructor, whereas
 * the bytes of sounds and clips are read from their stream anew at each data() call.
 */
#include "frontend-qt6/Media.h"

#include <algorithm>
#include <cfloat>

#include <QBuffer>
#include <QtDebug>

#include "annotations/AnnotMovie.h"
#include "document/Movie.h"
#include "document/Rendition.h"
#include "document/Sound.h"
#include "frontend-qt6/Conversions.h"
#include "objects/Stream.h"

namespace Corvane {

// The defaults are what the getters report when the annotation brings no movie.
class MovieData
{
public:
    std::unique_ptr<::Movie> movie;
    QSize size = QSize(-1, -1);
    int rotation = 0;
    QImage posterImage;
    MovieObject::PlayMode playMode = MovieObject::Once;
    bool showControls = false;
};

class SoundData
{
public:
    // External with a null sound is the state of an empty object, which is why url() and data()
    // test the pointer as well as the type.
    SoundObject::SoundType type = SoundObject::External;
    std::unique_ptr<::Sound> sound;
};

class MediaRenditionPrivate
{
public:
    explicit MediaRenditionPrivate(std::unique_ptr<::MediaRendition> &&renditionA) : rendition(std::move(renditionA)) {}

    // The parameters the clip may honour, else those it must; null (with a note) when it has neither.
    const RenditionParameters *playParameters() const
    {
        if (!rendition) {
            return nullptr;
        }
        // The first set found is used whole: values are not merged field by field, so an MH value
        // is not consulted once BE parameters exist.
        if (const RenditionParameters *be = rendition->getBEParameters()) {
            return be;
        }
        if (const RenditionParameters *mh = rendition->getMHParameters()) {
            return mh;
        }
        qDebug("No BE or MH parameters to reference!");
        return nullptr;
    }

    std::unique_ptr<::MediaRendition> rendition;
};

namespace {

QString utf8(const std::string &s)
{
    // The length is passed along, so a zero byte inside the string does not cut it short.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

//----- MovieObject

MovieObject::MovieObject(AnnotMovie *ann) : m_movieData(new MovieData)
{
    const ::Movie *movie = ann ? ann->getMovie() : nullptr;
    if (!movie) {
        return;
    }
    m_movieData->movie = movie->copy();
    // If the call below leaves its arguments untouched, size() reports (-1, -1).
    int width = -1, height = -1;
    m_movieData->movie->getFloatingWindowSize(&width, &height);
    m_movieData->size = QSize(width, height);
    m_movieData->rotation = m_movieData->movie->getRotationAngle();
    const MovieActivationSettings *activation = m_movieData->movie->getActivationParameters();
    m_movieData->showControls = activation->showControls;
    // The mode is carried over by number, so 2 becomes Repeat and 3 Palindrome; the mask drops
    // everything above the lowest three bits.
    m_movieData->playMode = static_cast<PlayMode>(static_cast<int>(activation->repeatMode) & 7);
}

MovieObject::~MovieObject()
{
    // Copying is deleted for the class, so no second object can hold this pointer and delete it
    // again.
    delete m_movieData;
}

QString MovieObject::url() const
{
    const ::Movie *movie = m_movieData->movie.get();
    return movie && movie->getFileName() ? utf8(*movie->getFileName()) : QString();
}

QSize MovieObject::size() const
{
    return m_movieData->size;
}

int MovieObject::rotation() const
{
    return m_movieData->rotation;
}

bool MovieObject::showControls() const
{
    return m_movieData->showControls;
}

MovieObject::PlayMode MovieObject::playMode() const
{
    return m_movieData->playMode;
}

bool MovieObject::showPosterImage() const
{
    return m_movieData->movie && m_movieData->movie->getShowPoster();
}

QImage MovieObject::posterImage() const
{
    return m_movieData->posterImage;
}

//----- SoundObject

SoundObject::SoundObject(const ::Sound *sound) : m_soundData(new SoundData)
{
    if (!sound) {
        return;
    }
    // Any kind other than embedded is treated as a file.
    m_soundData->type = sound->getSoundKind() == ::Sound::soundEmbedded ? Embedded : External;
    m_soundData->sound = sound->copy();
}

SoundObject::~SoundObject()
{
    delete m_soundData;
}

SoundObject::SoundType SoundObject::soundType() const
{
    return m_soundData->type;
}

QString SoundObject::url() const
{
    if (m_soundData->type != External || !m_soundData->sound) {
        return QString();
    }
    return utf8(m_soundData->sound->getFileName());
}

QByteArray SoundObject::data() const
{
    QByteArray bytes;
    if (m_soundData->type != Embedded || !m_soundData->sound) {
        return bytes;
    }
    Stream *stream = m_soundData->sound->getStream();
    // The stream is shared with the document's object and stays open for other readers.
    if (!stream || !stream->rewind()) {
        return bytes;
    }
    // The int keeps EOF apart from a data byte of 255, which a char could confuse with it.
    for (int c; (c = stream->getChar()) != EOF;) {
        bytes.append(static_cast<char>(c));
    }
    return bytes;
}

double SoundObject::samplingRate() const
{
    // Without a sound this and the two getters below answer 0, 1 channel and 8 bits.
    return m_soundData->sound ? m_soundData->sound->getSamplingRate() : 0.0;
}

int SoundObject::channels() const
{
    return m_soundData->sound ? m_soundData->sound->getChannels() : 1;
}

int SoundObject::bitsPerSample() const
{
    return m_soundData->sound ? m_soundData->sound->getBitsPerSample() : 8;
}

SoundObject::SoundEncoding SoundObject::soundEncoding() const
{
    if (!m_soundData->sound) {
        return Raw;
    }
    switch (m_soundData->sound->getEncoding()) {
    case ::Sound::soundSigned:
        return Signed;
    case ::Sound::soundMuLaw:
        return muLaw;
    case ::Sound::soundALaw:
        return ALaw;
    // Also covers any encoding that has no counterpart above.
    default:
        return Raw;
    }
}

//----- MediaRendition

MediaRendition::MediaRendition(::MediaRendition *rendition)
    : MediaRendition(std::unique_ptr<::MediaRendition>(rendition))
{
}

// Both public constructors end here, so ownership passes to the private object in one place.
MediaRendition::MediaRendition(std::unique_ptr<::MediaRendition> &&rendition)
    : d_ptr(new MediaRenditionPrivate(std::move(rendition)))
{
}

MediaRendition::~MediaRendition()
{
    delete d_ptr;
}

bool MediaRendition::isValid() const
{
    // The other getters test only the pointer, so they also answer for a rendition that is not
    // valid.
    return d_ptr->rendition && d_ptr->rendition->isOk();
}

QString MediaRendition::contentType() const
{
    return d_ptr->rendition ? UnicodeParsedString(d_ptr->rendition->getContentType()) : QString();
}

QString MediaRendition::fileName() const
{
    return d_ptr->rendition ? UnicodeParsedString(d_ptr->rendition->getFileName()) : QString();
}

bool MediaRendition::isEmbedded() const
{
    return d_ptr->rendition && d_ptr->rendition->getIsEmbedded();
}

QByteArray MediaRendition::data() const
{
    const ::MediaRendition *rendition = d_ptr->rendition.get();
    if (!rendition || !rendition->getIsEmbedded()) {
        return QByteArray();
    }
    // The object's type is tested first, so that the stream is only asked for when there is one.
    Stream *stream = rendition->getEmbeddedStreamObject()->isStream() ? rendition->getEmbeddedStream() : nullptr;
    if (!stream || !stream->rewind()) {
        return QByteArray();
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    constexpr int blockSize = 4096;
    char block[blockSize];
    // Streams that can deliver blocks are read that way; the others fill the same block byte by
    // byte.
    const bool bulk = stream->hasGetChars();
    for (;;) {
        int n = 0;
        if (bulk) {
            n = stream->getChars(blockSize, reinterpret_cast<unsigned char *>(block));
        } else {
            for (int c; n < blockSize && (c = stream->getChar()) != EOF;) {
                block[n++] = static_cast<char>(c);
            }
        }
        // A short block does not end the loop, only an empty one does. With full blocks, 10000
        // bytes arrive as 4096, 4096 and 1808, and a fourth round gets nothing and stops.
        if (n <= 0) {
            break;
        }
        buffer.write(block, n);
    }
    buffer.close();
    // Closing a QBuffer keeps its byte array, so the result can still be fetched here.
    return buffer.data();
}

bool MediaRendition::autoPlay() const
{
    const RenditionParameters *params = d_ptr->playParameters();
    return params ? params->autoPlay : false;
}

bool MediaRendition::showControls() const
{
    const RenditionParameters *params = d_ptr->playParameters();
    return params ? params->showControls : false;
}

float MediaRendition::repeatCount() const
{
    // C++ leaves the conversion of a double outside float's range undefined, so the count is
    // clamped before the cast: 1e300 becomes FLT_MAX. Without parameters the clip counts as played
    // once.
    const RenditionParameters *params = d_ptr->playParameters();
    if (!params) {
        return 1.0f;
    }
    // A count beyond float's range is unbounded for any player.
    return static_cast<float>(
        std::clamp(params->repeatCount, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

QSize MediaRendition::size() const
{
    const RenditionParameters *params = d_ptr->playParameters();
    return params ? QSize(params->windowParams.width, params->windowParams.height) : QSize(-1, -1);
}

} // namespace Corvane
