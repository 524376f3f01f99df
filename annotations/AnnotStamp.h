#ifndef CORVANE_ANNOTATIONS_ANNOTSTAMP_H
#define CORVANE_ANNOTATIONS_ANNOTSTAMP_H

// The rubber stamp: one of fourteen standard stamps chosen by /Name and drawn over its whole rectangle, or a
// caller's image (AnnotStampImageHelper) in its place.

#include <memory>
#include <string>
#include <vector>

#include "annotations/AnnotMarkup.h"

// The colour spaces of the image samples a caller hands to a stamp.
enum class ColorSpace
{
    DeviceGray = 0,
    DeviceRGB = 1,
    DeviceCMYK = 2
};

// A caller's image as an image XObject of the document, with an optional soft mask (another helper's image).
// The samples are kept as given and compressed only when the document is saved.
class AnnotStampImageHelper
{
public:
    AnnotStampImageHelper(PDFDoc *docA, int widthA, int heightA, ColorSpace colorSpace, int bitsPerComponent,
                          std::vector<char> &&data);
    AnnotStampImageHelper(PDFDoc *docA, int widthA, int heightA, ColorSpace colorSpace, int bitsPerComponent,
                          std::vector<char> &&data, Ref softMaskRef);
    ~AnnotStampImageHelper() = default;
    AnnotStampImageHelper(const AnnotStampImageHelper &) = delete;
    AnnotStampImageHelper &operator=(const AnnotStampImageHelper &) = delete;

    // Takes the image and its soft mask out of the document.
    void removeAnnotStampImageObject();

    Ref getRef() const { return imgRef; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

private:
    void initialize(ColorSpace colorSpace, int bitsPerComponent, std::vector<char> &&data);

    PDFDoc *doc;
    Ref imgRef = Ref::INVALID();
    Ref sMaskRef = Ref::INVALID();
    int width;
    int height;
};

class AnnotStamp : public AnnotMarkup
{
public:
    // A new stamp, added to the document.
    AnnotStamp(PDFDoc *docA, const PDFRectangle &rect);
    AnnotStamp(PDFDoc *docA, Object &&dictObject, const Object &refObj);
    ~AnnotStamp() override;

    void draw(Gfx *gfx, bool printing) override;
    // The resources of the appearance, which is generated first when there is none.
    Object getAppearanceResDict() override;

    // Writes /Name; the appearance is drawn again at the next use.
    void setIcon(const std::string &newIcon);
    // Replaces the image (removing the previous one from the document) and writes the new appearance into the
    // document at once. A null helper changes nothing.
    void setCustomImage(std::unique_ptr<AnnotStampImageHelper> &&stampImageHelperA);
    // Generates the appearance when there is none: the custom image when there is one, else the standard stamp.
    void updateAppearanceResDict();

    // The standard stamp of the icon (Draft for a name that is none of the fourteen), kept in memory.
    void generateStampDefaultAppearance();
    // The image over the rectangle, written into the document as the normal appearance.
    void generateStampCustomAppearance();

    // "Draft" when /Name is missing.
    const std::string &getIcon() const { return icon; }

private:
    void initialize(Dict *dict);

    std::string icon;
    std::unique_ptr<AnnotStampImageHelper> stampImageHelper;
};

#endif
