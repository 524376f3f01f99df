#ifndef CORVANE_ANNOTATIONS_ANNOTSOUND_H
#define CORVANE_ANNOTATIONS_ANNOTSOUND_H

// A sound clip shown as an icon: without an appearance of its own, a 24 x 24 microphone or speaker scaled into
// its rectangle.

#include <memory>

#include "annotations/AnnotMarkup.h"
#include "document/Sound.h"

class AnnotSound : public AnnotMarkup
{
public:
    // Not valid ("Bad Annot Sound") when /Sound is not a sound.
    AnnotSound(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotSound() override;

    void draw(Gfx *gfx, bool printing) override;

    // Null when the annotation is not valid.
    Sound *getSound() const { return sound.get(); }
    // /Name; "Speaker" when it is missing.
    const GooString *getIconName() const { return name.get(); }

private:
    void initialize(Dict *dict);

    std::unique_ptr<Sound> sound;
    std::unique_ptr<GooString> name;
};

#endif
