/*
 * Draws a stamp either from a built-in drawing scaled to the rectangle or from an image the caller
 * supplies. The helper stores the samples in the document as an image XObject when it is
 * constructed, and the stamp refers to that object. Both kinds of appearance end up in the field
 * appearance; while it is null, draw() and getAppearanceResDict() have one generated through
 * updateAppearanceResDict(). The standard appearance is set in that field alone, while the custom
 * one is also written to the document under /AP.
 */
#include "annotations/AnnotStamp.h"

#include "annotations/AnnotAppearanceBuilder.h"
#include "annotations/AnnotDrawings.h"
#include "document/PDFDoc.h"
#include "interpreter/Gfx.h"
#include "objects/Dict.h"
#include "objects/XRef.h"

namespace {

// The height every standard stamp is drawn at; its width is its own.
constexpr double stampDrawingHeight = 26.484743;

// CA is the opacity of strokes and ca that of fills. The first entry gets a copy because the
// second takes the value away.
Object opacityState(XRef *xref, Object &&opacity)
{
    auto dict = std::make_unique<Dict>(xref);
    dict->add("CA", opacity.copy());
    dict->add("ca", std::move(opacity));
    return Object(std::move(dict));
}

// The two graphics states of the standard drawings: the translucent plate and everything else at full opacity.
Object createStampExtGStateDict(XRef *xref)
{
    auto states = std::make_unique<Dict>(xref);
    states->add("a0", opacityState(xref, Object(0.588235)));
    states->add("a1", opacityState(xref, Object(1)));
    return Object(std::move(states));
}

// A value outside the three enumerators gives null, and /ColorSpace is then left out of the image.
const char *colorSpaceName(ColorSpace colorSpace)
{
    switch (colorSpace) {
    case ColorSpace::DeviceGray:
        return "DeviceGray";
    case ColorSpace::DeviceRGB:
        return "DeviceRGB";
    case ColorSpace::DeviceCMYK:
        return "DeviceCMYK";
    }
    return nullptr;
}

} // namespace

//------------------------------------------------------------------------
// AnnotStampImageHelper
//------------------------------------------------------------------------

AnnotStampImageHelper::AnnotStampImageHelper(PDFDoc *docA, int widthA, int heightA, ColorSpace colorSpace,
                                             int bitsPerComponent, std::vector<char> &&data)
    : doc(docA), width(widthA), height(heightA)
{
    initialize(colorSpace, bitsPerComponent, std::move(data));
}

AnnotStampImageHelper::AnnotStampImageHelper(PDFDoc *docA, int widthA, int heightA, ColorSpace colorSpace,
                                             int bitsPerComponent, std::vector<char> &&data, Ref softMaskRef)
    : doc(docA), sMaskRef(softMaskRef), width(widthA), height(heightA)
{
    initialize(colorSpace, bitsPerComponent, std::move(data));
}

// Both constructors come here after their member initializers, so width, height and sMaskRef are
// already set. sMaskRef is still invalid when no mask was given, and no /SMask is written then.
void AnnotStampImageHelper::initialize(ColorSpace colorSpace, int bitsPerComponent, std::vector<char> &&data)
{
    XRef *xref = doc->getXRef();
    auto dict = std::make_unique<Dict>(xref);
    dict->add("Type", Object::fromNameString("XObject"));
    dict->add("Subtype", Object::fromNameString("Image"));
    dict->add("Width", Object(width));
    dict->add("Height", Object(height));
    dict->add("ImageMask", Object(false));
    dict->add("BitsPerComponent", Object(bitsPerComponent));
    if (const char *name = colorSpaceName(colorSpace)) {
        dict->add("ColorSpace", Object::fromNameString(name));
    }
    if (sMaskRef != Ref::INVALID()) {
        dict->add("SMask", Object(sMaskRef));
    }
    imgRef = xref->addStreamObject(std::move(dict), std::move(data), StreamCompression::Compress);
}

// The defaulted destructor does not touch the document, so dropping a helper without this call
// leaves its objects there. The references it holds are of no use afterwards.
void AnnotStampImageHelper::removeAnnotStampImageObject()
{
    XRef *xref = doc->getXRef();
    if (sMaskRef != Ref::INVALID()) {
        xref->removeIndirectObject(sMaskRef);
    }
    xref->removeIndirectObject(imgRef);
}

//------------------------------------------------------------------------
// AnnotStamp
//------------------------------------------------------------------------

AnnotStamp::AnnotStamp(PDFDoc *docA, const PDFRectangle &rect) : AnnotMarkup(docA, rect)
{
    type = typeStamp;
    annotObj.setDictEntry("Subtype", Object::fromNameString("Stamp"));
    initialize(annotObj.getDictPtr());
}

AnnotStamp::AnnotStamp(PDFDoc *docA, Object &&dictObject, const Object &refObj)
    : AnnotMarkup(docA, std::move(dictObject), refObj)
{
    type = typeStamp;
    initialize(annotObj.getDictPtr());
}

AnnotStamp::~AnnotStamp() = default;

