#ifndef CORVANE_ANNOTATIONS_ANNOTGEOMETRY_H
#define CORVANE_ANNOTATIONS_ANNOTGEOMETRY_H

// The shapes: squares and circles inscribed in their rectangle (AnnotGeometry), and polygons and polylines
// through their vertices, polylines with line endings (AnnotPolygon). Both draw an appearance of their own when
// they have none: border in /C with the border style, interior in /IC.

#include <memory>

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotAppearanceParams.h"
#include "annotations/AnnotMarkup.h"
#include "annotations/AnnotPath.h"

class AnnotGeometry : public AnnotMarkup
{
public:
    // A new Square or Circle.
    AnnotGeometry(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType);
    AnnotGeometry(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotGeometry() override;

    void draw(Gfx *gfx, bool printing) override;

    // Square or Circle.
    void setType(AnnotSubtype newType);
    // Null removes the interior colour.
    void setInteriorColor(std::unique_ptr<AnnotColor> &&newColor);

    const AnnotColor *getInteriorColor() const { return interiorColor.get(); }
    const AnnotBorderEffectInfo *getBorderEffect() const { return borderEffect.get(); }
    // The rectangle inside /RD, or null.
    const PDFRectangle *getGeometryRect() const { return geometryRect.get(); }

private:
    void initialize(Dict *dict);
    void generateGeometryAppearance();

    std::unique_ptr<AnnotColor> interiorColor;
    std::unique_ptr<AnnotBorderEffectInfo> borderEffect;
    std::unique_ptr<PDFRectangle> geometryRect;
};

class AnnotPolygon : public AnnotMarkup
{
public:
    enum AnnotPolygonIntent
    {
        polygonCloud = 0,      // /IT /PolygonCloud, or none
        polylineDimension = 1, // /IT /PolyLineDimension
        polygonDimension = 2   // /IT /PolygonDimension, or another name
    };

    // A new Polygon or PolyLine, through the single vertex (0, 0).
    AnnotPolygon(PDFDoc *docA, const PDFRectangle &rect, AnnotSubtype subType);
    AnnotPolygon(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotPolygon() override;

    void draw(Gfx *gfx, bool printing) override;
    // The polyline with its endings, each in the frame of the segment it ends; extends the appearance bounds.
    void generatePolyLineAppearance(AnnotAppearanceBuilder *appearBuilder);

    // Polygon or PolyLine.
    void setType(AnnotSubtype newType);
    void setVertices(const AnnotPath &path);
    void setStartEndStyle(AnnotLineEndingStyle start, AnnotLineEndingStyle end);
    // Null removes the interior colour.
    void setInteriorColor(std::unique_ptr<AnnotColor> &&newColor);
    // Does not change the appearance.
    void setIntent(AnnotPolygonIntent newIntent);

    const AnnotPath *getVertices() const { return vertices.get(); }
    AnnotLineEndingStyle getStartStyle() const { return startStyle; }
    AnnotLineEndingStyle getEndStyle() const { return endStyle; }
    const AnnotColor *getInteriorColor() const { return interiorColor.get(); }
    const AnnotBorderEffectInfo *getBorderEffect() const { return borderEffect.get(); }
    AnnotPolygonIntent getIntent() const { return intent; }

private:
    void initialize(Dict *dict);
    void generatePolygonAppearance();

    std::unique_ptr<AnnotPath> vertices;
    AnnotLineEndingStyle startStyle = annotLineEndingNone;
    AnnotLineEndingStyle endStyle = annotLineEndingNone;
    std::unique_ptr<AnnotColor> interiorColor;
    std::unique_ptr<AnnotBorderEffectInfo> borderEffect;
    AnnotPolygonIntent intent = polygonCloud;
};

#endif
