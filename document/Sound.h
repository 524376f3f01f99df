#ifndef CORVANE_DOCUMENT_SOUND_H
#define CORVANE_DOCUMENT_SOUND_H

#include <memory>
#include <string>

#include "objects/Object.h"

class Stream;

// A sound object: a stream of samples, or of nothing when its F entry names an external sound file, and the
// dictionary that describes the samples.
class Sound
{
public:
    enum SoundKind
    {
        soundEmbedded, // the stream holds the samples
        soundExternal  // F names a file
    };
    enum SoundEncoding
    {
        soundRaw,
        soundSigned,
        soundMuLaw,
        soundALaw
    };

    // A sound for a stream whose R (the sampling rate) is a number; null for anything else.
    static std::unique_ptr<Sound> parseSound(const Object &obj);

    // Shares the stream of obj; the entries are read only when readAttrs is set.
    explicit Sound(const Object &obj, bool readAttrs = true);
    ~Sound();
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // Null when the object given was not a stream.
    Stream *getStream() const;
    const Object &getObject() const { return streamObj; }
    // A new sound over the same stream with the same parameters; the dictionary is not read again.
    std::unique_ptr<Sound> copy() const;

    SoundKind getSoundKind() const { return kind; }
    const std::string &getFileName() const { return fileName; }
    double getSamplingRate() const { return samplingRate; }
    int getChannels() const { return channels; }
    int getBitsPerSample() const { return bitsPerSample; }
    SoundEncoding getEncoding() const { return encoding; }

private:
    Object streamObj;
    SoundKind kind = soundEmbedded;
    std::string fileName;
    double samplingRate = 0.0;
    int channels = 1;
    int bitsPerSample = 8;
    SoundEncoding encoding = soundRaw;
};

#endif
