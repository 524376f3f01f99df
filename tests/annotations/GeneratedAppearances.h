#ifndef CORVANE_TESTS_ANNOTATIONS_GENERATEDAPPEARANCES_H
#define CORVANE_TESTS_ANNOTATIONS_GENERATEDAPPEARANCES_H

// Documents of annotations that generate their appearances, and readers of what they generated.

#include <memory>
#include <string>
#include <vector>

#include "annotations/Annot.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"
#include "tests/support/StreamReading.h"

namespace generated {

// One 200 × 200 page (object 3) listing the annotations given as objects 4, 5, ..., then the further objects.
inline std::unique_ptr<PDFDoc> pageOf(const std::vector<std::string> &annots,
                                      const std::vector<std::string> &extra = {}, const std::string &pageEntries = "")
{
    std::string list;
    for (size_t i = 0; i < annots.size(); ++i) {
        list += std::to_string(4 + i) + " 0 R ";
    }
    std::vector<std::string> bodies = annots;
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return testsupport::openPdf(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + list + "] " + pageEntries + " >>"}, "",
        bodies));
}

inline Annot *annotOf(PDFDoc *doc, int i = 0)
{
    return doc->getPage(1)->getAnnots()->getAnnot(i);
}

// Draws the page for viewing; what the device was asked to do.
inline std::vector<std::string> drawPage(PDFDoc *doc)
{
    testsupport::RecordingOutputDev dev;
    doc->displayPage(&dev, 1, 72, 72, 0, true, false, false);
    return dev.drawingCalls();
}

inline std::string contentOf(const Object &stream)
{
    return stream.isStream() ? testsupport::readByChar(stream.getStream())
                             : "(" + std::string(stream.getTypeName()) + ")";
}

// An entry of the form's resources, e.g. resourceOf(form, "XObject", "Fm0").
inline Object resourceOf(const Object &form, const char *category, const char *name)
{
    if (!form.isStream()) {
        return Object(objNull);
    }
    const Object resources = form.streamGetDict()->lookup("Resources");
    if (!resources.isDictObject()) {
        return Object(objNull);
    }
    const Object entries = resources.dictLookupFetched(category);
    return entries.isDictObject() ? entries.dictLookupFetched(name) : Object(objNull);
}

inline std::string entryOf(const Annot &annot, const char *key)
{
    return testsupport::printObject(annot.getAnnotObj().dictLookupUnfetched(key));
}

inline bool isMarkedModified(PDFDoc *doc, const Annot &annot)
{
    return doc->getXRef()->getEntry(annot.getRef().num)->getFlag(XRefEntry::Updated);
}

} // namespace generated

#endif