// The fallback name goes into icon alone, not into the dictionary. The invalid reference makes the
// first custom appearance add an object of its own.
void AnnotStamp::initialize(Dict *dict)
{
    const Object nameObj = dict->lookup("Name");
    icon = nameObj.isName() ? nameObj.getNameString() : "Draft";
    updatedAppearanceStream = Ref::INVALID();
}

void AnnotStamp::setIcon(const std::string &newIcon)
{
    std::scoped_lock locker(mutex);
    icon = newIcon;
    update("Name", Object::fromNameString(icon));
    invalidateAppearance();
}

void AnnotStamp::setCustomImage(std::unique_ptr<AnnotStampImageHelper> &&stampImageHelperA)
{
    if (!stampImageHelperA) {
        return;
    }
    std::scoped_lock locker(mutex);
    if (stampImageHelper) {
        stampImageHelper->removeAnnotStampImageObject();
    }
    stampImageHelper = std::move(stampImageHelperA);
    // Has to come before the new appearance is generated, since it would discard that one too.
    invalidateAppearance();
    generateStampCustomAppearance();
}

void AnnotStamp::generateStampDefaultAppearance()
{
    const AnnotStampDrawing &drawing = findStampDrawing(icon);
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;

    AnnotAppearanceBuilder appearBuilder;
    // Each axis is scaled by itself, so the proportions can change: a rectangle 53 high gives a
    // vertical factor of 53 / 26.484743 = 2.00115.
    appearBuilder.appendFormatted("{0:.6g} 0 0 {1:.6g} 0 0 cm\nq\n", width / drawing.width,
                                  height / stampDrawingHeight);
    appearBuilder.append(drawing.content);
    appearBuilder.append("Q\n");

    XRef *xref = doc->getXRef();
    const double bbox[4] = {0, 0, width, height};
    auto innerResources = std::make_unique<Dict>(xref);
    innerResources->add("ExtGState", createStampExtGStateDict(xref));
    Object inner = createForm(appearBuilder.getBuffer(), bbox, true, std::move(innerResources));

    // Always through a graphics state, at full opacity too: the drawing is one group over the page.
    std::unique_ptr<Dict> resources = createResourcesDict("Fm0", std::move(inner), "GS0", getOpacity(), nullptr);
    appearance = createForm("/GS0 gs\n/Fm0 Do", bbox, false, std::move(resources));
}

void AnnotStamp::generateStampCustomAppearance()
{
    const Ref imgRef = stampImageHelper->getRef();
    const std::string imgName = "X" + std::to_string(imgRef.num);
    const double width = rect->x2 - rect->x1;
    const double height = rect->y2 - rect->y1;

    AnnotAppearanceBuilder appearBuilder;
    appearBuilder.append("q\n/GS0 gs\n");
    // An image fills the unit square, so the matrix is simply the size of the rectangle: 200 by
    // 100 gives 200 0 0 100 0 0.
    appearBuilder.appendFormatted("{0:.3f} 0 0 {1:.3f} 0 0 cm\n", width, height);
    appearBuilder.appendFormatted("/{0:s} Do\nQ\n", imgName.c_str());

    const double bbox[4] = {0, 0, width, height};
    std::unique_ptr<Dict> resources =
        createResourcesDict(imgName.c_str(), Object(imgRef), "GS0", getOpacity(), nullptr);
    Object stream = createForm(appearBuilder.getBuffer(), bbox, false, std::move(resources));

    XRef *xref = doc->getXRef();
    // The first call adds an object; later ones put the new stream under the same reference
    // instead of adding another.
    if (updatedAppearanceStream == Ref::INVALID()) {
        updatedAppearanceStream = xref->addIndirectObject(stream);
    } else {
        xref->setModifiedObject(&stream, updatedAppearanceStream);
    }

    auto apDict = std::make_unique<Dict>(xref);
    apDict->add("N", Object(updatedAppearanceStream));
    Object apObj(std::move(apDict));
    // Built before update() because that call moves apObj away.
    appearStreams = std::make_unique<AnnotAppearanceStreams>(doc, &apObj);
    update("AP", std::move(apObj));
    appearance = Object(updatedAppearanceStream);
}

// An appearance that is present is kept, so whatever changes the look has to invalidate it first.
// A custom image goes before the icon, even an icon set later. draw() already holds the lock when
// it calls this, so mutex must be one that the same thread can take again.
void AnnotStamp::updateAppearanceResDict()
{
    std::scoped_lock locker(mutex);
    if (!appearance.isNullObject()) {
        return;
    }
    if (stampImageHelper) {
        generateStampCustomAppearance();
    } else {
        generateStampDefaultAppearance();
    }
}

Object AnnotStamp::getAppearanceResDict()
{
    updateAppearanceResDict();
    return Annot::getAppearanceResDict();
}

void AnnotStamp::draw(Gfx *gfx, bool printing)
{
    std::scoped_lock locker(mutex);
    if (!isVisible(printing)) {
        return;
    }
    updateAppearanceResDict();
    // The custom appearance is held as a reference and the standard one as the form itself;
    // fetch() serves both.
    Object appearanceObj = appearance.fetch(gfx->getXRef());
    gfx->drawAnnot(&appearanceObj, nullptr, color.get(), rect->x1, rect->y1, rect->x2, rect->y2, getRotation());
}
