#ifndef CORVANE_TESTS_FORMS_FORMTESTSUPPORT_H
#define CORVANE_TESTS_FORMS_FORMTESTSUPPORT_H

// Small form files for the form tests, and a compact picture of a field tree to compare with.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/PDFDoc.h"
#include "forms/FormField.h"
#include "forms/FormWidget.h"
#include "tests/support/PdfBuilder.h"

namespace formtest {

// Object 1 is the catalog, 2 the pages, 3 the page (with `pageEntries`), 4 the AcroForm dictionary; the
// objects given are 5, 6, ...
inline std::string formFile(const std::string &acroForm, const std::vector<std::string> &objects,
                            const std::string &pageEntries = "")
{
    testsupport::PdfSpec spec;
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageEntries + " >>", acroForm};
    spec.bodies.insert(spec.bodies.end(), objects.begin(), objects.end());
    return testsupport::buildPdf(spec);
}

inline std::unique_ptr<PDFDoc> openForm(const std::string &acroForm, const std::vector<std::string> &objects,
                                        const std::string &pageEntries = "")
{
    return testsupport::openPdf(formFile(acroForm, objects, pageEntries));
}

// A field as its object number, then its widgets' object numbers in brackets (a terminal field) or its
// children in braces: "5{6[6] 7[8 9]}".
inline std::string describe(const FormField *field)
{
    std::string text = std::to_string(field->getFieldRef().num);
    if (field->isTerminal()) {
        text += "[";
        for (int i = 0; i < field->getWidgetCount(); ++i) {
            text += (i ? " " : "") + std::to_string(field->getWidgetAt(i)->getWidgetRef().num);
        }
        return text + "]";
    }
    if (field->getChildCount() > 0) {
        text += "{";
        for (int i = 0; i < field->getChildCount(); ++i) {
            text += (i ? " " : "") + describe(field->getChildAt(i));
        }
        text += "}";
    }
    return text;
}

// A text string's bytes written so that UTF-16BE shows: bytes outside printable ASCII as \xNN.
inline std::string visible(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

} // namespace formtest

#endif
