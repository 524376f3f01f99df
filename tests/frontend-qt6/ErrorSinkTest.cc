/*
 * Checks the texts that the core's diagnostics become on their way to the frontend's error
 * callback. A capture object collects those texts together with the closure value registered
 * beside the callback. One test provokes real messages by loading a missing file and a malformed
 * document; the others call the routing function directly. Each test sets up its capture before it
 * triggers a message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base/Error.h"
#include "fonts/GlobalParams.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/DocumentData.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Document;

TEST(ErrorSink, TheFirstDocumentRoutesTheCoresDiagnostics)
{
    // No other holder of the configuration lives, so the document's own callback is the one installed.
    ASSERT_EQ(globalParams, nullptr);
    frontendtest::SinkCapture sink(QVariant(42));
    const QString missing = QStringLiteral("/nonexistent/corvane/missing.pdf");
    EXPECT_FALSE(Document::load(missing));
    // The whole list is compared, so the failed load must report exactly once. The reason comes
    // from strerror, which keeps the expectation in step with the platform's wording.
    EXPECT_EQ(sink.texts(), QStringList{QStringLiteral("Error: Couldn't open file '%1': %2.")
                                            .arg(missing, QString::fromLatin1(std::strerror(ENOENT)))});
    EXPECT_EQ(sink.closures(), QVariantList{QVariant(42)});

    // Messages about a place in the file carry its offset.
    sink.clear();
    testsupport::PdfSpec spec;
    // z is not a hex digit, and its code is 0x7a, which is what the expected message quotes.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R /Junk <12zz> >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   testsupport::plainPage};
    const std::string pdf = testsupport::buildPdf(spec);
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(pdf));
    ASSERT_TRUE(doc);
    // The lexer reports the position just past the byte it rejects.
    const qlonglong afterFirstBadDigit = static_cast<qlonglong>(pdf.find("zz>") + 1);
    EXPECT_TRUE(sink.texts().contains(
        QStringLiteral("Error (%1): Illegal character <7a> in hex string").arg(afterFirstBadDigit)))
        << sink.texts().join(QLatin1Char('|')).toStdString();
}

TEST(ErrorSink, TextsCarryThePositionAndTheMessageInLatin1)
{
    struct Case
    {
        Goffset position;
        const char *message;
        QString expected;
    };
    // Zero is a real position and is printed, while a negative one drops the brackets. 1LL << 40
    // does not fit in 32 bits, byte e9 alone is not valid UTF-8, and a null message counts as an
    // empty one.
    const Case cases[] = {
        {1234, "Bad thing", QStringLiteral("Error (1234): Bad thing")},
        {0, "At the start", QStringLiteral("Error (0): At the start")},
        {-1, "Nowhere", QStringLiteral("Error: Nowhere")},
        {-77, "Nowhere either", QStringLiteral("Error: Nowhere either")},
        {1LL << 40, "Far", QStringLiteral("Error (1099511627776): Far")},
        {5, "caf\xe9", QString::fromLatin1("Error (5): caf\xe9")},
        {-1, nullptr, QStringLiteral("Error: ")},
    };
    frontendtest::SinkCapture sink;
    for (const Case &c : cases) {
        // The category is not part of the text.
        for (ErrorCategory category : {errSyntaxWarning, errInternal}) {
            Corvane::routeCoreError(category, c.position, c.message);
        }
    }
    QStringList expected;
    for (const Case &c : cases) {
        // Added twice because the loop above routes each case under two categories in a row.
        expected << c.expected << c.expected;
    }
    EXPECT_EQ(sink.texts(), expected);
}

TEST(ErrorSink, ANullFunctionRestoresTheDefault)
{
    frontendtest::SinkCapture sink;
    // Called after the capture is set up, so it is the capture's callback that gets replaced; the
    // empty sink at the end shows it.
    Corvane::setDebugErrorFunction(nullptr, QVariant(QStringLiteral("kept")));
    frontendtest::QtMessageCapture debug(QtDebugMsg);
    Corvane::routeCoreError(errSyntaxError, 7, "to the debug output");
    EXPECT_EQ(debug.texts(), QStringList{QStringLiteral("Error (7): to the debug output")});
    EXPECT_TRUE(sink.texts().isEmpty());
}

} // namespace
