// OPI comments around the XObjects that name a high-resolution image for a prepress server, versions 2.0 and
// 1.3.

#include <cstdio>

#include "base/GooString.h"
#include "objects/Dict.h"
#include "document/DocumentFiles.h"
#include "graphics/GfxState.h"
#include "postscript/PSOutputDev.h"

namespace {

// The numbers of an array of exactly n numbers (integers only when asked), or false.
bool readNumbers(const Dict *dict, const char *key, int n, bool integers, double *out)
{
    // A missing key, a value of another type and an array of the wrong length all give false, so
    // callers can leave out the comment without telling these cases apart.
    Object arr = dict->lookup(key);
    if (!arr.isArray() || arr.arrayGetLength() != n) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        Object v = arr.getArrayItem(i);
        // Entries before a bad one have already been copied to out, so out may be read only after
        // a true result: [10 20 (a) 40] stores two numbers and then returns false.
        if (integers ? !v.isInt() : !v.isNum()) {
            return false;
        }
        out[i] = v.getNumber();
    }
    return true;
}

// The callers pass values that readNumbers accepted with integers set, so the cast drops no
// fraction.
int toInt(double v)
{
    return static_cast<int>(v);
}

} // namespace

// Writes text into a comment line, with bytes below 0x20 turned into a backslash and three octal
// digits. A raw newline would end the comment and leave the rest of the text to be read as
// PostScript; byte 10 goes out as \012 instead.
void PSOutputDev::writeOPIString(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    // A backslash, three digits and the terminating zero fill the five bytes. The largest byte
    // escaped is 31, written 037.
    char octal[5];
    for (const char ch : s) {
        // Where char is signed, a byte such as 0xE9 would be negative without the cast, pass the
        // test below and be escaped by mistake.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20) {
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out.push_back(ch);
        }
    }
    writePS(out);
}

// A 2.0 dictionary wins, and 1.3 is looked up only without one. opiEnd repeats the same tests, so
// the two must change together, or a gsave or save would be left without its match.
void PSOutputDev::opiBegin(GfxState *state, Dict *opiDict)
{
    if (!opiComments || !opiDict) {
        return;
    }
    Object dict = opiDict->lookup("2.0");
    if (dict.isDictObject()) {
        opiBegin20(state, dict.getDictPtr());
        return;
    }
    dict = opiDict->lookup("1.3");
    if (dict.isDictObject()) {
        opiBegin13(state, dict.getDictPtr());
    }
}

// An entry of an unexpected type loses its own comment and leaves the others alone. The method
// returns with a gsave and an included-image section open, which opiEnd closes after the image.
void PSOutputDev::opiBegin20(GfxState * /*state*/, Dict *dict)
{
    writePS("%%BeginOPI: 2.0\n");
    writePS("%%Distilled\n");

    Object fileSpec = dict->lookup("F");
    Object fileName = getFileSpecNameObject(fileSpec);
    if (fileName.isString()) {
        writePS("%%ImageFileName: ");
        writeOPIString(fileName.getString()->toStr());
        writePS("\n");
    }
    Object obj = dict->lookup("MainImage");
    if (obj.isString()) {
        writePS("%%MainImage: ");
        writeOPIString(obj.getString()->toStr());
        writePS("\n");
    }
    double v[4];
    if (readNumbers(dict, "Size", 2, false, v)) {
        writePSFmt("%%ImageDimensions: {0:.6g} {1:.6g}\n", v[0], v[1]);
    }
    if (readNumbers(dict, "CropRect", 4, false, v)) {
        writePSFmt("%%ImageCropRect: {0:.6g} {1:.6g} {2:.6g} {3:.6g}\n", v[0], v[1], v[2], v[3]);
    }
    obj = dict->lookup("Overprint");
    if (obj.isBool()) {
        writePSFmt("%%ImageOverprint: {0:s}\n", obj.getBool() ? "true" : "false");
    }
    obj = dict->lookup("Inks");
    if (obj.isName()) {
        writePS("%%ImageInks: ");
        writeOPIString(obj.getNameString());
        writePS("\n");
    } else if (obj.isArray() && obj.arrayGetLength() >= 1) {
        Object first = obj.getArrayItem(0);
        if (first.isName()) {
            writePS("%%ImageInks: ");
            writeOPIString(first.getNameString());
            writePSFmt(" {0:d}", (obj.arrayGetLength() - 1) / 2);
            // After the name come pairs of ink and amount. With 6 entries the count is (6 - 1) / 2
            // = 2, the pairs start at 1 and 3, and the unpaired entry at 5 is left out.
            for (int i = 1; i + 1 < obj.arrayGetLength(); i += 2) {
                Object ink = obj.getArrayItem(i);
                Object amount = obj.getArrayItem(i + 1);
                if (ink.isString() && amount.isNum()) {
                    writePS(" ");
                    writePSString(ink.getString()->toStr());
                    writePSFmt(" {0:.6g}", amount.getNumber());
                }
            }
            writePS("\n");
        }
    }

    writePS("gsave\n");
    writePS("%%BeginIncludedImage\n");

    if (readNumbers(dict, "IncludedImageDimensions", 2, true, v)) {
        writePSFmt("%%IncludedImageDimensions: {0:d} {1:d}\n", toInt(v[0]), toInt(v[1]));
    }
    obj = dict->lookup("IncludedImageQuality");
    if (obj.isNum()) {
        writePSFmt("%%IncludedImageQuality: {0:.6g}\n", obj.getNumber());
    }
    ++opi20Depth;
}

