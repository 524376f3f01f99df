/*
 * Draws image XObjects and inline images, choosing a device call by what the dictionary says about
 * size, depth, colour space and masks. doImage reads the common entries and hands over to
 * doImageMask for one-bit stencils or doColorImage for the rest, which gathers a colour map and a
 * GfxImageMasks before it calls the device. Both charge the rows they draw to the page's budget,
 * and read past the data instead when drawing is ruled out. For inline images, opBeginImage builds
 * a stream over the content, passes it to doImage, then moves the parser beyond the closing
 * operator, in that order.
 */
#include "interpreter/Gfx.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/Error.h"
#include "base/SaturatingCast.h"
#include "document/Catalog.h"
#include "document/OptionalContent.h"
#include "filters/JPXStream.h"
#include "graphics/GfxDeviceColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "graphics/GfxState.h"
#include "interpreter/GfxResources.h"
#include "interpreter/OutputDev.h"
#include "objects/Dict.h"
#include "objects/Parser.h"
#include "objects/Stream.h"

// Images and inline images: the dictionary is validated whole before the device hears of the image, and an
// image that is not drawn still has its data read, so that inline data never reach the operator parser.

// The mask an image is drawn with. The streams are lent from the objects held here for the device call.
struct GfxImageMasks
{
    // Tells doColorImage which device call to make and which of the fields below hold meaning. The
    // readers set it last, after all their checks, so a failed read leaves it at none.
    enum class Kind
    {
        none,
        colorKey,
        stencil,
        soft
    };
    Kind kind = Kind::none;
    // Entries that a shorter Mask array does not supply stay 0.
    int colorKey[2 * gfxColorMaxComps] = {};
    // Owns the mask stream for soft and stencil masks. The device gets a bare pointer from it, so
    // this struct must outlive the draw call.
    Object maskObj;
    int width = 0;
    int height = 0;
    bool invert = false;
    bool interpolate = false;
    // Set for soft masks alone; a stencil needs no more than the invert flag.
    std::unique_ptr<GfxImageColorMap> colorMap;
};

