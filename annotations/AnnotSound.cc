/*
 * Reads a sound annotation from its dictionary, marks it as not valid when the sound cannot be
 * parsed, and draws it as the icon that its name selects.
 */
#include "annotations/AnnotSound.h"

#include "annotations/AnnotDrawings.h"
#include "base/Error.h"
#include "objects/Dict.h"

AnnotSound::AnnotSound(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeSound;
    initialize(annotObj.getDictPtr());
}

AnnotSound::~AnnotSound() = default;

void AnnotSound::initialize(Dict *dict)
{
    sound = Sound::parseSound(dict->lookup("Sound"));
    if (!sound) {
        error(errSyntaxError, -1, "Bad Annot Sound");
        ok = false;
    }

    // Read even after a bad sound, so that name is set when draw() dereferences it.
    const Object nameObj = dict->lookup("Name");
    name = std::make_unique<GooString>(nameObj.isName() ? nameObj.getNameString() : std::string("Speaker"));
}

void AnnotSound::draw(Gfx *gfx, bool printing)
{
    drawIcon(gfx, printing, findSoundIconDrawing(*name));
}
