#ifndef CORVANE_TESTS_FRONTEND_QT6_CORERENDER_H
#define CORVANE_TESTS_FRONTEND_QT6_CORERENDER_H

// What renderToImage promises to equal: the core raster device run by hand with the document's settings.

#include <algorithm>
#include <cstring>
#include <string>

#include <QColor>
#include <QImage>

#include "document/PDFDoc.h"
#include "frontend-qt6/Document.h"
#include "raster/DadazuBitmap.h"
#include "raster/DadazuOutputDev.h"

namespace frontendtest {

struct CoreRender
{
    QColor paper = Qt::white;
    Corvane::Document::RenderHints hints;
    double dpi = 72;
    int x = -1, y = -1, w = -1, h = -1;
    int rotate = 0; // degrees
};

// XBGR8 (or DeviceN8 with a CMYK paper for overprint preview), rows padded to 4, the paper unless it is
// ignored, top-down, the thin-line mode, anti-aliasing and hinting of the hints; then the bitmap converted to
// XBGR, opaque or premultiplied, and copied into an image.
inline QImage renderWithCoreDevice(PDFDoc *doc, int pageNum, const CoreRender &o)
{
    using Corvane::Document;
    const bool overprint = o.hints & Document::OverprintPreview;
    const bool noPaper = o.hints & Document::IgnorePaperColor;
    unsigned char paper[dadazuMaxColorComps] = {};
    const int r = o.paper.red(), g = o.paper.green(), b = o.paper.blue();
    if (overprint) {
        const int m = std::max({r, g, b});
        const int cmyk[4] = {m - r, m - g, m - b, 255 - m};
        std::copy(cmyk, cmyk + 4, paper);
    } else {
        paper[0] = static_cast<unsigned char>(r);
        paper[1] = static_cast<unsigned char>(g);
        paper[2] = static_cast<unsigned char>(b);
    }
    const DadazuThinLineMode thin = (o.hints & Document::ThinLineSolid)   ? dadazuThinLineSolid
                                    : (o.hints & Document::ThinLineShape) ? dadazuThinLineShape
                                                                          : dadazuThinLineDefault;
    DadazuOutputDev dev(overprint ? dadazuModeDeviceN8 : dadazuModeXBGR8, 4, noPaper ? nullptr : paper, true, thin,
                        overprint);
    dev.setFontAntialias(o.hints & Document::TextAntialiasing);
    dev.setVectorAntialias(o.hints & Document::VectorAntialiasing);
    dev.setFreeTypeHinting(o.hints & Document::TextHinting, o.hints & Document::TextSlightHinting);
    dev.startDoc(doc);
    doc->displayPageSlice(&dev, pageNum, o.dpi, o.dpi, o.rotate, false, true, false, o.x, o.y, o.w, o.h);
    DadazuBitmap *bitmap = dev.getBitmap();
    if (!bitmap->convertToXBGR(noPaper ? DadazuBitmap::conversionAlphaPremultiplied : DadazuBitmap::conversionOpaque)) {
        return QImage();
    }
    return QImage(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(),
                  noPaper ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .copy();
}

// Empty when both images hold the same bytes (the fourth byte of each pixel included), else where they differ.
inline std::string byteDifference(const QImage &ours, const QImage &core)
{
    if (ours.isNull() || core.isNull()) {
        return std::string("a null image: ours ") + (ours.isNull() ? "null" : "not null") + ", the core's " +
               (core.isNull() ? "null" : "not null");
    }
    if (ours.size() != core.size() || ours.format() != core.format()) {
        return "size or format: ours " + std::to_string(ours.width()) + "x" + std::to_string(ours.height()) +
               " format " + std::to_string(ours.format()) + ", the core's " + std::to_string(core.width()) + "x" +
               std::to_string(core.height()) + " format " + std::to_string(core.format());
    }
    const size_t rowBytes = static_cast<size_t>(ours.width()) * 4;
    for (int y = 0; y < ours.height(); ++y) {
        const uchar *a = ours.constScanLine(y), *b = core.constScanLine(y);
        if (std::memcmp(a, b, rowBytes) != 0) {
            size_t i = 0;
            while (a[i] == b[i]) {
                ++i;
            }
            return "row " + std::to_string(y) + ", pixel " + std::to_string(i / 4) + ", byte " + std::to_string(i % 4) +
                   ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
        }
    }
    return std::string();
}

} // namespace frontendtest

#endif
