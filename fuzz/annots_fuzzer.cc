// Opens arbitrary bytes as a document and reads, draws and changes the annotations of its first pages: the list
// and its factory, every shared entry, the appearance streams of each kind and state, visibility and rotation,
// drawing through a device that does nothing (which generates the appearances some subtypes lack), and the
// setters, those of the subtypes too, invalidation (with its walk over every page for shared streams) and removal
// from the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/AnnotGeometry.h"
#include "annotations/AnnotInk.h"
#include "annotations/AnnotTextMarkup.h"
#include "annotations/Annots.h"
#include "base/Error.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/OutputDev.h"
#include "objects/Stream.h"

namespace {

void quiet(ErrorCategory, Goffset, const char *) {}

class NullOutputDev : public OutputDev
{
public:
    bool usesTopDownYAxis() override { return true; }
    bool prefersDrawChar() override { return false; }
    bool interpretsType3Glyphs() override { return true; }
};

// Bounds that keep one input fast.
constexpr int maxPages = 8;
constexpr int maxAnnots = 64;

void read(Annot *annot)
{
    annot->getRect();
    annot->getContents();
    annot->isVisible(false);
    annot->isVisible(true);
    annot->getRotation();
    annot->getAppearance();
    annot->getAppearanceResDict();
    if (const AnnotAppearanceStreams *streams = annot->getAppearStreams()) {
        const int states = std::min(streams->getNumStates(), maxAnnots);
        for (int i = 0; i <= states; ++i) {
            const std::optional<std::string> key = streams->getStateKey(i);
            for (auto kind : {AnnotAppearanceStreams::appearNormal, AnnotAppearanceStreams::appearRollover,
                              AnnotAppearanceStreams::appearDown}) {
                streams->getStream(kind, key ? key->c_str() : "Off");
            }
        }
        streams->referencesStream({1, 0});
    }
}

// The setters of the subtypes that generate appearances, each regenerating at the next draw or at once.
void changeSubtype(Annot *annot, int i)
{
    if (auto *markup = dynamic_cast<AnnotTextMarkup *>(annot)) {
        markup->setType(i % 2 ? Annot::typeSquiggly : Annot::typeHighlight);
        if (const AnnotQuadrilaterals *q = markup->getQuadrilaterals(); q && q->getQuadrilateralsLength() > 0) {
            auto quads = std::make_unique<AnnotQuadrilaterals::AnnotQuadrilateral[]>(1);
            quads[0] = {q->getX1(0), q->getY1(0), q->getX2(0) * 2, q->getY2(0),
                        q->getX3(0), q->getY3(0), q->getX4(0) * 2, q->getY4(0)};
            markup->setQuadrilaterals(AnnotQuadrilaterals(std::move(quads), 1));
        }
    } else if (auto *polygon = dynamic_cast<AnnotPolygon *>(annot)) {
        polygon->setType(i % 2 ? Annot::typePolygon : Annot::typePolyLine);
        polygon->setStartEndStyle(static_cast<AnnotLineEndingStyle>(i % 10), static_cast<AnnotLineEndingStyle>(i % 7));
        polygon->setVertices(*polygon->getVertices());
    } else if (auto *geometry = dynamic_cast<AnnotGeometry *>(annot)) {
        geometry->setInteriorColor(i % 2 ? std::make_unique<AnnotColor>(0, 1, 0) : nullptr);
    } else if (auto *ink = dynamic_cast<AnnotInk *>(annot)) {
        ink->setDrawBelow(!ink->getDrawBelow());
        std::vector<std::unique_ptr<AnnotPath>> strokes;
        for (const std::unique_ptr<AnnotPath> &path : ink->getInkList()) {
            strokes.push_back(path ? std::make_unique<AnnotPath>(std::vector<AnnotCoord>(path->getCoords())) : nullptr);
        }
        ink->setInkList(strokes);
    }
}

void change(Page *page, const std::shared_ptr<Annot> &annot, int i)
{
    changeSubtype(annot.get(), i);
    if (const AnnotAppearanceStreams *streams = annot->getAppearStreams()) {
        if (std::optional<std::string> key = streams->getStateKey(0)) {
            annot->setAppearanceState(key->c_str());
        }
    }
    switch (i % 4) {
    case 0:
        annot->setFlags(annot->getFlags() ^ Annot::flagNoRotate);
        annot->setContents(std::make_unique<GooString>("x"));
        break;
    case 1:
        annot->setColor(std::make_unique<AnnotColor>(0.5));
        break;
    case 2:
        annot->invalidateAppearance();
        break;
    default:
        page->removeAnnot(annot);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setErrorCallback(&quiet);
    std::vector<char> bytes(data, data + size);
    PDFDoc doc(std::make_unique<AutoFreeMemStream>(std::move(bytes), Object(objNull)));
    if (!doc.isOk()) {
        return 0;
    }
    const int pages = std::min(doc.getNumPages(), maxPages);
    NullOutputDev dev;
    for (int pageNum = 1; pageNum <= pages; ++pageNum) {
        Page *page = doc.getPage(pageNum);
        Annots *annots = page ? page->getAnnots() : nullptr;
        if (!annots) {
            continue;
        }
        const int n = std::min(annots->getNumAnnots(), maxAnnots);
        for (int i = 0; i < n; ++i) {
            read(annots->getAnnot(i));
        }
        doc.displayPage(&dev, pageNum, 18, 18, 0, true, false, pageNum % 2 == 0);
        // Copied: removal changes the list.
        const std::vector<std::shared_ptr<Annot>> list(annots->getAnnots().begin(), annots->getAnnots().begin() + n);
        for (size_t i = 0; i < list.size(); ++i) {
            change(page, list[i], static_cast<int>(i));
        }
        doc.displayPage(&dev, pageNum, 18, 18, 0, true, false, false);
    }
    return 0;
}
