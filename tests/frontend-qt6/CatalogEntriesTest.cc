// Attachments, page labels, transitions and the catalog's viewer settings through the frontend, against what
// PyMuPDF and pikepdf read of catalog-entries.pdf (catalog-oracle.json; both made by make_catalog_fixture.py).
#include <gtest/gtest.h>

#include <memory>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "frontend-qt6/Conversions.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"

using Corvane::Document;
using Corvane::PageTransition;

namespace {

// Gives an empty object when the file cannot be opened. The tests then fail on their own early
// assertions, for example because the number of attachments differs from 0, instead of passing
// with nothing compared.
QJsonObject catalogOracle()
{
    QFile file(QString::fromStdString(frontendtest::fixturePath("catalog-oracle.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Loads a fresh document for each test, so values cached by one test cannot help another.
std::unique_ptr<Document> catalogDocument()
{
    return Document::loadFromData(frontendtest::fixture("catalog-entries.pdf"));
}

} // namespace

TEST(CatalogEntriesTest, AttachmentsMatchPyMuPDFAndPikepdf)
{
    const QJsonArray expected = catalogOracle()["attachments"].toArray();
    std::unique_ptr<Document> doc = catalogDocument();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->hasEmbeddedFiles());
    const QList<Corvane::EmbeddedFile *> files = doc->embeddedFiles();
    // Must be an assertion: the loop indexes expected by the position of the file, so order counts
    // as well as number.
    ASSERT_EQ(files.size(), expected.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        Corvane::EmbeddedFile *file = files[i];
        const QJsonObject want = expected[i].toObject();
        SCOPED_TRACE(want["name"].toString().toStdString());
        EXPECT_TRUE(file->isValid());
        EXPECT_EQ(file->name(), want["name"].toString());
        EXPECT_EQ(file->description(), want["description"].toString());
        // The reported size and the length of the extracted data, checked further down, are
        // compared with separate oracle entries, so a wrong size cannot hide behind correct data.
        EXPECT_EQ(file->size(), want["size"].toInt());
        EXPECT_EQ(file->mimeType(), want["mimeType"].toString());
        EXPECT_EQ(QString::fromLatin1(file->checksum().toHex()), want["checksum"].toString());
        // An empty oracle string stands for a missing date and must match an invalid QDateTime.
        // Other strings pass through the project's own convertDate, so this comparison alone would
        // not notice an error in that function.
        const auto date = [](const QJsonValue &v) {
            return v.toString().isEmpty() ? QDateTime() : Corvane::convertDate(v.toString().toLatin1().constData());
        };
        EXPECT_EQ(file->modDate(), date(want["modDate"]));
        EXPECT_EQ(file->createDate(), date(want["createDate"]));
        const QByteArray data = file->data();
        EXPECT_EQ(data.size(), want["length"].toInt());
        // Comparing a hash proves the extracted bytes without keeping them in the oracle.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()),
                  want["md5"].toString());
    }
    ASSERT_EQ(files.size(), 2);
    // Pins one date to a literal value, independent of convertDate.
    EXPECT_EQ(files[1]->modDate(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
}

TEST(CatalogEntriesTest, LabelsMatchPyMuPDFBothWays)
{
    const QJsonArray labels = catalogOracle()["labels"].toArray();
    std::unique_ptr<Document> doc = catalogDocument();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), labels.size());
    for (int i = 0; i < doc->numPages(); ++i) {
        // Goes from index to label and back to the index. The way back works only while the labels
        // in the fixture are distinct, since a repeated label could lead to another page.
        const QString label = labels[i].toString();
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(doc->page(i)->label(), label);
        // The last label exists only as UTF-16.
        std::unique_ptr<Corvane::Page> page = doc->page(label);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->index(), i);
    }
    // An unknown label and the indexes just outside the range, -1 and numPages(), give a null
    // page.
    EXPECT_FALSE(doc->page(QStringLiteral("A-9")));
    EXPECT_FALSE(doc->page(-1));
    EXPECT_FALSE(doc->page(doc->numPages()));
}

TEST(CatalogEntriesTest, TransitionMatchesPikepdf)
{
    const QJsonObject want = catalogOracle()["transition"].toObject();
    // The enum values below are written out by hand, so this stops the test if the fixture changes
    // or the oracle is missing.
    ASSERT_EQ(want["style"].toString(), QStringLiteral("/Fly"));
    std::unique_ptr<Document> doc = catalogDocument();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->page(0)->transition());

