#ifndef CORVANE_FRONTEND_QT6_MEDIA_H
#define CORVANE_FRONTEND_QT6_MEDIA_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// The library's own media objects, which the constructors copy or take over.
class AnnotMovie;
class MediaRendition;
class Sound;

namespace Corvane {

class MovieData;
class SoundData;
class MediaRenditionPrivate;

// The movie of a movie annotation, with how it is to be played.
class MovieObject
{
public:
    enum PlayMode
    {
        Once = 0,
        Open = 1,
        Repeat = 2,
        Palindrome = 3
    };

    // Copies the annotation's movie.
    explicit MovieObject(AnnotMovie *ann);
    ~MovieObject();
    MovieObject(const MovieObject &) = delete;
    MovieObject &operator=(const MovieObject &) = delete;

    // The movie file; a null string when the movie names none.
    QString url() const;
    // The floating window's size; (-1, -1) when the movie does not give one.
    QSize size() const;
    // Degrees, clockwise.
    int rotation() const;
    bool showControls() const;
    PlayMode playMode() const;
    bool showPosterImage() const;
    // Always a null image: the poster is not decoded.
    QImage posterImage() const;

private:
    MovieData *m_movieData;
};

// A sound of a sound annotation or action.
class SoundObject
{
public:
    enum SoundType
    {
        External = 0, // the samples lie in a file
        Embedded = 1  // the samples are in the document
    };

    enum SoundEncoding
    {
        Raw = 0,
        Signed = 1,
        muLaw = 2,
        ALaw = 3
    };

    // Copies the sound.
    explicit SoundObject(const ::Sound *sound);
    ~SoundObject();
    SoundObject(const SoundObject &) = delete;
    SoundObject &operator=(const SoundObject &) = delete;

    SoundType soundType() const;
    // The file of an external sound; a null string for an embedded one.
    QString url() const;
    // The samples of an embedded sound, decoded; empty for an external one.
    QByteArray data() const;
    double samplingRate() const;
    int channels() const;
    int bitsPerSample() const;
    SoundEncoding soundEncoding() const;

private:
    SoundData *m_soundData;
};

// A media clip of a rendition action with its play parameters (those the clip may honour taking precedence
// over those it must).
class MediaRendition
{
public:
    // Each takes the library's rendition over; without one every answer is empty.
    explicit MediaRendition(::MediaRendition *rendition);
    explicit MediaRendition(std::unique_ptr<::MediaRendition> &&rendition);
    ~MediaRendition();
    MediaRendition(const MediaRendition &) = delete;
    MediaRendition &operator=(const MediaRendition &) = delete;

    bool isValid() const;
    QString contentType() const;
    QString fileName() const;
    bool isEmbedded() const;
    // The embedded clip, decoded; empty for a clip in a file.
    QByteArray data() const;
    bool autoPlay() const;
    bool showControls() const;
    float repeatCount() const;
    // (-1, -1) when the rendition does not give it.
    QSize size() const;

private:
    MediaRenditionPrivate *d_ptr;
};

} // namespace Corvane

#endif