// The matrix current on entry is kept in opiMatrix2 while opiMatrix is in force for the comments,
// and is put back before the image is drawn. The save pairs with the restore in opiEnd.
void PSOutputDev::opiBegin13(GfxState *state, Dict *dict)
{
    writePS("save\n");
    writePS("/opiMatrix2 matrix currentmatrix def\n");
    writePS("opiMatrix setmatrix\n");

    Object fileSpec = dict->lookup("F");
    Object fileName = getFileSpecNameObject(fileSpec);
    if (fileName.isString()) {
        writePS("%ALDImageFileName: ");
        writeOPIString(fileName.getString()->toStr());
        writePS("\n");
    }
    double v[8];
    if (readNumbers(dict, "CropRect", 4, true, v)) {
        writePSFmt("%ALDImageCropRect: {0:d} {1:d} {2:d} {3:d}\n", toInt(v[0]), toInt(v[1]), toInt(v[2]),
                   toInt(v[3]));
    }
    Object obj = dict->lookup("Color");
    if (obj.isArray() && obj.arrayGetLength() == 5) {
        double c[4];
        bool ok = true;
        // The loop stops at the first entry that is not a number and leaves the rest of c unset,
        // which is why c is read only when ok holds.
        for (int i = 0; ok && i < 4; ++i) {
            Object n = obj.getArrayItem(i);
            ok = n.isNum();
            if (ok) {
                c[i] = n.getNumber();
            }
        }
        Object name = obj.getArrayItem(4);
        if (ok && name.isString()) {
            writePSFmt("%ALDImageColor: {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", c[0], c[1], c[2], c[3]);
            writePSString(name.getString()->toStr());
            writePS("\n");
        }
    }
    obj = dict->lookup("ColorType");
    if (obj.isName()) {
        writePS("%ALDImageColorType: ");
        writeOPIString(obj.getNameString());
        writePS("\n");
    }
    if (readNumbers(dict, "CropFixed", 4, false, v)) {
        writePSFmt("%ALDImageCropFixed: {0:.6g} {1:.6g} {2:.6g} {3:.6g}\n", v[0], v[1], v[2], v[3]);
    }
    obj = dict->lookup("GrayMap");
    if (obj.isArray()) {
        // The whole map is checked before the first byte is written, so a bad entry cannot leave
        // half a comment in the output.
        bool allInts = true;
        for (int i = 0; allInts && i < obj.arrayGetLength(); ++i) {
            allInts = obj.getArrayItem(i).isInt();
        }
        if (allInts) {
            writePS("%ALDImageGrayMap:");
            for (int i = 0; i < obj.arrayGetLength(); ++i) {
                // Sixteen values go on a line and the rest on %%+ continuation lines: 40 values
                // give lines of 16, 16 and 8. Testing i > 0 avoids a break before the first value.
                if (i > 0 && i % 16 == 0) {
                    writePS("\n%%+");
                }
                writePSFmt(" {0:d}", obj.getArrayItem(i).getInt());
            }
            writePS("\n");
        }
    }
    obj = dict->lookup("ID");
    if (obj.isString()) {
        writePS("%ALDImageID: ");
        writeOPIString(obj.getString()->toStr());
        writePS("\n");
    }
    if (readNumbers(dict, "ImageType", 2, true, v)) {
        writePSFmt("%ALDImageType: {0:d} {1:d}\n", toInt(v[0]), toInt(v[1]));
    }
    obj = dict->lookup("Overprint");
    if (obj.isBool()) {
        writePSFmt("%ALDImageOverprint: {0:s}\n", obj.getBool() ? "true" : "false");
    }
    if (readNumbers(dict, "Position", 8, false, v)) {
        // Position is four x y pairs in user space, so the corners are transformed one pair at a
        // time.
        double p[8];
        for (int i = 0; i < 8; i += 2) {
            opiTransform(state, v[i], v[i + 1], &p[i], &p[i + 1]);
        }
        writePSFmt("%ALDImagePosition: {0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g} {6:.6g} {7:.6g}\n", p[0], p[1],
                   p[2], p[3], p[4], p[5], p[6], p[7]);
    }
    if (readNumbers(dict, "Resolution", 2, false, v)) {
        writePSFmt("%ALDImageResolution: {0:.6g} {1:.6g}\n", v[0], v[1]);
    }
    if (readNumbers(dict, "Size", 2, true, v)) {
        writePSFmt("%ALDImageDimensions: {0:d} {1:d}\n", toInt(v[0]), toInt(v[1]));
    }
    obj = dict->lookup("Tint");
    if (obj.isNum()) {
        writePSFmt("%ALDImageTint: {0:.6g}\n", obj.getNumber());
    }
    obj = dict->lookup("Transparency");
    if (obj.isBool()) {
        writePSFmt("%ALDImageTransparency: {0:s}\n", obj.getBool() ? "true" : "false");
    }

    writePS("%%BeginObject: image\n");
    writePS("opiMatrix2 setmatrix\n");
    ++opi13Depth;
}