    std::unique_ptr<PageTransition> copy;
    {
        // The page lives only inside this block. The pointer from transition() is used while the
        // page exists, and the copy must remain readable after it is gone.
        std::unique_ptr<Corvane::Page> page = doc->page(1);
        PageTransition *trans = page->transition();
        ASSERT_TRUE(trans);
        // A second call returns the same object instead of building a new one.
        EXPECT_EQ(trans, page->transition());
        copy = std::make_unique<PageTransition>(*trans);
    }
    EXPECT_EQ(copy->type(), PageTransition::Fly);
    EXPECT_EQ(copy->durationReal(), want["duration"].toDouble());
    EXPECT_EQ(copy->alignment(), want["dimension"].toString() == "/V" ? PageTransition::Vertical : PageTransition::Horizontal);
    EXPECT_EQ(copy->direction(), want["motion"].toString() == "/O" ? PageTransition::Outward : PageTransition::Inward);
    EXPECT_EQ(copy->angle(), want["angle"].toInt());
    EXPECT_EQ(copy->scale(), want["scale"].toDouble());
    EXPECT_EQ(copy->isRectangular(), want["rectangular"].toBool());

    // The temporary page lasts until the end of this statement, long enough for the transition to
    // be copied out of it.
    PageTransition dissolve = *doc->page(2)->transition();
    EXPECT_EQ(dissolve.type(), PageTransition::Dissolve);
    // Assigns over an object that already holds another transition. The type must change from
    // Dissolve to Fly.
    dissolve = *copy;
    EXPECT_EQ(dissolve.type(), PageTransition::Fly);
}

TEST(CatalogEntriesTest, ViewerSettingsMetadataAndScriptsMatchPikepdf)
{
    const QJsonObject want = catalogOracle();
    // These three guards tie the PDF names in the oracle to the enum values expected below, for
    // example /R2L to Qt::RightToLeft.
    ASSERT_EQ(want["pageMode"].toString(), QStringLiteral("/UseAttachments"));
    ASSERT_EQ(want["pageLayout"].toString(), QStringLiteral("/TwoPageRight"));
    ASSERT_EQ(want["direction"].toString(), QStringLiteral("/R2L"));
    std::unique_ptr<Document> doc = catalogDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pageMode(), Document::UseAttachments);
    EXPECT_EQ(doc->pageLayout(), Document::TwoPageRight);
    EXPECT_EQ(doc->textDirection(), Qt::RightToLeft);
    EXPECT_EQ(doc->metadata(), want["metadata"].toString());
    QStringList scripts;
    for (const QJsonValue &v : want["scripts"].toArray()) {
        scripts << v.toString();
    }
    // Compares whole lists, so the order of the scripts counts too.
    EXPECT_EQ(doc->scripts(), scripts);
}

TEST(CatalogEntriesTest, PlainAndLockedDocumentsAnswerEmpty)
{
    std::unique_ptr<Document> plain = Document::loadFromData(frontendtest::fixture("plain.pdf"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasEmbeddedFiles());
    EXPECT_TRUE(plain->embeddedFiles().isEmpty());
    // Without catalog entries each getter has a neutral answer: UseNone, NoLayout and an automatic
    // text direction.
    EXPECT_EQ(plain->pageMode(), Document::UseNone);
    EXPECT_EQ(plain->pageLayout(), Document::NoLayout);
    EXPECT_EQ(plain->textDirection(), Qt::LayoutDirectionAuto);
    EXPECT_TRUE(plain->metadata().isEmpty());
    EXPECT_TRUE(plain->scripts().isEmpty());

    std::unique_ptr<Document> locked = Document::loadFromData(frontendtest::fixture("enc-aes-128.pdf"));
    ASSERT_TRUE(locked);
    // Loading succeeds even though the password is missing. If the document opened unlocked, the
    // empty answers below would say nothing about locked ones.
    ASSERT_TRUE(locked->isLocked());
    EXPECT_FALSE(locked->hasEmbeddedFiles());
    EXPECT_EQ(locked->pageMode(), Document::UseNone);
    EXPECT_EQ(locked->textDirection(), Qt::LayoutDirectionAuto);
    EXPECT_TRUE(locked->metadata().isEmpty());
    EXPECT_TRUE(locked->scripts().isEmpty());
    // Even a label that could well exist finds no page while the document is locked.
    EXPECT_FALSE(locked->page(QStringLiteral("1")));
}
