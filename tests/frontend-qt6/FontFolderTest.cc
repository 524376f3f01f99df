/*
 * Checks which font directory is in force after documents load, and what loading writes to disk.
 * Without an asset root a load must leave both the directory setting and the home untouched; with
 * one, the first load copies the fonts into the application data folder and points the setting
 * there. The font directory belongs to the process and the copied files outlive a document, so the
 * copying test has to put both back. The asset root must be set before the load that is meant to
 * copy.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include "document/Page.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontDict.h"
#include "fonts/GlobalParams.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/FontFolder.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/GlobalParamsScope.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;

// Lists files and folders at every depth, hidden ones included, so that a stray entry cannot go
// unnoticed. The iterator promises no order, hence the sort, which makes two listings comparable.
QStringList entriesBelow(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << it.next();
    }
    entries.sort();
    return entries;
}

QString appDataFonts()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/fonts");
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also proves that
// the file exists.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FontFolder, WithoutAssetsLoadingTouchesNeitherTheFontDirectoryNorTheHome)
{
    const std::string fontDir = GlobalParams::getFontDir();
    const QString home = QDir::homePath();
    // The listings walk the whole home, so the test insists on a scratch one under /tmp.
    ASSERT_TRUE(home.startsWith(QStringLiteral("/tmp/"))) << home.toStdString();
    const QStringList before = entriesBelow(home);
    {
        // The inner block destroys the document, so the setting is checked both while it is open
        // and after it is gone.
        std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("plain.pdf"));
        ASSERT_TRUE(doc);
        EXPECT_EQ(GlobalParams::getFontDir(), fontDir);
    }
    EXPECT_EQ(GlobalParams::getFontDir(), fontDir);
    EXPECT_EQ(entriesBelow(home), before);
    EXPECT_FALSE(QFileInfo::exists(appDataFonts()));
}

TEST(FontFolder, AfterALoadNonEmbeddedHelveticaFindsItsStandardFontFile)
{
    if (!QFileInfo::exists(QString::fromStdString(GlobalParams::getFontDir() + "/NimbusSans-Regular.otf"))) {
        GTEST_SKIP() << "the build's font directory has no standard-font files";
    }
    std::unique_ptr<Document> first = Document::loadFromData(frontendtest::fixture("plain.pdf"));
    ASSERT_TRUE(first);
    // Releasing the first document before opening the second makes the lookup below run after a
    // complete load and release.
    first.reset();
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("plain.pdf"));
    ASSERT_TRUE(doc);
    PDFDoc *core = frontendtest::coreDoc(*doc);
    Page *page = core->getPage(1);
    ASSERT_TRUE(page && page->getResourceDict());
    Ref fontsRef;
    const Object fonts = page->getResourceDict()->lookup("Font", &fontsRef);
    ASSERT_TRUE(fonts.isDictObject());
    GfxFontDict dict(core->getXRef(), fontsRef, fonts.getDictPtr());
    ASSERT_EQ(dict.getNumFonts(), 1);
    const std::shared_ptr<GfxFont> &font = dict.getFont(0);
    ASSERT_TRUE(font);
    // Created only now, so it records what the font lookup reports and not what loading did.
    frontendtest::SinkCapture sink;
    const std::optional<GfxFontLoc> loc = font->locateFont(core->getXRef(), nullptr);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->locType, gfxFontLocExternal);
    EXPECT_TRUE(QString::fromStdString(loc->path).endsWith(QStringLiteral("/NimbusSans-Regular.otf"))) << loc->path;
    EXPECT_TRUE(sink.texts().isEmpty()) << sink.texts().join(QLatin1Char('|')).toStdString();
}

// The copy runs once per process: the seam arms it again, as a new process would find it.
TEST(FontFolder, AssetsAreCopiedOnceIntoTheApplicationDataFolder)
{
    testsupport::FontDirScope restoreFontDir(GlobalParams::getFontDir());
    testsupport::TempDir assets;
    assets.write("NimbusSans-Regular.otf", "helvetica");
    assets.write("urw/D050000L.otf", "dingbats");
    const QString target = appDataFonts();
    ASSERT_FALSE(QFileInfo::exists(target));
    const QByteArray pdf = frontendtest::fixture("plain.pdf");

    Corvane::setFontAssetRootForTesting(QString::fromStdString(assets.path()));
    ASSERT_TRUE(Document::loadFromData(pdf));
    EXPECT_EQ(GlobalParams::getFontDir(), QDir(target).absolutePath().toStdString());
    EXPECT_EQ(contentsOf(target + QStringLiteral("/NimbusSans-Regular.otf")), "helvetica");
    // Files of subfolders land in the one font folder.
    EXPECT_EQ(contentsOf(target + QStringLiteral("/D050000L.otf")), "dingbats");
    // The listing counts folders too, so two entries also mean that no urw subfolder was made.
    EXPECT_EQ(entriesBelow(target).size(), 2);

    // Later documents of the process copy nothing.
    ASSERT_TRUE(QFile::remove(target + QStringLiteral("/D050000L.otf")));
    // The removed file and this made-up directory are markers: a second copy would bring back the
    // one and overwrite the other.
    GlobalParams::setFontDir("/elsewhere");
    ASSERT_TRUE(Document::loadFromData(pdf));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/D050000L.otf")));
    EXPECT_EQ(GlobalParams::getFontDir(), "/elsewhere");

    // A new process copies what is missing and keeps what is there.
    assets.write("NimbusSans-Regular.otf", "changed");
    Corvane::setFontAssetRootForTesting(QString::fromStdString(assets.path()));
    ASSERT_TRUE(Document::loadFromData(pdf));
    EXPECT_EQ(contentsOf(target + QStringLiteral("/NimbusSans-Regular.otf")), "helvetica");
    EXPECT_EQ(contentsOf(target + QStringLiteral("/D050000L.otf")), "dingbats");
    EXPECT_EQ(GlobalParams::getFontDir(), QDir(target).absolutePath().toStdString());

    // A font folder that cannot be made leaves no font directory.
    ASSERT_TRUE(QDir(target).removeRecursively());
    // A plain file at the target path keeps a folder of that name from being created.
    QFile blocker(target);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Corvane::setFontAssetRootForTesting(QString::fromStdString(assets.path()));
    ASSERT_TRUE(Document::loadFromData(pdf));
    EXPECT_EQ(GlobalParams::getFontDir(), "");

    // Both tests that look for the fonts folder expect it to be absent at their start, so the
    // blocking file and the application data folder are removed again.
    Corvane::setFontAssetRootForTesting(QString());
    QFile::remove(target);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

} // namespace
