#ifndef CORVANE_ANNOTATIONS_ANNOTLINE_H
#define CORVANE_ANNOTATIONS_ANNOTLINE_H

// A straight line between two points (Line) with endings, leader lines for dimension lines, an interior
// colour for closed endings and an optional caption of its contents. Without an appearance of its own it
// draws one, in memory only, over the bounds of everything it draws.

#include <memory>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotPath.h"

class AnnotLine : public AnnotMarkup
{
public:
    enum AnnotLineIntent
    {
        intentLineArrow = 0,
        intentLineDimension = 1
    };
    enum CaptionPlacement
    {
        captionPlacementInline = 0,
        captionPlacementTop = 1
    };

    AnnotLine(PDFDoc *docA, const PDFRectangle &rect);
    AnnotLine(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotLine() override;

    void draw(Gfx *gfx, bool printing) override;
    Object getAppearanceResDict() override;
    void setContents(std::unique_ptr<GooString> &&newContent) override;

    void setVertices(double x1, double y1, double x2, double y2);
    void setStartEndStyle(AnnotLineEndingStyle start, AnnotLineEndingStyle end);
    // Null forgets the colour and leaves /IC.
    void setInteriorColor(std::unique_ptr<AnnotColor> &&newColor);
    void setLeaderLineLength(double len);
    void setLeaderLineExtension(double len);
    void setCaption(bool newCaption);
    void setIntent(AnnotLineIntent newIntent);

    double getX1() const { return coord1.x; }
    double getY1() const { return coord1.y; }
    double getX2() const { return coord2.x; }
    double getY2() const { return coord2.y; }
    AnnotLineEndingStyle getStartStyle() const { return startStyle; }
    AnnotLineEndingStyle getEndStyle() const { return endStyle; }
    const AnnotColor *getInteriorColor() const { return interiorColor.get(); }
    double getLeaderLineLength() const { return leaderLineLength; }
    double getLeaderLineExtension() const { return leaderLineExtension; }
    bool getCaption() const { return caption; }
    AnnotLineIntent getIntent() const { return intent; }
    double getLeaderLineOffset() const { return leaderLineOffset; }
    CaptionPlacement getCaptionPlacement() const { return captionPlacement; }
    double getCaptionOffsetX() const { return captionOffsetX; }
    double getCaptionOffsetY() const { return captionOffsetY; }

    void generateLineAppearance();

private:
    void initialize(Dict *dict);
    // A value the appearance shows: stored, written under its key, and the appearance to be made again.
    template<typename T>
    void setDrawnValue(T &member, T value, const char *key);

    AnnotCoord coord1;
    AnnotCoord coord2;
    AnnotLineEndingStyle startStyle = annotLineEndingNone;
    AnnotLineEndingStyle endStyle = annotLineEndingNone;
    std::unique_ptr<AnnotColor> interiorColor;
    double leaderLineLength = 0;
    double leaderLineExtension = 0;
    bool caption = false;
    AnnotLineIntent intent = intentLineArrow;
    double leaderLineOffset = 0;
    CaptionPlacement captionPlacement = captionPlacementInline;
    double captionOffsetX = 0;
    double captionOffsetY = 0;
};

#endif
