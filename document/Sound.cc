/*
 * Wraps a sound stream together with the sample format described in its dictionary. parseSound is
 * the checked way in: it insists on a stream with a numeric R and then has the constructor read
 * the entries. copy uses the same constructor with the reading switched off and carries the parsed
 * members over itself.
 */
#include "document/Sound.h"

#include "document/DocumentFiles.h"
#include "objects/Dict.h"
#include "objects/Stream.h"

std::unique_ptr<Sound> Sound::parseSound(const Object &obj)
{
    if (!obj.isStream()) {
        return nullptr;
    }
    const Dict *dict = obj.streamGetDict();
    if (!dict || !dict->lookup("R").isNum()) {
        return nullptr;
    }
    return std::make_unique<Sound>(obj, true);
}

Sound::Sound(const Object &obj, bool readAttrs) : streamObj(obj.copy())
{
    if (!readAttrs || !streamObj.isStream()) {
        return;
    }
    const Dict *dict = streamObj.streamGetDict();
    Object file = dict->lookup("F");
    // Any F that is not null makes the sound external, even when no name can be had from it;
    // fileName then stays empty.
    if (!file.isNullObject()) {
        kind = soundExternal;
        Object name = getFileSpecNameForPlatform(file);
        if (name.isString()) {
            fileName = name.getString()->toStr();
        }
    }
    Object rate = dict->lookup("R");
    if (rate.isNum()) {
        samplingRate = rate.getNumber();
    }
    Object chans = dict->lookup("C");
    if (chans.isInt()) {
        channels = chans.getInt();
    }
    Object bits = dict->lookup("B");
    if (bits.isInt()) {
        bitsPerSample = bits.getInt();
    }
    Object enc = dict->lookup("E");
    if (enc.isName()) {
        static constexpr struct
        {
            const char *name;
            SoundEncoding encoding;
        } encodings[] = {{"Raw", soundRaw}, {"Signed", soundSigned}, {"muLaw", soundMuLaw}, {"ALaw", soundALaw}};
        // A name that is not in the table leaves the encoding at soundRaw.
        for (const auto &e : encodings) {
            if (enc.isNameEqual(e.name)) {
                encoding = e.encoding;
            }
        }
    }
}

Sound::~Sound() = default;

Stream *Sound::getStream() const
{
    return streamObj.isStream() ? streamObj.getStream() : nullptr;
}

std::unique_ptr<Sound> Sound::copy() const
{
    // With readAttrs false the constructor leaves the defaults, so a member added to the class
    // must also be assigned here.
    auto other = std::make_unique<Sound>(streamObj, false);
    other->kind = kind;
    other->fileName = fileName;
    other->samplingRate = samplingRate;
    other->channels = channels;
    other->bitsPerSample = bitsPerSample;
    other->encoding = encoding;
    return other;
}