namespace {

constexpr const char *badImageParams = "Bad image parameters";
// Samples a JPEG 2000 decoder reports in its colour mode.
constexpr int decoderModeGray = 1;
constexpr int decoderModeRGB = 2;
constexpr int decoderModeCMYK = 3;

// Image dictionaries may abbreviate their keys, inline ones nearly always do.
Object lookupAbbrev(Dict *dict, const char *full, const char *abbrev)
{
    // The full key wins when both are present. An entry whose value is null counts as missing, so
    // the abbreviation is tried then too.
    Object obj = dict->lookup(full);
    if (obj.isNullObject()) {
        obj = dict->lookup(abbrev);
    }
    return obj;
}

// Widths and heights are integers, or reals that real files write and that are truncated.
bool readDimension(const Object &obj, int *value)
{
    if (obj.isInt()) {
        *value = obj.getInt();
        return true;
    }
    if (obj.isReal()) {
        *value = saturatingCast<int>(obj.getReal());
        return true;
    }
    return false;
}

// At least one pixel, and few enough that width times height stays below 2^31 for every device.
bool sizeIsValid(int width, int height)
{
    // Dividing the limit avoids the overflow that multiplying could cause, and testing height
    // first rules out a division by zero. With height 1000 the quotient is 2147483, so the widest
    // image accepted is 2147482.
    return width >= 1 && height >= 1 && width < 2147483640 / height;
}

// The Decode array of a one-bit mask: only whether it inverts matters. False for a Decode that is not an array.
bool readMaskInvert(const Object &decode, bool *invert)
{
    if (decode.isNullObject()) {
        *invert = false;
        return true;
    }
    if (!decode.isArray()) {
        return false;
    }
    // The second entry is not looked at: [1 0] inverts and [0 1] does not. The threshold lets a
    // value such as 0.95 pass for 1, and a first entry that is no number means no inversion.
    const Object first = decode.getArrayItem(0);
    *invert = first.isNum() && first.getNumber() >= 0.9;
    return true;
}

// Reads `n` bytes of an image that is not drawn and closes the stream; false when it cannot be rewound.
bool skipImageData(Stream *str, long long n)
{
    if (!str->rewind()) {
        return false;
    }
    // The count goes down in pieces of 1 MiB, so a total beyond the range of unsigned int can
    // still be passed: 2.5 MiB takes two full pieces and one half.
    constexpr unsigned int chunk = 1u << 20;
    while (n > 0) {
        const unsigned int want = static_cast<unsigned int>(std::min<long long>(n, chunk));
        const unsigned int got = str->discardChars(want);
        // Fewer bytes than asked for means the data ended early. That is not a failure here: the
        // stream is closed and the result is still true.
        if (got < want) {
            break;
        }
        n -= got;
    }
    str->close();
    return true;
}

// The colour-key entries of a Mask array; false, after the message, for an entry that is no number.
bool readColorKey(const Object &maskArray, int *colorKey)
{
    // Entries beyond the capacity of colorKey are ignored, which keeps a long array from writing
    // past its end.
    const int n = std::min(maskArray.arrayGetLength(), 2 * gfxColorMaxComps);
    for (int i = 0; i < n; ++i) {
        const Object entry = maskArray.getArrayItem(i);
        if (entry.isInt()) {
            colorKey[i] = entry.getInt();
        } else if (entry.isReal()) {
            error(errSyntaxError, -1, "Mask entry should be an integer but it's a real, trying to use it");
            colorKey[i] = saturatingCast<int>(entry.getReal());
        } else {
            error(errSyntaxError, -1, "Mask entry should be an integer but it's of type {0:d}",
                  static_cast<int>(entry.getType()));
            // The caller gives up the whole image on this result, where a real number is merely
            // reported and used.
            return false;
        }
    }
    return true;
}

// A stream given as Mask that is really a soft mask: an image XObject that does not say it is a stencil.
bool isMisplacedSoftMask(const Object &mask)
{
    if (!mask.isStream()) {
        return false;
    }
    Dict *dict = mask.streamGetDict();
    // A boolean of either value keeps the stream out of the soft-mask path. With false it then
    // goes to readStencilMask, which refuses it, and the image is not drawn.
    const Object imageMask = lookupAbbrev(dict, "ImageMask", "IM");
    return dict->lookup("Type").isNameEqual("XObject") && dict->lookup("Subtype").isNameEqual("Image") &&
           !imageMask.isBool();
}

// Sets the Matte colour of a soft mask when the entry fits the image; otherwise the image goes without.
void readMatte(const Object &matte, int nComps, int width, int height, GfxImageMasks *masks)
{
    if (matte.arrayGetLength() != nComps) {
        error(errSyntaxError, -1, "Matte entry should have {0:d} components but has {1:d}", nComps,
              matte.arrayGetLength());
        return;
    }
    // Compared with the size readMaskGeometry stored, so that function has to run first.
    if (masks->width != width || masks->height != height) {
        error(errSyntaxError, -1,
              "Softmask with matte entry {0:d} x {1:d} must have same geometry as the image {2:d} x {3:d}",
              masks->width, masks->height, width, height);
        return;
    }
    // Collected in a local and handed over after the loop, so a bad entry halfway leaves the
    // colour map without any Matte rather than with part of one.
    GfxColor matteColor{};
    for (int i = 0; i < nComps; ++i) {
        const Object entry = matte.getArrayItem(i);
        if (!entry.isNum()) {
            error(errSyntaxError, -1, "Matte entry {0:d} should be a number but it's of type {1:d}", i,
                  static_cast<int>(entry.getType()));
            return;
        }
        // Components are fixed-point numbers with 65536 for 1.0, so an entry of 0.5 becomes 32768.
        matteColor.c[i] = saturatingCast<int>(entry.getNumber() * 65536);
    }
    masks->colorMap->setMatteColor(&matteColor);
}

} // namespace

//------------------------------------------------------------------------
// Image XObjects and inline images
//------------------------------------------------------------------------