// Applies the CTM, then the shift by tx and ty, then the page rotation, then the scale; the steps
// do not commute. With an identity CTM, no shift, rotate 90 and both scales 2, (10, 20) turns into
// (-20, 10) and then (-40, 20).
void PSOutputDev::opiTransform(GfxState *state, double x0, double y0, double *x1, double *y1) const
{
    const double *m = state->getCTM();
    const double u = m[0] * x0 + m[2] * y0 + m[4] + tx;
    const double v = m[1] * x0 + m[3] * y0 + m[5] + ty;
    double ru = u, rv = v;
    if (rotate == 90) {
        ru = -v;
        rv = u;
    } else if (rotate == 180) {
        ru = -u;
        rv = -v;
    } else if (rotate == 270) {
        ru = v;
        rv = -u;
    }
    *x1 = xScale * ru;
    *y1 = yScale * rv;
}

// Must get the same dictionary as opiBegin, because the version is looked up again and not
// remembered. A dictionary with neither version writes nothing in both methods, so they still
// balance.
void PSOutputDev::opiEnd(GfxState * /*state*/, Dict *opiDict)
{
    if (!opiComments || !opiDict) {
        return;
    }
    Object dict = opiDict->lookup("2.0");
    if (dict.isDictObject()) {
        writePS("%%EndIncludedImage\n");
        writePS("%%EndOPI\n");
        writePS("grestore\n");
        --opi20Depth;
        return;
    }
    dict = opiDict->lookup("1.3");
    if (dict.isDictObject()) {
        writePS("%%EndObject\n");
        writePS("restore\n");
        --opi13Depth;
    }
}
