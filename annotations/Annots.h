#ifndef CORVANE_ANNOTATIONS_ANNOTS_H
#define CORVANE_ANNOTATIONS_ANNOTS_H

// The annotation list of one page, built once from its /Annots array, and the factory that makes each
// annotation dictionary an object of the class its /Subtype names.

#include <memory>
#include <vector>

#include "objects/Object.h"

class Annot;
class PDFDoc;

class Annots
{
public:
    // The list of page number `page` from the page's resolved /Annots object.
    Annots(PDFDoc *docA, int page, Object *annotsObj);
    ~Annots();
    Annots(const Annots &) = delete;
    Annots &operator=(const Annots &) = delete;

    const std::vector<std::shared_ptr<Annot>> &getAnnots() const { return annots; }
    int getNumAnnots() const { return static_cast<int>(annots.size()); }
    Annot *getAnnot(int i) const { return annots[static_cast<size_t>(i)].get(); }

    // An invalid or null annotation is ignored.
    void appendAnnot(std::shared_ptr<Annot> annot);
    // That very object; false when the list does not hold it.
    bool removeAnnot(const std::shared_ptr<Annot> &annot);
    // The first annotation with that reference, or null.
    std::shared_ptr<Annot> findAnnot(Ref ref) const;

    // An object of the class the dictionary's /Subtype names, or null (no /Subtype, or a popup that belongs to
    // its parent). `refObj` is the entry as stored, normally the annotation's reference.
    std::shared_ptr<Annot> createAnnot(Object &&dictObject, const Object &refObj);

private:
    PDFDoc *doc;
    std::vector<std::shared_ptr<Annot>> annots;
};

#endif