void Gfx::doImage(Object *ref, Stream *str, bool inlineImg)
{
    if (str->getKind() == strJPX && out->handlesJPXTransparency()) {
        // Only the decoder itself may be told; a stream over it merely reports its kind.
        if (auto *jpx = dynamic_cast<JPXStream *>(str)) {
            jpx->setKeepAlpha(true);
        }
    }
    // Zero means that the decoder reports nothing; the dictionary, or a refusal further down, then
    // settles the matter.
    int decoderBits = 0;
    int decoderMode = 0;
    bool decoderAlpha = false;
    str->getImageParams(&decoderBits, &decoderMode, &decoderAlpha);

    Dict *dict = str->getDict();
    // Inline images come with a null ref and skip this test. A hidden XObject can return without
    // reading its data, since these lie in a stream of their own and not in the content being
    // parsed.
    if (ref && catalog && catalog->getOptionalContent() &&
        !catalog->getOptionalContent()->optContentIsVisible(dict->lookupNF("OC"))) {
        return;
    }

    int width = 0;
    int height = 0;
    if (!readDimension(lookupAbbrev(dict, "Width", "W"), &width) ||
        !readDimension(lookupAbbrev(dict, "Height", "H"), &height) || !sizeIsValid(width, height)) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    const Object interpolateObj = lookupAbbrev(dict, "Interpolate", "I");
    const bool interpolate = interpolateObj.isBool() && interpolateObj.getBool();

    const Object maskFlagObj = lookupAbbrev(dict, "ImageMask", "IM");
    // A missing ImageMask means an ordinary image, but one of the wrong type is refused, as it
    // leaves open how the samples are to be read.
    if (!maskFlagObj.isBool() && !maskFlagObj.isNullObject()) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    const bool isMask = maskFlagObj.isBool() && maskFlagObj.getBool();

    // The depth reported by the decoder takes precedence over the dictionary. Without either, a
    // mask gets its one possible depth of 1, while a colour image is refused.
    int bits = decoderBits;
    if (bits == 0) {
        const Object bitsObj = lookupAbbrev(dict, "BitsPerComponent", "BPC");
        if (bitsObj.isInt()) {
            bits = bitsObj.getInt();
        } else if (isMask) {
            bits = 1;
        } else {
            error(errSyntaxError, getPos(), badImageParams);
            return;
        }
    }

    if (isMask) {
        doImageMask(ref, str, dict, width, height, bits, interpolate, inlineImg);
    } else {
        doColorImage(ref, str, dict, width, height, bits, interpolate, inlineImg, decoderMode, decoderAlpha);
    }
}

void Gfx::doImageMask(Object *ref, Stream *str, Dict *dict, int width, int height, int bits, bool interpolate,
                      bool inlineImg)
{
    bool invert = false;
    // A mask has one bit per pixel, so any other depth is refused before data are read, even if it
    // came from the decoder.
    if (bits != 1 || !readMaskInvert(lookupAbbrev(dict, "Decode", "D"), &invert)) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    // The row charge stands last so that a mask hidden or unwanted by the device costs no rows.
    // When any of the three fails, the data are skipped instead, with each row rounded up to whole
    // bytes: 10 pixels by 3 rows make 2 * 3 = 6 bytes.
    if (ocState && out->wantsNonText() && chargeImageRows(height)) {
        // A pattern has no single colour to paint through the mask, so this case takes a path of
        // its own.
        if (state->getFillColorSpace()->getKind() == csPattern) {
            doPatternImageMask(ref, str, width, height, invert, inlineImg);
        } else {
            out->drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        }
    } else if (!skipImageData(str, static_cast<long long>(height) * ((width + 7) / 8))) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    // Reached by drawn and skipped masks alike, but not after a failed rewind.
    chargeImage(width, height);
}

