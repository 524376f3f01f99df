#ifndef CORVANE_ANNOTATIONS_ANNOTFILEATTACHMENT_H
#define CORVANE_ANNOTATIONS_ANNOTFILEATTACHMENT_H

// An attached file, embedded or referred to, shown as an icon: without an appearance of its own, a 24 x 24 tag,
// graph, push pin or paper clip scaled into its rectangle.

#include <memory>

#include "annotations/AnnotMarkup.h"

class AnnotFileAttachment : public AnnotMarkup
{
public:
    // Not valid ("Bad Annot File Attachment") when /FS is neither a string nor a dictionary.
    AnnotFileAttachment(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotFileAttachment() override;

    void draw(Gfx *gfx, bool printing) override;

    // The /FS entry, resolved: a string or a dictionary; null when the annotation is not valid.
    const Object &getFile() const { return file; }
    // /Name; "PushPin" when it is missing.
    const GooString *getIconName() const { return name.get(); }

private:
    void initialize(Dict *dict);

    Object file;
    std::unique_ptr<GooString> name;
};

#endif
