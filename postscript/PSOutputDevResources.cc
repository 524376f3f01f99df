// The resources set up once per document before the first page: the walk over resource dictionaries with its
// cycle guards, image data preloaded as arrays of strings, and form XObjects as procedures.

#include <array>
#include <memory>

#include "base/Error.h"
#include "objects/Dict.h"
#include "document/PDFDoc.h"
#include "filters/Encoders.h"
#include "filters/FlateEncoder.h"
#include "fonts/GfxFontDict.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxImageColorMap.h"
#include "interpreter/Gfx.h"
#include "postscript/PSImageData.h"
#include "postscript/PSOutputDev.h"

//------------------------------------------------------------------------
// The walk
//------------------------------------------------------------------------

void PSOutputDev::setupResources(Dict *resDict)
{
    setupFonts(resDict);
    setupImages(resDict);
    setupForms(resDict);

    // Values are taken unresolved, so that an object reached twice (shared by pages, or looping back) is
    // walked once.
    auto walk = [&](const char *key, bool circularIsWarning) {
        Object dictObj = resDict->lookup(key);
        if (!dictObj.isDictObject()) {
            return;
        }
        Dict *dict = dictObj.getDictPtr();
        for (int i = 0; i < dict->getLength(); ++i) {
            const Object &valNF = dict->getValNF(i);
            if (valNF.isRefObject()) {
                if (visitedResources.contains(valNF.getRefNumber())) {
                    continue;
                }
                visitedResources.insert(valNF.getRefNumber());
            }
            Object val = dict->getVal(i);
            if (!val.isStream()) {
                continue;
            }
            Ref resRef = Ref::INVALID();
            Object res = val.streamGetDict()->lookup("Resources", &resRef);
            if (!res.isDictObject()) {
                continue;
            }
            if (resRef != Ref::INVALID()) {
                if (visitedResources.contains(resRef.num)) {
                    if (circularIsWarning) {
                        error(errSyntaxWarning, -1, "PSOutputDev::setupResources: Circular resources found.");
                    } else {
                        error(errSyntaxError, -1, "loop in Resources (numObj: {0:d})", resRef.num);
                    }
                    continue;
                }
                visitedResources.insert(resRef.num);
            }
            setupResources(res.getDictPtr());
        }
    };
    walk("XObject", false);
    // A pattern's cell becomes a procedure that runs later, so its images cannot be read from the file then.
    // Restored rather than cleared: a pattern met inside another's resources is still inside the outer one.
    const bool wasInside = insideProcedure;
    insideProcedure = true;
    walk("Pattern", true);
    insideProcedure = wasInside;
}

void PSOutputDev::setupFonts(Dict *resDict)
{
    Ref fontDictRef = Ref::INVALID();
    Object fontDictObj = resDict->lookup("Font", &fontDictRef);
    if (!fontDictObj.isDictObject()) {
        return;
    }
    GfxFontDict fonts(xref, fontDictRef, fontDictObj.getDictPtr());
    for (int i = 0; i < fonts.getNumFonts(); ++i) {
        if (const std::shared_ptr<GfxFont> &font = fonts.getFont(i)) {
            setupFont(font.get(), resDict);
        }
    }
}

// Calls fn(reference, stream) for every XObject entry of the subtype, reporting those without a reference.
template<class Fn> void PSOutputDev::forEachXObject(Dict *resDict, const char *subtype, const char *directMessage, Fn fn)
{
    Object xObjDict = resDict->lookup("XObject");
    if (!xObjDict.isDictObject()) {
        return;
    }
    Dict *dict = xObjDict.getDictPtr();
    for (int i = 0; i < dict->getLength(); ++i) {
        Object xObj = dict->getVal(i);
        if (!xObj.isStream() || !xObj.streamGetDict()->lookup("Subtype").isNameEqual(subtype)) {
            continue;
        }
        const Object &ref = dict->getValNF(i);
        if (!ref.isRefObject()) {
            error(errSyntaxError, -1, directMessage);
            continue;
        }
        fn(ref.getRefValue(), xObj);
    }
}

void PSOutputDev::setupImages(Dict *resDict)
{
    if (!(mode == psOutModeForm || insideProcedure || preloadResources)) {
        return;
    }
    forEachXObject(resDict, "Image", "Image in resource dict is not an indirect reference",
                   [this](Ref imageRef, Object &xObj) {
                       if (!preloadedImages.insert(imageRef).second) {
                           return;
                       }
                       setupImage(imageRef, xObj.getStream(), false, nullptr, 0, 0);
                       if (isLevel3()) {
                           Object mask = xObj.streamGetDict()->lookup("Mask");
                           if (mask.isStream()) {
                               setupImage(imageRef, mask.getStream(), true, nullptr, 0, 0);
                           }
                       }
                   });
}

void PSOutputDev::setupForms(Dict *resDict)
{
    if (!preloadResources) {
        return;
    }
    forEachXObject(resDict, "Form", "Form in resource dict is not an indirect reference",
                   [this](Ref formRef, Object &xObj) { setupForm(formRef, &xObj); });
}

//------------------------------------------------------------------------
// One image's data array
//------------------------------------------------------------------------