void Gfx::doColorImage(Object *ref, Stream *str, Dict *dict, int width, int height, int bits, bool interpolate,
                       bool inlineImg, int decoderMode, bool decoderAlpha)
{
    // An explicit BitsPerComponent of 0 gets this far when the decoder reports no depth.
    if (bits == 0) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    // Not const, because imageColorSpace may replace an inline name with the resource it stands
    // for.
    Object csObj = lookupAbbrev(dict, "ColorSpace", "CS");
    bool alpha = false;
    if (str->getKind() == strJPX && out->handlesJPXTransparency() &&
        (decoderMode == decoderModeRGB || decoderMode == decoderModeCMYK)) {
        // Without a ColorSpace entry the decoder's own report decides about alpha; with one, the
        // dictionary has to ask for it through a nonzero SMaskInData.
        if (csObj.isNullObject()) {
            alpha = decoderAlpha;
        } else {
            const Object smaskInData = dict->lookup("SMaskInData");
            alpha = smaskInData.isInt() && smaskInData.getInt() != 0;
        }
    }
    std::unique_ptr<GfxColorSpace> colorSpace = imageColorSpace(dict, csObj, inlineImg, decoderMode, alpha);
    if (!colorSpace) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }
    // Has to be read before the colour space is moved into the colour map below, which leaves the
    // pointer null.
    const int nComps = colorSpace->getComponentCount();
    const int imageSpaceComps = nComps;
    Object decode = lookupAbbrev(dict, "Decode", "D");
    GfxImageColorMap colorMap(bits, &decode, std::move(colorSpace));
    if (!colorMap.isOk()) {
        error(errSyntaxError, getPos(), badImageParams);
        return;
    }

    GfxImageMasks masks;
    // No message here, since readImageMasks or its helpers have already given one.
    if (!readImageMasks(dict, inlineImg, imageSpaceComps, width, height, &masks)) {
        return;
    }

    const double *ctm = state->getCTM();
    // The determinant of the matrix is the area of the unit square the image fills. At scales of
    // 0.001 by 0.0005 it is 5e-7, below the limit, so the image is skipped as having no usable
    // extent.
    const bool invertible = std::fabs(ctm[0] * ctm[3] - ctm[2] * ctm[1]) >= 1e-6;
    // Soft and stencil masks are streams with rows of their own, which count too: a 600-row image
    // with a 400-row mask is charged 1000. A colour key adds none.
    const long long maskRows = masks.kind == GfxImageMasks::Kind::soft || masks.kind == GfxImageMasks::Kind::stencil
                                   ? masks.height
                                   : 0;
    if (ocState && out->wantsNonText() && invertible && chargeImageRows(height + maskRows)) {
        // The two calls with a mask stream take no inlineImg flag, because readImageMasks refuses
        // such masks for inline images.
        switch (masks.kind) {
        case GfxImageMasks::Kind::soft:
            out->drawSoftMaskedImage(state, ref, str, width, height, &colorMap, interpolate, masks.maskObj.getStream(),
                                     masks.width, masks.height, masks.colorMap.get(), masks.interpolate);
            break;
        case GfxImageMasks::Kind::stencil:
            out->drawMaskedImage(state, ref, str, width, height, &colorMap, interpolate, masks.maskObj.getStream(),
                                 masks.width, masks.height, masks.invert, masks.interpolate);
            break;
        case GfxImageMasks::Kind::colorKey:
            out->drawImage(state, ref, str, width, height, &colorMap, interpolate, masks.colorKey, inlineImg);
            break;
        case GfxImageMasks::Kind::none:
            out->drawImage(state, ref, str, width, height, &colorMap, interpolate, nullptr, inlineImg);
            break;
        }
    } else {
        // Rows are padded to whole bytes: 10 pixels of one component at 1 bit take (10 + 7) / 8 =
        // 2 bytes. The arithmetic is done in long long because width, components and depth
        // together can exceed an int.
        const long long rowBytes = (static_cast<long long>(width) * colorMap.getNumPixelComps() * bits + 7) / 8;
        const long long n = static_cast<long long>(height) * rowBytes;
        // Totals of 2^31 bytes or more are refused before the stream is touched.
        if (n >= 2147483648LL || !skipImageData(str, n)) {
            error(errSyntaxError, getPos(), badImageParams);
            return;
        }
    }
    chargeImage(width, height);
}

