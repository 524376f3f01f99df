#ifndef CORVANE_ANNOTATIONS_ANNOTTEXTMARKUP_H
#define CORVANE_ANNOTATIONS_ANNOTTEXTMARKUP_H

// Highlights, underlines, squiggly underlines and strike-outs: markup over text, marked by quadrilaterals.
// Without a usable appearance they draw one of their own in page coordinates over the quadrilaterals' box.

#include <memory>

#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotQuadrilaterals.h"

class AnnotAppearanceBuilder;

class AnnotTextMarkup : public AnnotMarkup
{
public:
    // A new annotation of one of the four subtypes, over no text yet (one quadrilateral of zeros).
    AnnotTextMarkup(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType);
    AnnotTextMarkup(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotTextMarkup() override;

    void draw(Gfx *gfx, bool printing) override;

    // Highlight, Underline, Squiggly or StrikeOut; the next draw generates the new kind.
    void setType(AnnotSubtype newType);
    void setQuadrilaterals(const AnnotQuadrilaterals &quadPoints);
    // Null only for an annotation whose /QuadPoints was unusable (it is then not valid).
    const AnnotQuadrilaterals *getQuadrilaterals() const { return quadrilaterals.get(); }

    // Whether drawing generates an appearance: always without one, and for a highlight whose stored appearance
    // sets no graphics state, which then draws over the text it should only tint.
    bool shouldCreateApperance(Gfx *gfx) const;

private:
    void initialize(Dict *dict);
    void generateTextMarkupAppearance();
    // The painting of each subtype; the blend mode it needs, or null.
    const char *appendHighlight(AnnotAppearanceBuilder &appearBuilder);
    const char *appendUnderline(AnnotAppearanceBuilder &appearBuilder);
    const char *appendSquiggly(AnnotAppearanceBuilder &appearBuilder);
    const char *appendStrikeOut(AnnotAppearanceBuilder &appearBuilder);

    std::unique_ptr<AnnotQuadrilaterals> quadrilaterals;
};

#endif
