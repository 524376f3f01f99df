/*
 * These tests check what a document tells about itself: information strings, dates, permissions,
 * version, identifiers, pages, fonts and render settings. One large test compares real files and
 * fixtures with values recorded in a JSON file; the others build small PDFs in memory, or use a
 * fixture, to pin down a single rule. loadBytes() and infoPdf() supply the small documents, and
 * checkFonts() does the font part of the large comparison. Setters are tested by reading back
 * through the same document, without saving it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <lcms2.h>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/Page.h"
#include "objects/Object.h"
#include "objects/XRef.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestProfiles.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;
using Corvane::FontInfo;

// Loads a PDF held in a string; the passwords go in the order owner, user.
std::unique_ptr<Document> loadBytes(const std::string &bytes, const QByteArray &owner = QByteArray(),
                                    const QByteArray &user = QByteArray())
{
    return Document::loadFromData(QByteArray::fromStdString(bytes), owner, user);
}

// One page and an information dictionary (object 4) written as given.
std::string infoPdf(const std::string &info, const std::string &header = "%PDF-1.7\n",
                    const std::string &catalogExtra = "")
{
    testsupport::PdfSpec spec;
    spec.header = header;
    // Objects are numbered from 1 in the order of this list, so the references between them, and
    // any in catalogExtra, depend on it.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>", info};
    // The trailer points at object 4 whatever it holds. The optional content test puts a group
    // there and lists it in the catalog as 4 0 R.
    spec.trailerExtra = "/Info 4 0 R";
    return testsupport::buildPdf(spec);
}

// Gives an empty object when the file cannot be opened; the caller has to check for that, as its
// loop would otherwise run over nothing.
QJsonObject propertiesOracle()
{
    QFile file(QString::fromStdString(frontendtest::fixturePath("properties-oracle.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// pikepdf's names of the permissions beside ours.
const std::vector<std::pair<const char *, bool (Document::*)() const>> permissionsAsPikepdfNames = {
    {"print_lowres", &Document::okToPrint},
    {"print_highres", &Document::okToPrintHighRes},
    {"modify_other", &Document::okToChange},
    {"extract", &Document::okToCopy},
    {"modify_annotation", &Document::okToAddNotes},
    {"modify_form", &Document::okToFillForm},
    {"accessibility", &Document::okToExtractForAccessibility},
    {"modify_assembly", &Document::okToAssemble},
};

// Splits "1.7" into {1, 7}. A missing part reads as 0, so "2" gives {2, 0}. Pairs compare by their
// first number and then by the second, which is the order versions need.
std::pair<int, int> versionOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

// Walks the iterator and the recorded pages in step: one next() for each page, giving the fonts
// that this page is the first to use. A font met on an earlier page is therefore not expected
// again.
void checkFonts(Document &doc, const QJsonArray &pages)
{
    std::unique_ptr<Corvane::FontIterator> it = doc.newFontIterator(0);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("fonts of page " + std::to_string(i + 1));
        ASSERT_TRUE(it->hasNext());
        const QList<FontInfo> ours = it->next();
        // After next(), currentPage() is the page just delivered, counted from 0.
        EXPECT_EQ(it->currentPage(), i);
        // PyMuPDF lists a page's fonts in its own order; compare as sorted lists of (name, embedded, digest).
        std::vector<std::string> expected, got;
        for (const QJsonValue &v : pages[i].toObject()[QStringLiteral("fonts")].toArray()) {
            const QJsonObject f = v.toObject();
            // An entry is the name, a space, "embedded " if it applies, and the digest. A font
            // without a program ends after the space. The entries built from our fonts below must
            // follow the same pattern to the letter.
            expected.push_back(f[QStringLiteral("name")].toString().toStdString() + " " +
                               (f[QStringLiteral("embedded")].toBool() ? "embedded " : "") +
                               f[QStringLiteral("sha256")].toString().toStdString());
        }
        for (const FontInfo &font : ours) {
            const QByteArray data = doc.fontData(font);
            // Type 3 glyphs are all in the file, so the library counts such fonts as embedded, though there is
            // no font program to read (and PyMuPDF has no file to extract).
            const bool program = font.isEmbedded() && font.type() != FontInfo::Type3;
            // Data has to come exactly when there is a font program, so both a missing program and
            // an unexpected one fail.
            EXPECT_EQ(data.isEmpty(), !program) << font.name().toStdString();
            const QByteArray digest =
                data.isEmpty() ? QByteArray() : QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
            got.push_back(font.name().toStdString() + " " + (program ? "embedded " : "") + digest.toStdString());
        }
        // Sorting removes the order but keeps duplicates, so the number of equal entries is
        // compared as well.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
    // The iterator must end with the last recorded page.
    EXPECT_FALSE(it->hasNext());
}

// Information strings (PyMuPDF's metadata), permissions, encryption, identifiers, linearization and versions
// (pikepdf), page sizes (PyMuPDF's page.rect) and the fonts each page is the first to use with their programs
// (PyMuPDF's get_fonts and extract_font), as make_property_fixtures.py recorded them, over Debian documentation
// PDFs, the property fixtures and qpdf-encrypted copies with restrictions opened with the user password.
TEST(DocumentProperties, AgreeWithPikepdfAndPyMuPDF)
{
    const QJsonObject oracle = propertiesOracle();
    // Stops here when the recorded values could not be read, instead of passing over an empty
    // list.
    ASSERT_FALSE(oracle.isEmpty());
    int checked = 0;
    for (const QJsonValue &fileValue : oracle[QStringLiteral("files")].toArray()) {
        const QJsonObject file = fileValue.toObject();
        QString path = file[QStringLiteral("path")].toString();
        // Absolute paths name installed documents; the others are relative to the fixtures.
        if (!path.startsWith(QLatin1Char('/'))) {
            path = QString::fromStdString(frontendtest::fixturePath(path.toStdString()));
        }
        // Installed documents differ between systems, so a missing one is skipped and not counted.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        // The recorded password goes in as the user password with no owner password, so the
        // restrictions stay in force.
        std::unique_ptr<Document> doc =
            Document::load(path, QByteArray(), file[QStringLiteral("password")].toString().toLatin1());
        ASSERT_TRUE(doc);
        ASSERT_FALSE(doc->isLocked());
        ++checked;

        const QJsonObject meta = file[QStringLiteral("metadata")].toObject();
        // A key missing from the JSON gives a null string, which equals the empty text expected
        // for an absent entry.
        EXPECT_EQ(doc->title(), meta[QStringLiteral("title")].toString());
        EXPECT_EQ(doc->author(), meta[QStringLiteral("author")].toString());
        EXPECT_EQ(doc->subject(), meta[QStringLiteral("subject")].toString());
        EXPECT_EQ(doc->keywords(), meta[QStringLiteral("keywords")].toString());
        EXPECT_EQ(doc->creator(), meta[QStringLiteral("creator")].toString());
        EXPECT_EQ(doc->producer(), meta[QStringLiteral("producer")].toString());
        EXPECT_EQ(doc->info(QStringLiteral("CreationDate")), meta[QStringLiteral("creationDate")].toString());
        EXPECT_EQ(doc->info(QStringLiteral("ModDate")), meta[QStringLiteral("modDate")].toString());
        QString created = meta[QStringLiteral("creationDate")].toString();
        // The prefix is dropped first, so that the length check below counts digits and zone only.
        if (created.startsWith(QLatin1String("D:"))) {
            created = created.mid(2);
        }
        // Only dates written as fourteen digits and 'Z', such as 20240301123005Z, are compared
        // after parsing: their digits are already UTC and can be matched as text. Dates in other
        // forms are covered by the raw comparison above.
        if (created.size() == 15 && created.endsWith(QLatin1Char('Z'))) {
            EXPECT_EQ(doc->creationDate().toUTC().toString(QStringLiteral("yyyyMMddhhmmss")), created.left(14));
        }

        EXPECT_EQ(doc->isEncrypted(), file[QStringLiteral("encrypted")].toBool());
        const QJsonObject allow = file[QStringLiteral("permissions")].toObject();
        // Revision 2 has no bits for filling forms and assembling: pikepdf derives them from the annotation
        // and change bits, the library reads the bits as stored (set, as the format reserves them).
        const bool revision2 = path.endsWith(QLatin1String("restricted-rc4-40.pdf"));
        for (const auto &[name, ours] : permissionsAsPikepdfNames) {
            const bool derived = std::string(name) == "modify_form" || std::string(name) == "modify_assembly";
            // In revision 2 the two derived permissions are expected to be true; the rest follow
            // the recorded value. The condition groups as (revision2 && derived) ? true :
            // recorded.
            EXPECT_EQ(((*doc).*ours)(), revision2 && derived ? true : allow[QLatin1String(name)].toBool()) << name;
        }
        // Creating form fields takes two permissions at once: filling forms and changing the
        // document.
        EXPECT_EQ(doc->okToCreateFormFields(), doc->okToFillForm() && allow[QStringLiteral("modify_other")].toBool());

        // The claimed version is the later of the header's and the catalog's.
        std::pair<int, int> expected = versionOf(file[QStringLiteral("header")].toString());
        if (file[QStringLiteral("catalogVersion")].isString()) {
            expected = std::max(expected, versionOf(file[QStringLiteral("catalogVersion")].toString()));
        }
        const Document::PdfVersion version = doc->getPdfVersion();
        EXPECT_EQ(std::make_pair(version.major, version.minor), expected);

        // Filled beforehand, so that the comparisons below show that the call really wrote both.
        QByteArray permanent = "untouched", update = "untouched";
        const QJsonArray ids = file[QStringLiteral("id")].toArray();
        EXPECT_EQ(doc->getPdfId(&permanent, &update), ids.size() == 2);
        if (ids.size() == 2) {
            EXPECT_EQ(permanent, ids[0].toString().toLatin1());
            EXPECT_EQ(update, ids[1].toString().toLatin1());
        }
        EXPECT_EQ(doc->isLinearized(), file[QStringLiteral("linearized")].toBool());

        const QJsonArray pages = file[QStringLiteral("pages")].toArray();
        // The loop reads the pages by this index, so the counts have to match before it starts.
        ASSERT_EQ(doc->numPages(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            const QJsonArray size = pages[i].toObject()[QStringLiteral("size")].toArray();
            const std::unique_ptr<Corvane::Page> page = doc->page(i);
            ASSERT_TRUE(page);
            EXPECT_NEAR(page->pageSizeF().width(), size[0].toDouble(), 1e-3) << "page " << i + 1;
            EXPECT_NEAR(page->pageSizeF().height(), size[1].toDouble(), 1e-3) << "page " << i + 1;
        }
        checkFonts(*doc, pages);
    }
    // Skipped files do not count, so a run that found too few of them fails instead of passing
    // with little checked.
    EXPECT_GE(checked, 9);
}

// The owner password lifts every restriction but the high-resolution bit of revisions 3 and above, which
// decides alone.
TEST(DocumentProperties, TheOwnerPasswordLiftsTheRestrictions)
{
    // highRes is the expected answer for high-resolution printing under the owner password. The
    // 40-bit file has revision 2, to which the exception above does not apply, so it is true
    // there.
    const struct
    {
        const char *name;
        bool highRes;
    } cases[] = {{"restricted-rc4-40.pdf", true},
                 {"restricted-rc4-128.pdf", false},
                 {"restricted-aes-256.pdf", false},
                 {"restricted-aes-128.pdf", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The password goes into the owner position and the user password stays empty, so it is
        // the owner's rights that are tested.
        std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture(c.name), "owner", "");
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->isEncrypted());
        for (const auto &[pikepdfName, ours] : permissionsAsPikepdfNames) {
            // Everything but print_highres must be true, including the permissions that the same
            // files refuse to the user.
            EXPECT_EQ(((*doc).*ours)(), std::string(pikepdfName) == "print_highres" ? c.highRes : true) << pikepdfName;
        }
        EXPECT_TRUE(doc->okToCreateFormFields());
    }
}

TEST(DocumentProperties, InformationStringsInBothEncodingsAndTheirKeys)
{
    // Title in UTF-16 behind its mark ("Ünïcode ☃"), Author in PDFDocEncoding (0x80 is a bullet, 0xE9 é).
    std::unique_ptr<Document> doc = loadBytes(infoPdf("<< /Title <FEFF00DC006E00EF0063006F0064006500202603> "
                                                      "/Author (\x80 caf\xe9) /Keywords 7 /CreationDate "
                                                      "(D:20240229235930+05'30') /ModDate (not a date) >>"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title(), QString::fromUtf8("Ünïcode ☃"));
    EXPECT_EQ(doc->author(), QString::fromUtf8("• café"));
    // A value that is not a string reads as absent.
    EXPECT_EQ(doc->keywords(), QString());
    // Stricter than empty: an absent entry gives a null string.
    EXPECT_TRUE(doc->subject().isNull());
    // The keys come in the order in which the dictionary has them, and Keywords is listed although
    // its value is a number.
    EXPECT_EQ(doc->infoKeys(), QStringList({"Title", "Author", "Keywords", "CreationDate", "ModDate"}));
    // The offset +05'30' is 5 * 3600 + 30 * 60 = 19800 seconds, and the date is a leap day, which
    // must be accepted for 2024.
    EXPECT_EQ(doc->creationDate(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 30), QTimeZone(5 * 3600 + 30 * 60)));
    // ModDate is present but cannot be parsed; it answers with an invalid date, just as the
    // missing key below does.
    EXPECT_FALSE(doc->modificationDate().isValid());
    EXPECT_FALSE(doc->date(QStringLiteral("Missing")).isValid());
}

TEST(DocumentProperties, SettersWriteUtf16AndEmptyValuesRemove)
{
    std::unique_ptr<Document> doc = loadBytes(infoPdf("<< /Title (Old) /Creator (maker) >>"));
    ASSERT_TRUE(doc);
    // Gives access to the stored bytes, which title() would already have decoded.
    PDFDoc *core = frontendtest::coreDoc(*doc);

    EXPECT_TRUE(doc->setTitle(QString::fromUtf8("Nouveau titre ☃")));
    EXPECT_EQ(doc->title(), QString::fromUtf8("Nouveau titre ☃"));
    const std::optional<GooString> stored = core->getDocInfoStringEntry("Title");
    ASSERT_TRUE(stored);
    // Twelve hex digits are six bytes: the mark feff, then 004e for "N" and 006f for "o".
    EXPECT_EQ(testsupport::hexOf(stored->toStr()).substr(0, 12), "feff004e006f");

    EXPECT_TRUE(doc->setInfo(QStringLiteral("Custom"), QStringLiteral("value")));
    EXPECT_EQ(doc->info(QStringLiteral("Custom")), QStringLiteral("value"));
    // A null string takes the entry out, so Title is gone from the keys below while Creator and
    // the new Custom remain.
    EXPECT_TRUE(doc->setTitle(QString()));
    EXPECT_EQ(doc->infoKeys(), QStringList({"Creator", "Custom"}));

    const QDateTime when(QDate(2025, 7, 14), QTime(8, 30, 0), QTimeZone(-4 * 3600));
    EXPECT_TRUE(doc->setModificationDate(when));
    // Compared as instants, since the offset need not come back as it was given: 08:30 at four
    // hours behind UTC is 12:30 UTC.
    EXPECT_EQ(doc->modificationDate().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    // An invalid date removes the entry, as a null string does for text; the key itself has to
    // disappear.
    EXPECT_TRUE(doc->setModificationDate(QDateTime()));
    EXPECT_FALSE(doc->modificationDate().isValid());
    EXPECT_FALSE(doc->infoKeys().contains(QStringLiteral("ModDate")));

    // Removes the whole dictionary, so entries that came with the file, such as Creator, go too.
    EXPECT_TRUE(doc->removeInfo());
    EXPECT_TRUE(doc->infoKeys().isEmpty());
    EXPECT_TRUE(doc->creator().isEmpty());
    // A dictionary is made again for the next value.
    EXPECT_TRUE(doc->setAuthor(QStringLiteral("someone")));
    EXPECT_EQ(doc->author(), QStringLiteral("someone"));
}

// A locked document has no catalog: whatever reads it or the page list answers empty, and nothing is changed.
TEST(DocumentProperties, ALockedDocumentAnswersEmpty)
{
    // The wrong user password still gives a document, but a locked one.
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("restricted-aes-128.pdf"), "", "no");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->isLocked());
    EXPECT_TRUE(doc->title().isEmpty());
    EXPECT_TRUE(doc->infoKeys().isEmpty());
    EXPECT_FALSE(doc->creationDate().isValid());
    // Setters report the refusal through their result.
    EXPECT_FALSE(doc->setTitle(QStringLiteral("x")));
    EXPECT_FALSE(doc->setDate(QStringLiteral("ModDate"), QDateTime::currentDateTime()));
    EXPECT_FALSE(doc->removeInfo());
    EXPECT_EQ(doc->numPages(), 0);
    EXPECT_FALSE(doc->page(0));
    EXPECT_TRUE(doc->fonts().isEmpty());
    std::unique_ptr<Corvane::FontIterator> it = doc->newFontIterator(0);
    // A locked document still hands out an iterator, never a null one here; it is at its end at
    // once, and calling next() there gives an empty list.
    EXPECT_FALSE(it->hasNext());
    EXPECT_TRUE(it->next().isEmpty());
    EXPECT_FALSE(doc->hasOptionalContent());
    // The header and the trailer's identifiers are not encrypted in a PDF, so version and
    // identifiers can be answered before the unlock.
    EXPECT_EQ(doc->getPdfVersion().major, 1);
    EXPECT_EQ(doc->getPdfVersion().minor, 6);
    EXPECT_TRUE(doc->getPdfId(nullptr, nullptr));

    // False means no longer locked. The same object then answers with its real title and pages.
    ASSERT_FALSE(doc->unlock("", "user"));
    EXPECT_EQ(doc->title(), QStringLiteral("Frontend fixture"));
    EXPECT_EQ(doc->numPages(), 2);
}

TEST(DocumentProperties, VersionIsTheLaterOfHeaderAndCatalog)
{
    // The major number decides first: a 2.0 header beats /1.7 although 0 is less than 7. A null
    // catalogVersion leaves the key out, and the header stands alone.
    const struct
    {
        const char *header;
        const char *catalogVersion;
        int major, minor;
    } cases[] = {
        {"%PDF-1.4\n", "/1.7", 1, 7}, {"%PDF-1.7\n", "/1.4", 1, 7},  {"%PDF-2.0\n", "/1.7", 2, 0},
        {"%PDF-1.7\n", "/2.0", 2, 0}, {"%PDF-1.3\n", nullptr, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.header) + (c.catalogVersion ? c.catalogVersion : "none"));
        std::unique_ptr<Document> doc =
            loadBytes(infoPdf("<< >>", c.header, c.catalogVersion ? std::string("/Version ") + c.catalogVersion : ""));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->getPdfVersion().major, c.major);
        EXPECT_EQ(doc->getPdfVersion().minor, c.minor);
    }
}

TEST(DocumentProperties, IdentifiersOnlyWhenValid)
{
    testsupport::PdfSpec spec;
    // A document without pages is enough, since the identifiers are in the trailer.
    spec.bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    // Only the identifiers asked for are checked.
    const struct
    {
        const char *trailer;
        // ok is the result when both identifiers are asked for, updateOnlyOk when only the second
        // is. They differ in the third row, where the first identifier has 2 bytes instead of 16.
        bool ok, updateOnlyOk;
    } cases[] = {
        {"", false, false},
        {"/ID [<00112233445566778899aabbccddeeff> <ffeeddccbbaa99887766554433221100>]", true, true},
        {"/ID [<0011> <ffeeddccbbaa99887766554433221100>]", false, true},
        {"/ID 5", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trailer);
        // The specification is reused, so each row has to replace the trailer text of the one
        // before.
        spec.trailerExtra = c.trailer;
        std::unique_ptr<Document> doc = loadBytes(testsupport::buildPdf(spec));
        ASSERT_TRUE(doc);
        QByteArray permanent = "kept", update = "kept";
        // The call writes both or neither: in the third row the update identifier is valid, yet it
        // keeps its old value because the other one fails. Identifiers come back as hex text, 32
        // digits for 16 bytes.
        EXPECT_EQ(doc->getPdfId(&permanent, &update), c.ok);
        EXPECT_EQ(permanent, c.ok ? QByteArray("00112233445566778899aabbccddeeff") : QByteArray("kept"));
        EXPECT_EQ(update, c.ok ? QByteArray("ffeeddccbbaa99887766554433221100") : QByteArray("kept"));
        QByteArray only;
        // A null pointer means that this identifier is not asked for, and then its faults do not
        // count.
        EXPECT_EQ(doc->getPdfId(nullptr, &only), c.updateOnlyOk);
        EXPECT_EQ(only, c.updateOnlyOk ? QByteArray("ffeeddccbbaa99887766554433221100") : QByteArray());
    }
}

TEST(DocumentProperties, OptionalContentNeedsGroups)
{
    // The last row has the properties dictionary but an empty group list, so the dictionary's
    // presence alone is not enough.
    const struct
    {
        const char *catalogExtra;
        bool has;
    } cases[] = {
        {"", false},
        {"/OCProperties << /OCGs [4 0 R] /D << /Order [4 0 R] >> >>", true},
        {"/OCProperties << /OCGs [] /D << >> >>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.catalogExtra);
        std::unique_ptr<Document> doc =
            loadBytes(infoPdf("<< /Type /OCG /Name (Layer) >>", "%PDF-1.7\n", c.catalogExtra));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->hasOptionalContent(), c.has);
    }
}

TEST(DocumentProperties, FontDataOnlyForEmbeddedFontsOfTheDocument)
{
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("fonts.pdf"));
    ASSERT_TRUE(doc);
    const QList<FontInfo> fonts = doc->fonts();
    // Ensures that the loop below has fonts to look at.
    ASSERT_EQ(fonts.size(), 3);
    for (const FontInfo &font : fonts) {
        SCOPED_TRACE(font.name().toStdString());
        const QByteArray data = doc->fontData(font);
        if (font.isEmbedded()) {
            // A TrueType program: its version number first.
            EXPECT_TRUE(data.startsWith(QByteArray("\x00\x01\x00\x00", 4)));
        } else {
            EXPECT_TRUE(data.isEmpty());
        }
    }
    // A default-made FontInfo stands for no font in this document, and asking for its data must
    // give nothing.
    EXPECT_TRUE(doc->fontData(FontInfo()).isEmpty());
}

TEST(DocumentProperties, RenderSettingsAndProfiles)
{
    std::unique_ptr<Document> doc = loadBytes(infoPdf("<< >>"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->renderBackend(), Document::DadazuBackend);
    EXPECT_EQ(Document::availableRenderBackends(),
              QSet<Document::RenderBackend>({Document::DadazuBackend, Document::QPainterBackend}));
    EXPECT_EQ(doc->paperColor(), QColor(Qt::white));
    EXPECT_EQ(doc->renderHints(), Document::RenderHints());

    doc->setRenderHint(Document::VectorAntialiasing | Document::TextAntialiasing | Document::TextHinting);
    // Clears two hints at once. TextAntialiasing was set and goes; OverprintPreview was not set
    // and stays clear, so VectorAntialiasing and TextHinting remain.
    doc->setRenderHint(Document::TextAntialiasing | Document::OverprintPreview, false);
    EXPECT_EQ(doc->renderHints(), Document::VectorAntialiasing | Document::TextHinting);
    doc->setRenderBackend(Document::QPainterBackend);
    EXPECT_EQ(doc->renderBackend(), Document::QPainterBackend);
    doc->setPaperColor(QColor(1, 2, 3));
    EXPECT_EQ(doc->paperColor(), QColor(1, 2, 3));

    // The document's own sRGB profile is shared, not taken over a second time.
    EXPECT_EQ(doc->colorDisplayProfile(), nullptr);
    void *rgb = doc->colorRgbProfile();
    ASSERT_NE(rgb, nullptr);
    // Asking again gives the same handle rather than a new profile each time.
    EXPECT_EQ(doc->colorRgbProfile(), rgb);
    // The document now holds one handle in two roles, and must not close it twice.
    doc->setColorDisplayProfile(rgb);
    EXPECT_EQ(doc->colorDisplayProfile(), rgb);
    // A caller's profile is taken over once; handing in the same one again changes nothing.
    void *own = cmsCreate_sRGBProfile();
    // The document owns the handle from this call on, so the test does not close it. On the second
    // call, releasing the old profile before taking the new one would close the very handle being
    // passed.
    doc->setColorDisplayProfile(own);
    doc->setColorDisplayProfile(own);
    EXPECT_EQ(doc->colorDisplayProfile(), own);
    // Replacing the display profile must leave the document's own sRGB profile alive, though it
    // had served as the display profile before.
    EXPECT_EQ(doc->colorRgbProfile(), rgb);

    // A gray profile differs in colour space from the sRGB ones used so far, which shows that the
    // file was really loaded.
    testsupport::TempFile profile(testsupport::makeGrayProfileBytes(), "gray.icc");
    doc->setColorDisplayProfileName(QString::fromStdString(profile.path()));
    ASSERT_NE(doc->colorDisplayProfile(), nullptr);
    EXPECT_EQ(cmsGetColorSpace(doc->colorDisplayProfile()), cmsSigGrayData);
    // A file that cannot be loaded clears the display profile; the gray one is not kept.
    doc->setColorDisplayProfileName(QStringLiteral("/nonexistent/profile.icc"));
    EXPECT_EQ(doc->colorDisplayProfile(), nullptr);
    EXPECT_TRUE(Corvane::isOverprintPreviewAvailable());
    EXPECT_TRUE(Corvane::isCmsAvailable());
}

} // namespace