// Callers treat false as an instruction not to draw, and still read the image's data. The count is
// long long so that image and mask rows can be added without overflow.
bool Gfx::chargeImageRows(long long rows)
{
    return chargeBudget(&budget->imageRows, budget->maxImageRows,
                        "Page content reads more than {0:lld} image rows; the rest is not drawn", rows);
}

void Gfx::chargeImage(int width, int height)
{
    // One image adds at most 1000 units however large it is: 20 by 30 pixels add 600, 100 by 100
    // add 1000. As units is long long, the sum below is too, and it is cut to INT_MAX before it
    // returns to an int.
    const long long units = std::min<long long>(static_cast<long long>(width) * height, 1000);
    updateLevel = static_cast<int>(std::min<long long>(INT_MAX, updateLevel + units));
}

std::unique_ptr<GfxColorSpace> Gfx::imageColorSpace(Dict *dict, Object &csObj, bool inlineImg, int decoderMode,
                                                    bool alpha)
{
    // Names in inline images may refer to the ColorSpace resources. One that is not found there
    // stays as it is and goes to the parser below.
    if (inlineImg && csObj.isName()) {
        Object resource = res->lookupColorSpace(csObj.getNameString());
        if (!resource.isNullObject()) {
            csObj = std::move(resource);
        }
    }
    // Alpha overrides even a colour space the dictionary names, since the samples are then taken
    // as RGBA, for CMYK mode as well.
    if (csObj.isNullObject() || alpha) {
        switch (decoderMode) {
        case decoderModeGray:
            return defaultImageColorSpace("DefaultGray");
        case decoderModeRGB:
            return alpha ? std::make_unique<GfxDeviceRGBAColorSpace>() : defaultImageColorSpace("DefaultRGB");
        case decoderModeCMYK:
            return alpha ? std::make_unique<GfxDeviceRGBAColorSpace>() : defaultImageColorSpace("DefaultCMYK");
        default:
            // An image with neither a ColorSpace nor one of the three decoder modes has no way to
            // be interpreted; the caller reports it.
            return nullptr;
        }
    }
    // The image's rendering intent governs only the colour transforms made for its own colour space.
    const Object intent = dict->lookup("Intent");
    if (!intent.isName()) {
        return GfxColorSpace::parse(res.get(), &csObj, out, state, 0);
    }
    // A copy is kept because the next line overwrites the intent in the state. It is put back
    // whether or not parsing succeeds, or later drawing would inherit this image's intent.
    const std::string savedIntent = state->getRenderingIntent();
    // Names longer than 31 characters are cut to that length.
    state->setRenderingIntent(std::string_view(intent.getNameString()).substr(0, 31));
    std::unique_ptr<GfxColorSpace> colorSpace = GfxColorSpace::parse(res.get(), &csObj, out, state, 0);
    state->setRenderingIntent(savedIntent);
    return colorSpace;
}

std::unique_ptr<GfxColorSpace> Gfx::defaultImageColorSpace(const char *defaultName)
{
    Object defaultObj = res->lookupColorSpace(defaultName);
    if (!defaultObj.isNullObject()) {
        // A default space that is present but cannot be parsed falls through to the plain device
        // space, so this function does not return null.
        if (std::unique_ptr<GfxColorSpace> colorSpace = GfxColorSpace::parse(res.get(), &defaultObj, out, state, 0)) {
            return colorSpace;
        }
    }
    // Index 7 is the first letter after "Default", so the argument must be one of the three names
    // imageColorSpace passes; the last case takes whatever is neither G nor R.
    switch (defaultName[7]) {
    case 'G':
        return std::make_unique<GfxDeviceGrayColorSpace>();
    case 'R':
        return std::make_unique<GfxDeviceRGBColorSpace>();
    default:
        return std::make_unique<GfxDeviceCMYKColorSpace>();
    }
}

//------------------------------------------------------------------------
// Masks
//------------------------------------------------------------------------

