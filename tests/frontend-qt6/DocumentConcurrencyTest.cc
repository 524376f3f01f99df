/*
 * Eight threads load documents from a file name, from memory and from a device, unlock and read
 * them, and close them again, while they share the process-wide font folder, configuration and
 * error sink. The main thread sets up the sink, the font assets and the fixture bytes first, and
 * looks at the results only after joining the threads. At the end it undoes the process-wide
 * settings so that later tests do not meet them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>

#include "document/Page.h"
#include "fonts/GlobalParams.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/FontFolder.h"
#include "objects/Stream.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;

// Atomic because the sink is called on the worker threads.
std::atomic<int> sinkCalls{0};

void countSinkCall(const QString &, const QVariant &)
{
    // Relaxed order is enough for a bare count: the joins order these additions before the final
    // read.
    sinkCalls.fetch_add(1, std::memory_order_relaxed);
}

// Each thread works on its own copies: Qt's implicitly shared arrays are not what is under test.
QByteArray ownCopy(const QByteArray &data)
{
    // This constructor copies the bytes, whereas copying the QByteArray itself would only share
    // one reference-counted buffer.
    return QByteArray(data.constData(), data.size());
}

// Documents of every source opened, unlocked, read and closed on eight threads at once, while the first of them
// prepares the font folder (from assets the seam provides) and the configuration comes and goes.
TEST(DocumentConcurrency, DocumentsOpenAndCloseOnEightThreads)
{
    // The sink is installed before the threads start, as it must be.
    Corvane::setDebugErrorFunction(&countSinkCall, QVariant());
    // Starts from zero again when the test is repeated in one process.
    sinkCalls = 0;
    testsupport::FontDirScope restoreFontDir(GlobalParams::getFontDir());
    testsupport::TempDir assets;
    // The content is no real font; the test later asks only whether the file arrived.
    assets.write("NimbusSans-Regular.otf", "helvetica");
    Corvane::setFontAssetRootForTesting(QString::fromStdString(assets.path()));
    const QString fontFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/fonts");

    const std::string plainPath = frontendtest::fixturePath("plain.pdf");
    const QByteArray plain = frontendtest::fixture("plain.pdf");
    const QByteArray encrypted = frontendtest::fixture("enc-aes-128.pdf");
    const QByteArray damaged = frontendtest::fixture("damaged-table.pdf");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const QString name = QString::fromStdString(plainPath);
            const QByteArray myPlain = ownCopy(plain), myEncrypted = ownCopy(encrypted), myDamaged = ownCopy(damaged);
            for (int i = 0; i < 8; ++i) {
                // Eight rounds give each thread every kind twice, and in a given round two threads
                // share each kind. Thread 3 begins with kinds 3, 0, 1, 2.
                switch ((t + i) % 4) {
                case 0: {
                    std::unique_ptr<Document> doc = Document::load(name);
                    // A failed ASSERT in the lambda returns from the lambda, ending this thread's
                    // work but not the test function.
                    ASSERT_TRUE(doc);
                    EXPECT_EQ(frontendtest::coreDoc(*doc)->getNumPages(), 2);
                    break;
                }
                case 1: {
                    std::unique_ptr<Document> doc = Document::loadFromData(myEncrypted, "", "wrong");
                    ASSERT_TRUE(doc);
                    EXPECT_TRUE(doc->isLocked());
                    // unlock returns whether the document is still locked, so false means success.
                    EXPECT_FALSE(doc->unlock("owner", ""));
                    EXPECT_EQ(frontendtest::coreDoc(*doc)->getNumPages(), 2);
                    break;
                }
                case 2: {
                    // Declared before the document so that it is destroyed after it.
                    QBuffer buffer;
                    buffer.setData(myDamaged);
                    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
                    std::unique_ptr<Document> doc = Document::load(&buffer);
                    ASSERT_TRUE(doc);
                    EXPECT_TRUE(doc->xrefWasReconstructed());
                    break;
                }
                default: {
                    std::unique_ptr<Document> doc = Document::loadFromData(myPlain);
                    ASSERT_TRUE(doc);
                    Object contents = frontendtest::coreDoc(*doc)->getPage(2)->getContents();
                    std::string text;
                    contents.getStream()->readAllIntoString(&text);
                    EXPECT_NE(text.find("Helvetica page 2"), std::string::npos);
                    break;
                }
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(GlobalParams::getFontDir(), QDir(fontFolder).absolutePath().toStdString());
    EXPECT_TRUE(QFileInfo::exists(fontFolder + QStringLiteral("/NimbusSans-Regular.otf")));
    // The wrong passwords were reported.
    EXPECT_GT(sinkCalls.load(), 0);

    // Safe to change only now that the threads have ended; the folder they filled is deleted as
    // well.
    Corvane::setFontAssetRootForTesting(QString());
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    Corvane::setDebugErrorFunction(nullptr, QVariant());
}

} // namespace
