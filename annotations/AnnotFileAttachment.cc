/*
 * Reads the file and the icon name of a file attachment annotation from its dictionary once, at
 * construction; drawing then looks up the icon by that name and leaves the rest to drawIcon.
 */
#include "annotations/AnnotFileAttachment.h"

#include "annotations/AnnotDrawings.h"
#include "base/Error.h"
#include "objects/Dict.h"

AnnotFileAttachment::AnnotFileAttachment(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeFileAttachment;
    // Reads from annotObj because `dictObject` has already been moved into the base class.
    initialize(annotObj.getDictPtr());
}

AnnotFileAttachment::~AnnotFileAttachment() = default;

void AnnotFileAttachment::initialize(Dict *dict)
{
    if (Object fs = dict->lookup("FS"); fs.isString() || fs.isDictObject()) {
        file = std::move(fs);
    } else {
        file = Object(objNull);
        error(errSyntaxError, -1, "Bad Annot File Attachment");
        ok = false;
    }

    const Object nameObj = dict->lookup("Name");
    name = std::make_unique<GooString>(nameObj.isName() ? nameObj.getNameString() : std::string("PushPin"));
}

void AnnotFileAttachment::draw(Gfx *gfx, bool printing)
{
    drawIcon(gfx, printing, findFileAttachmentIconDrawing(*name));
}
