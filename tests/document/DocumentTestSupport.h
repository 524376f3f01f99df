#ifndef CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H
#define CORVANE_TESTS_DOCUMENT_DOCUMENTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "tests/document/ErrorLog.h"
#include "tests/support/PdfBuilder.h"
#include "document/PDFDoc.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace doctest {

using testsupport::buildPagesPdf;
using testsupport::buildPdf;
using testsupport::openPdf;
using testsupport::PdfSpec;
using testsupport::plainPage;

} // namespace doctest

#endif