void PSOutputDev::setupImage(Ref id, Stream *str, bool mask, GfxImageColorMap *colorMap, int width, int height)
{
    const bool deviceN = colorMap && colorMap->getColorSpace()->getKind() == csDeviceN;
    bool useASCIIHex = true;
    bool useLZWOrRLE = false;
    PSImageChain chain;
    Stream *source = str;
    if (isLevel1()) {
        useASCIIHex = true;
    } else if (decodePreloadedImages) {
        useASCIIHex = hexEncoding;
    } else {
        useASCIIHex = hexEncoding;
        const std::optional<std::string> filters = str->getPSFilter(isLevel3() ? 3 : 2, "");
        if (filters && !deviceN) {
            source = str->getUndecodedStream();
        } else {
            if (deviceN && !isLevel3()) {
                source = chain.add(std::make_unique<DeviceNRecoder>(source, width, height, colorMap));
            }
            if (isLevel3() && flateAllowed) {
                source = chain.add(std::make_unique<FlateEncoder>(source));
            } else if (lzwAllowed) {
                source = chain.add(std::make_unique<LZWEncoder>(source));
                useLZWOrRLE = true;
            } else {
                source = chain.add(std::make_unique<RunLengthEncoder>(source));
                useLZWOrRLE = true;
            }
        }
    }
    if (useASCIIHex) {
        source = chain.add(std::make_unique<ASCIIHexEncoder>(source));
    } else {
        source = chain.add(std::make_unique<ASCII85Encoder>(source));
    }

    // The first pass only counts the strings, so that no image is ever held whole.
    PSStringSplitter splitter(useASCIIHex);
    if (!source->rewind()) {
        str->close();
        return;
    }
    const long long closedStrings = splitter.countStrings(source);
    str->close();
    const long long strings = closedStrings + 1 + (useLZWOrRLE ? 1 : 0);
    if (!source->rewind()) {
        str->close();
        return;
    }
    const char *prefix = mask ? "Mask" : "Im";
    writePSFmt("{0:d} array dup /{1:s}Data_{2:d}_{3:d} exch def\n", static_cast<int>(strings / 65535 + 1), prefix,
               id.num, id.gen);
    PSStringArrayWriter writer(this, strings, useASCIIHex);
    splitter.writeStrings(source, writer);
    str->close();
    writer.finish(useLZWOrRLE);
}

//------------------------------------------------------------------------
// One form as a procedure
//------------------------------------------------------------------------

void PSOutputDev::setupForm(Ref id, Object *xObj)
{
    for (const Ref &r : preloadedForms) {
        if (r == id) {
            return;
        }
    }
    preloadedForms.push_back(id);

    Dict *dict = xObj->streamGetDict();
    std::array<double, 4> bbox;
    Object bboxObj = dict->lookup("BBox");
    bool bboxOk = bboxObj.isArray() && bboxObj.arrayGetLength() == 4;
    for (int i = 0; bboxOk && i < 4; ++i) {
        Object v = bboxObj.getArrayItem(i);
        bboxOk = v.isNum();
        if (bboxOk) {
            bbox[static_cast<size_t>(i)] = v.getNumber();
        }
    }
    if (!bboxOk) {
        error(errSyntaxError, -1, "Bad form bounding box");
        return;
    }
    std::array<double, 6> m = {1, 0, 0, 1, 0, 0};
    Object matrixObj = dict->lookup("Matrix");
    if (matrixObj.isArray() && matrixObj.arrayGetLength() == 6) {
        std::array<double, 6> read;
        bool matrixOk = true;
        for (int i = 0; matrixOk && i < 6; ++i) {
            Object v = matrixObj.getArrayItem(i);
            matrixOk = v.isNum();
            if (matrixOk) {
                read[static_cast<size_t>(i)] = v.getNumber();
            }
        }
        if (matrixOk) {
            m = read;
        }
    }
    Object resObj = dict->lookup("Resources");
    Dict *resDict = resObj.isDictObject() ? resObj.getDictPtr() : nullptr;

    writePSFmt("/f_{0:d}_{1:d} {{\n", id.num, id.gen);
    writePS("q\n");
    writePSFmt("[{0:.6gs} {1:.6gs} {2:.6gs} {3:.6gs} {4:.6gs} {5:.6gs}] cm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    const PDFRectangle box(bbox[0], bbox[1], bbox[2], bbox[3]);
    {
        // The procedure runs later, when the file has moved on.
        const bool wasInside = insideProcedure;
        insideProcedure = true;
        formsBeingWritten.push_back(id);
        Gfx gfx(doc, this, resDict, &box, &box);
        gfx.display(xObj);
        formsBeingWritten.pop_back();
        insideProcedure = wasInside;
    }
    writePS("Q\n");
    writePS("} def\n");
}

//------------------------------------------------------------------------
// Preloaded forms and PostScript XObjects on the page
//------------------------------------------------------------------------

void PSOutputDev::drawForm(Ref id)
{
    // Each form procedure is written by its own interpreter, which cannot see that the procedure calling it is
    // already running; a call whose target leads back to the procedure being written would recurse without end
    // on the printer, so it is left out, as an interpreter leaves out a form already in progress.
    if (!formsBeingWritten.empty()) {
        const Ref caller = formsBeingWritten.back();
        if (procedureReaches(formCalls, id, caller)) {
            return;
        }
        formCalls[caller].insert(id);
    }
    writePSFmt("f_{0:d}_{1:d}\n", id.num, id.gen);
}

void PSOutputDev::psXObject(Stream *psStream, Stream *level1Stream)
{
    Stream *str = isLevel1() && level1Stream ? level1Stream : psStream;
    if (!str->rewind()) {
        return;
    }
    // The XObject is the document's own PostScript, copied as it is.
    std::string buf;
    buf.resize(4096);
    for (;;) {
        const int n = str->getChars(static_cast<int>(buf.size()), reinterpret_cast<unsigned char *>(buf.data()));
        if (n <= 0) {
            break;
        }
        writePSBuf(buf.data(), static_cast<size_t>(n));
    }
    str->close();
}
