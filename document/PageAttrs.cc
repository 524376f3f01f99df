/*
 * Works out the boxes, rotation, resources and other attributes of a page tree node from its
 * dictionary and its parent's finished set, and builds the matrix from user space to device
 * pixels. A parent set must be complete before its children are built, because the constructor
 * copies the inheritable values first and then lets the node's own entries override them. Clamping
 * to the media box is a separate step left to the caller.
 */
#include "document/PageAttrs.h"

#include <algorithm>

#include "objects/Dict.h"

namespace {

// The number of an entry of any numeric type, for boxes.
bool readNumber(const Object &obj, double *value)
{
    if (!obj.isNum()) {
        return false;
    }
    *value = obj.getNumber();
    return true;
}

// Each edge moves on its own, so a box wholly outside collapses to zero size: x from 700 to 800 in
// a media box ending at 612 becomes 612 to 612.
void clampBox(PDFRectangle *box, const PDFRectangle &media)
{
    auto clamp = [](double *v, double lo, double hi) {
        if (*v < lo) {
            *v = lo;
        } else if (*v > hi) {
            *v = hi;
        }
    };
    clamp(&box->x1, media.x1, media.x2);
    clamp(&box->x2, media.x1, media.x2);
    clamp(&box->y1, media.y1, media.y2);
    clamp(&box->y2, media.y1, media.y2);
}

} // namespace

// A point maps to x' = ctm[0]*x + ctm[2]*y + ctm[4] and y' = ctm[1]*x + ctm[3]*y + ctm[5]. The
// last two terms bring the box's corner to the device origin. At 144 dpi, upright and upside down,
// (0, 792) of a 612 by 792 box at the origin lands on (0, 0) and (0, 0) on (0, 1584).
void computePageCTM(double hDPI, double vDPI, const PDFRectangle &box, int rotate, bool upsideDown, double ctm[6])
{
    const double kx = hDPI / 72.0;
    const double ky = vDPI / 72.0;
    switch (rotate) {
    case 90:
        ctm[0] = 0;
        ctm[1] = upsideDown ? ky : -ky;
        ctm[2] = kx;
        ctm[3] = 0;
        ctm[4] = -kx * box.y1;
        ctm[5] = upsideDown ? -ky * box.x1 : ky * box.x2;
        break;
    case 180:
        ctm[0] = -kx;
        ctm[1] = 0;
        ctm[2] = 0;
        ctm[3] = upsideDown ? ky : -ky;
        ctm[4] = kx * box.x2;
        ctm[5] = upsideDown ? -ky * box.y1 : ky * box.y2;
        break;
    case 270:
        ctm[0] = 0;
        ctm[1] = upsideDown ? -ky : ky;
        ctm[2] = -kx;
        ctm[3] = 0;
        ctm[4] = kx * box.y2;
        ctm[5] = upsideDown ? ky * box.x2 : -ky * box.x1;
        break;
    default:
        ctm[0] = kx;
        ctm[1] = 0;
        ctm[2] = 0;
        ctm[3] = upsideDown ? -ky : ky;
        ctm[4] = -kx * box.x1;
        ctm[5] = upsideDown ? ky * box.y2 : -ky * box.y1;
        break;
    }
}

//------------------------------------------------------------------------
// PageAttrs
//------------------------------------------------------------------------

PageAttrs::PageAttrs(const PageAttrs *parent, Dict *dict)
{
    const bool isPage = dict->is("Page");

    if (parent) {
        mediaBox = parent->mediaBox;
        cropBox = parent->cropBox;
        haveCropBox = parent->haveCropBox;
        rotate = parent->rotate;
        resources = parent->resources.copy();
    } else {
        mediaBox = PDFRectangle(0, 0, 612, 792);
        cropBox = PDFRectangle();
        haveCropBox = false;
        rotate = 0;
        resources = Object(objNull);
    }

    readRectangleEntry(dict, "MediaBox", &mediaBox);
    if (readRectangleEntry(dict, "CropBox", &cropBox)) {
        haveCropBox = true;
    } else if (!haveCropBox) {
        // With no crop box here or above, it follows this node's media box, not the one the parent
        // had.
        cropBox = mediaBox;
    }

    if (isPage) {
        // A crop box larger than the media box on one axis is taken to mean the media box on that axis.
        if (cropBox.x2 - cropBox.x1 > mediaBox.x2 - mediaBox.x1) {
            cropBox.x1 = mediaBox.x1;
            cropBox.x2 = mediaBox.x2;
        }
        if (cropBox.y2 - cropBox.y1 > mediaBox.y2 - mediaBox.y1) {
            cropBox.y1 = mediaBox.y1;
            cropBox.y2 = mediaBox.y2;
        }
    }

    // These three are not inherited; they default to the crop box, so they must come after its
    // correction above.
    bleedBox = cropBox;
    readRectangleEntry(dict, "BleedBox", &bleedBox);
    trimBox = cropBox;
    readRectangleEntry(dict, "TrimBox", &trimBox);
    artBox = cropBox;
    readRectangleEntry(dict, "ArtBox", &artBox);

    Object obj = dict->lookup("Rotate");
    if (obj.isInt()) {
        rotate = obj.getInt();
    }
    // The remainder keeps the sign: -90 stays -90 and becomes 270 below, while 450 becomes 90.
    rotate %= 360;
    if (rotate < 0) {
        rotate += 360;
    }

    lastModified = dict->lookup("LastModified");
    boxColorInfo = dict->lookup("BoxColorInfo");
    group = dict->lookup("Group");
    metadata = dict->lookup("Metadata");
    pieceInfo = dict->lookup("PieceInfo");
    separationInfo = dict->lookup("SeparationInfo");

    obj = dict->lookup("Resources");
    // A node's own dictionary replaces the inherited one whole; the two are not merged.
    if (obj.isDictObject()) {
        resources = std::move(obj);
    }
}

PageAttrs::~PageAttrs() = default;

bool PageAttrs::readRectangleEntry(Dict *dict, const char *key, PDFRectangle *box)
{
    Object obj = dict->lookup(key);
    if (!obj.isArray() || obj.arrayGetLength() != 4) {
        return false;
    }
    // Collected here first so that a bad entry leaves the caller's box, often holding an inherited
    // value, untouched.
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!readNumber(obj.getArrayItem(i), &v[i])) {
            return false;
        }
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) {
        return false;
    }
    box->x1 = std::min(v[0], v[2]);
    box->y1 = std::min(v[1], v[3]);
    box->x2 = std::max(v[0], v[2]);
    box->y2 = std::max(v[1], v[3]);
    return true;
}

// Children copy the crop box, so clamping a parent before building them would pass the reduced box
// down.
void PageAttrs::clampBoxesToMediaBox()
{
    clampBox(&cropBox, mediaBox);
    clampBox(&bleedBox, mediaBox);
    clampBox(&trimBox, mediaBox);
    clampBox(&artBox, mediaBox);
}

Dict *PageAttrs::getResourceDict() const
{
    return resources.isDictObject() ? resources.getDictPtr() : nullptr;
}