bool Gfx::readImageMasks(Dict *dict, bool inlineImg, int nComps, int width, int height, GfxImageMasks *masks)
{
    Object mask = dict->lookup("Mask");
    Object smask = dict->lookup("SMask");
    // The stream moves over to the soft-mask side, replacing any SMask the image also has. Mask is
    // then set to null so that the tests below cannot take it up again.
    if (isMisplacedSoftMask(mask)) {
        smask = std::move(mask);
        mask = Object(objNull);
    }
    // A soft mask takes precedence: when SMask is a stream, Mask is not examined at all.
    if (smask.isStream()) {
        if (inlineImg || !readSoftMask(std::move(smask), nComps, width, height, masks)) {
            error(errSyntaxError, getPos(), badImageParams);
            return false;
        }
        return true;
    }
    if (mask.isArray()) {
        if (!readColorKey(mask, masks->colorKey)) {
            // readColorKey has already named the faulty entry, so the general message is left out.
            return false;
        }
        masks->kind = GfxImageMasks::Kind::colorKey;
        return true;
    }
    if (mask.isStream()) {
        if (inlineImg || !readStencilMask(std::move(mask), masks)) {
            error(errSyntaxError, getPos(), badImageParams);
            return false;
        }
    }
    // Reached with a stencil, or with no usable mask entry at all. In the second case kind is
    // still none and the image is drawn unmasked.
    return true;
}

// The geometry common to both mask streams. Their sizes reach the device beside the image's, so they are held
// to the image's limits.
bool Gfx::readMaskGeometry(Dict *maskDict, GfxImageMasks *masks)
{
    const Object widthObj = lookupAbbrev(maskDict, "Width", "W");
    const Object heightObj = lookupAbbrev(maskDict, "Height", "H");
    // Unlike the image's own size, which may be given as reals, a mask's must be integers.
    if (!widthObj.isInt() || !heightObj.isInt() || !sizeIsValid(widthObj.getInt(), heightObj.getInt())) {
        return false;
    }
    masks->width = widthObj.getInt();
    masks->height = heightObj.getInt();
    const Object interpolateObj = lookupAbbrev(maskDict, "Interpolate", "I");
    masks->interpolate = interpolateObj.isBool() && interpolateObj.getBool();
    return true;
}

bool Gfx::readSoftMask(Object &&smask, int nComps, int width, int height, GfxImageMasks *masks)
{
    // This pointer belongs to the stream in smask, so the object is moved into masks after the
    // last use of the dictionary.
    Dict *maskDict = smask.streamGetDict();
    if (!readMaskGeometry(maskDict, masks)) {
        return false;
    }
    const Object bitsObj = lookupAbbrev(maskDict, "BitsPerComponent", "BPC");
    // The depth is required here; there is no decoder report or default to fall back on.
    if (!bitsObj.isInt()) {
        return false;
    }
    // The mask's samples are its shape whatever one-component space it names; only spaces of more components
    // are refused.
    Object csObj = lookupAbbrev(maskDict, "ColorSpace", "CS");
    if (csObj.isName()) {
        Object resource = res->lookupColorSpace(csObj.getNameString());
        if (!resource.isNullObject()) {
            csObj = std::move(resource);
        }
    }
    // A missing ColorSpace is accepted, while one that is present has to parse. The parsed space
    // serves for this check and is then dropped, as the colour map below uses device grey.
    if (!csObj.isNullObject()) {
        std::unique_ptr<GfxColorSpace> maskSpace = GfxColorSpace::parse(res.get(), &csObj, out, state, 0);
        if (!maskSpace || maskSpace->getComponentCount() != 1) {
            return false;
        }
    }
    Object decode = lookupAbbrev(maskDict, "Decode", "D");
    masks->colorMap =
        std::make_unique<GfxImageColorMap>(bitsObj.getInt(), &decode, std::make_unique<GfxDeviceGrayColorSpace>());
    if (!masks->colorMap->isOk()) {
        return false;
    }
    const Object matte = maskDict->lookup("Matte");
    if (matte.isArray()) {
        // The result does not depend on this call: a Matte that does not fit is reported and the
        // mask is used without it. nComps is the component count of the image, not of the mask.
        readMatte(matte, nComps, width, height, masks);
    }
    masks->maskObj = std::move(smask);
    masks->kind = GfxImageMasks::Kind::soft;
    return true;
}

