#ifndef CORVANE_ANNOTATIONS_ANNOTINK_H
#define CORVANE_ANNOTATIONS_ANNOTINK_H

// Free-hand ink: one path of points per stroke. Without an appearance it draws its strokes in /C with the border
// style; drawn "below", the strokes multiply with the page so that the text under them stays legible.

#include <memory>
#include <vector>

#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotPath.h"

class Array;

class AnnotInk : public AnnotMarkup
{
public:
    // A new ink annotation of one stroke through the single point (0, 0).
    AnnotInk(PDFDoc *docA, const PDFRectangle &rect);
    AnnotInk(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotInk() override;

    void draw(Gfx *gfx, bool printing) override;

    // Both regenerate the appearance at once; drawn below, it is also written into the document.
    void setInkList(const std::vector<std::unique_ptr<AnnotPath>> &paths);
    void setDrawBelow(bool drawBelowA);
    bool getDrawBelow() const { return drawBelow; }

    // One path per stroke; null for an /InkList entry that was not an array.
    const std::vector<std::unique_ptr<AnnotPath>> &getInkList() const { return inkList; }

private:
    void initialize(Dict *dict);
    void writeInkList(const std::vector<std::unique_ptr<AnnotPath>> &paths, Array *destArray);
    void parseInkList(const Array &srcArray);
    void generateInkAppearance();

    std::vector<std::unique_ptr<AnnotPath>> inkList;
    bool drawBelow = false;
};

#endif
