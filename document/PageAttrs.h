#ifndef CORVANE_DOCUMENT_PAGEATTRS_H
#define CORVANE_DOCUMENT_PAGEATTRS_H

#include "objects/Object.h"

class Dict;

// A rectangle in default user-space units. The page code always stores the lower-left corner in (x1, y1)
// and the upper-right one in (x2, y2).
struct PDFRectangle
{
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    PDFRectangle() = default;
    PDFRectangle(double x1A, double y1A, double x2A, double y2A) : x1(x1A), y1(y1A), x2(x2A), y2(y2A) {}

    bool operator==(const PDFRectangle &other) const = default;
};

// The transformation from default user space of `box` to device pixels at the given resolutions: the
// matrix a page state starts with. Only 90, 180 and 270 are rotations here; every other value is upright.
// `upsideDown` means the device's y axis points down.
void computePageCTM(double hDPI, double vDPI, const PDFRectangle &box, int rotate, bool upsideDown, double ctm[6]);

// The attributes of one node of the Pages tree after inheritance from its ancestors.
class PageAttrs
{
public:
    // `parent` is the attribute set of the node's parent, or null for a node without one.
    PageAttrs(const PageAttrs *parent, Dict *dict);
    ~PageAttrs();
    PageAttrs(const PageAttrs &) = delete;
    PageAttrs &operator=(const PageAttrs &) = delete;

    // Reads a four-number array under `key` into `box` (normalised); false, leaving `box` alone, when the
    // entry is not such an array or all four numbers are zero.
    static bool readRectangleEntry(Dict *dict, const char *key, PDFRectangle *box);

    // Brings the crop, bleed, trim and art boxes inside the media box.
    void clampBoxesToMediaBox();

    const PDFRectangle *getMediaBox() const { return &mediaBox; }
    const PDFRectangle *getCropBox() const { return &cropBox; }
    bool isCropped() const { return haveCropBox; }
    const PDFRectangle *getBleedBox() const { return &bleedBox; }
    const PDFRectangle *getTrimBox() const { return &trimBox; }
    const PDFRectangle *getArtBox() const { return &artBox; }
    int getRotate() const { return rotate; }
    const Object *getLastModified() const { return &lastModified; }
    const Object *getBoxColorInfo() const { return &boxColorInfo; }
    const Object *getGroup() const { return &group; }
    const Object *getMetadata() const { return &metadata; }
    const Object *getPieceInfo() const { return &pieceInfo; }
    const Object *getSeparationInfo() const { return &separationInfo; }
    Dict *getResourceDict() const;
    Object *getResourceDictObject() { return &resources; }
    void replaceResources(Object &&resourcesA) { resources = std::move(resourcesA); }

private:
    PDFRectangle mediaBox;
    PDFRectangle cropBox;
    bool haveCropBox;
    PDFRectangle bleedBox;
    PDFRectangle trimBox;
    PDFRectangle artBox;
    int rotate;
    Object lastModified;
    Object boxColorInfo;
    Object group;
    Object metadata;
    Object pieceInfo;
    Object separationInfo;
    Object resources;
};

#endif