bool Gfx::readStencilMask(Object &&mask, GfxImageMasks *masks)
{
    Dict *maskDict = mask.streamGetDict();
    if (!readMaskGeometry(maskDict, masks)) {
        return false;
    }
    const Object imageMask = lookupAbbrev(maskDict, "ImageMask", "IM");
    // ImageMask must be present and true. The inversion flag is read in the same condition, so a
    // Decode that is no array also refuses the mask.
    if (!imageMask.isBool() || !imageMask.getBool() ||
        !readMaskInvert(lookupAbbrev(maskDict, "Decode", "D"), &masks->invert)) {
        return false;
    }
    masks->maskObj = std::move(mask);
    masks->kind = GfxImageMasks::Kind::stencil;
    return true;
}

//------------------------------------------------------------------------
// Inline images
//------------------------------------------------------------------------

void Gfx::opBeginImage(Object /*args*/[], int /*numArgs*/)
{
    std::unique_ptr<Stream> str = buildImageStream();
    if (!str) {
        return;
    }
    // The null ref marks an image without an object of its own. Skipping comes after drawing
    // because both read from the same content stream.
    doImage(nullptr, str.get(), true);
    skipToEndOfImage();
}

// Whatever the device read of the data, the rest up to and including the first "EI" is dropped here, so that
// the parser continues after the operator.
void Gfx::skipToEndOfImage()
{
    Stream *content = parser->getStream();
    if (!content) {
        return;
    }
    // The window of two characters moves on by one each time, so no pair is missed: in "xEEI" it
    // holds xE, EE and then EI. The end of the stream also stops the search.
    int c1 = content->getChar();
    int c2 = content->getChar();
    while (c2 != EOF && !(c1 == 'E' && c2 == 'I')) {
        c1 = c2;
        c2 = content->getChar();
    }
}

std::unique_ptr<Stream> Gfx::buildImageStream()
{
    auto dict = std::make_unique<Dict>(xref);
    Object obj = parser->getObj();
    // Keys and values are read in pairs up to the ID operator, which this loop consumes.
    while (!obj.isEOF() && !(obj.isCmd() && std::string_view(obj.getCmd()) == "ID")) {
        if (!obj.isName()) {
            error(errSyntaxError, getPos(), "Inline image dictionary key must be a name object");
            // Just the faulty object is dropped, and the next one is tried as a key.
            obj = parser->getObj();
            continue;
        }
        const std::string key = obj.getNameString();
        Object value = parser->getObj();
        if (value.isEOF() || value.isError()) {
            // Handing the value to obj lets the test after the loop see an end of file that came
            // where a value was due. After an error object, the stream is built from the entries
            // read so far.
            obj = std::move(value);
            break;
        }
        dict->add(key, std::move(value));
        obj = parser->getObj();
    }
    if (obj.isEOF()) {
        error(errSyntaxError, getPos(), "End of file in inline image");
        return nullptr;
    }
    Stream *content = parser->getStream();
    if (!content) {
        return nullptr;
    }
    auto embed = std::make_unique<EmbedStream>(content, Object(std::move(dict)), false, 0, true);
    // Fetched in a statement of its own, because in the call below embed may be moved from before
    // a second argument using it is evaluated.
    Dict *embedDict = embed->getDict();
    return Stream::addFilters(std::move(embed), embedDict);
}

void Gfx::opImageData(Object /*args*/[], int /*numArgs*/)
{
    // buildImageStream consumes the ID of an inline image, so this handler runs for one that no BI
    // led up to.
    error(errInternal, getPos(), "Got 'ID' operator");
}

void Gfx::opEndImage(Object /*args*/[], int /*numArgs*/)
{
    // skipToEndOfImage reads the closing EI as plain characters, so the parser delivers this
    // operator just when it stands outside that pairing.
    error(errInternal, getPos(), "Got 'EI' operator");
}
