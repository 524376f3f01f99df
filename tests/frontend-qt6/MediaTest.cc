/*
 * Checks how the Qt 6 wrapper reports sounds, renditions and movies held in a PDF. The
 * hand-written tests build a small two-page document in memory, so the values they expect can be
 * read off its dictionaries; the last test loads a fixture and compares formatted lines with a
 * recorded oracle. Sounds and renditions are reached through a page's opening and closing actions,
 * while movies are built from the core library's annotation objects. Tests load their own document
 * and share no state, and a link has to outlive the media object read through it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <QByteArray>
#include <QCryptographicHash>
#include <QSize>

#include "annotations/Annot.h"
#include "annotations/AnnotMovie.h"
#include "annotations/Annots.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/Rendition.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/Media.h"
#include "frontend-qt6/Page.h"
#include "objects/Dict.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Corvane::Document;
using Corvane::Link;
using Corvane::MovieObject;
using Corvane::Page;
using Corvane::SoundObject;

// Encodes bytes as text for the ASCIIHexDecode filter, high nibble first: "H" is 0x48 and becomes
// "48". The closing ">" is that filter's end-of-data mark.
std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Going through unsigned char keeps bytes of 0x80 and above positive; as a negative char, the
    // shift would index before the digit table.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex + ">";
}

// 6000 bytes that are not one repeated block: a rendition's data must come whole over several 4096-byte reads.
std::string clipBytes()
{
    std::string bytes;
    for (int i = 0; i < 6000; ++i) {
        // The i / 256 term shifts the pattern by one every 256 bytes, since i * 7 alone repeats
        // after 256. Byte 0 is 0, byte 256 is 1 and byte 4096 is 16, so a reader that delivered
        // the first 4096 bytes again would not match.
        bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
    }
    return bytes;
}

// Page 1 opens with an embedded sound (hex-encoded samples) and closes with a rendition of an embedded clip;
// page 2 opens with an external sound and closes with a rendition that has no parameters; page 1 also holds a
// movie annotation.
std::unique_ptr<Document> mediaDocument()
{
    using testsupport::PdfBuilder;
    const std::string hexFilter = "/Filter /ASCIIHexDecode";
    // The bodies in the last list are objects 5 to 9 in the order written, and the references in
    // the pages and in the rendition use those numbers. A body inserted between them means
    // renumbering the references.
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [9 0 R]"
         " /AA << /O << /S /Sound /Sound 5 0 R /Volume 0.5 /Synchronous true /Mix true >>"
         " /C << /S /Rendition /OP 0 /AN 9 0 R /R 7 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
         " /AA << /O << /S /Sound /Sound 6 0 R /Repeat true >>"
         " /C << /S /Rendition /OP 0 /AN 9 0 R /R << /S /MR /C << /S /MCD /D << /F (clip.avi) >> >> >> >> >> >>"},
        "",
        {// 5, 6
         PdfBuilder::stream("/R 8000 /C 2 /B 16 /E /muLaw " + hexFilter, hexOf("Hello, samples")),
         PdfBuilder::stream("/R 22050 /E /Unknown /F (sound.wav)", ""),
         // 7, 8
         "<< /S /MR /C << /S /MCD /CT (video/mp4) /D << /F (clip.mp4) /EF << /F 8 0 R >> >> >>"
         " /P << /MH << /C true /A false /RC 3 >> /BE << /C false /RC 2.5 >> >>"
         " /SP << /BE << /W 0 /F << /D [640 480] >> >> >> >>",
         PdfBuilder::stream(hexFilter, hexOf(clipBytes())),
         // 9
         "<< /Type /Annot /Subtype /Movie /Rect [0 0 100 100] /T (Clip)"
         " /Movie << /F (movie.mpg) /Aspect [320 240] /Rotate 90 /Poster true >>"
         " /A << /ShowControls true /Mode /Palindrome /FWScale [2 1] >> >>"})));
}

// Returns a reference into the object that the link owns, so the caller keeps the unique_ptr in a
// named variable while using it. The type check comes before the cast because static_cast itself
// verifies nothing.
const Corvane::LinkSound &soundLink(const std::unique_ptr<Link> &link)
{
    EXPECT_TRUE(link && link->linkType() == Link::Sound);
    return static_cast<const Corvane::LinkSound &>(*link);
}

TEST(Media, SoundsOfSoundActions)
{
    std::unique_ptr<Document> doc = mediaDocument();
    ASSERT_TRUE(doc);
    const std::unique_ptr<Link> embeddedLink = doc->page(0)->action(Page::Opening);
    ASSERT_TRUE(embeddedLink);
    const Corvane::LinkSound &embedded = soundLink(embeddedLink);
    EXPECT_DOUBLE_EQ(embedded.volume(), 0.5);
    EXPECT_TRUE(embedded.synchronous());
    EXPECT_FALSE(embedded.repeat());
    EXPECT_TRUE(embedded.mix());
    const SoundObject *sound = embedded.sound();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->soundType(), SoundObject::Embedded);
    EXPECT_TRUE(sound->url().isNull());
    // The decoded samples, and the same again: the stream is read from its start each time.
    EXPECT_EQ(sound->data(), QByteArray("Hello, samples"));
    EXPECT_EQ(sound->data(), QByteArray("Hello, samples"));
    EXPECT_DOUBLE_EQ(sound->samplingRate(), 8000);
    EXPECT_EQ(sound->channels(), 2);
    EXPECT_EQ(sound->bitsPerSample(), 16);
    EXPECT_EQ(sound->soundEncoding(), SoundObject::muLaw);

    const std::unique_ptr<Link> externalLink = doc->page(1)->action(Page::Opening);
    ASSERT_TRUE(externalLink);
    const Corvane::LinkSound &external = soundLink(externalLink);
    EXPECT_TRUE(external.repeat());
    ASSERT_TRUE(external.sound());
    EXPECT_EQ(external.sound()->soundType(), SoundObject::External);
    EXPECT_EQ(external.sound()->url(), QStringLiteral("sound.wav"));
    EXPECT_TRUE(external.sound()->data().isEmpty());
    // Object 6 has neither /C nor /B, so one channel and 8 bits are the defaults. Its /E names no
    // known encoding, which reads as Raw.
    EXPECT_EQ(external.sound()->channels(), 1);
    EXPECT_EQ(external.sound()->bitsPerSample(), 8);
    EXPECT_EQ(external.sound()->soundEncoding(), SoundObject::Raw);
}

TEST(Media, RenditionsTakeTheBestEffortParametersFirst)
{
    std::unique_ptr<Document> doc = mediaDocument();
    ASSERT_TRUE(doc);
    const std::unique_ptr<Link> link = doc->page(0)->action(Page::Closing);
    ASSERT_TRUE(link && link->linkType() == Link::Rendition);
    // The qualified name is needed because the core library has a global MediaRendition as well.
    const Corvane::MediaRendition *rendition = static_cast<const Corvane::LinkRendition &>(*link).rendition();
    ASSERT_TRUE(rendition);
    EXPECT_TRUE(rendition->isValid());
    EXPECT_EQ(rendition->contentType(), QStringLiteral("video/mp4"));
    EXPECT_EQ(rendition->fileName(), QStringLiteral("clip.mp4"));
    EXPECT_TRUE(rendition->isEmbedded());
    const std::string expected = clipBytes();
    // The length is passed explicitly because the clip's first byte is 0; built from the pointer
    // alone, the array would end there and be empty.
    EXPECT_EQ(rendition->data(), QByteArray(expected.data(), static_cast<qsizetype>(expected.size())));
    // Both parameter sets are present and disagree: /MH has controls on and a count of 3, /BE has
    // controls off and 2.5. The /BE values win. Its missing /A is not looked up in /MH either,
    // whose false would otherwise show in autoPlay.
    EXPECT_FALSE(rendition->showControls());
    EXPECT_FLOAT_EQ(rendition->repeatCount(), 2.5f);
    // Best effort does not say, so it plays on its own by default.
    EXPECT_TRUE(rendition->autoPlay());
    EXPECT_EQ(rendition->size(), QSize(640, 480));

    // The capture has to exist before the getters below run, because the messages they log are
    // counted at the end.
    frontendtest::QtMessageCapture notes(QtDebugMsg);
    const std::unique_ptr<Link> bare = doc->page(1)->action(Page::Closing);
    ASSERT_TRUE(bare && bare->linkType() == Link::Rendition);
    const Corvane::MediaRendition *file = static_cast<const Corvane::LinkRendition &>(*bare).rendition();
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isEmbedded());
    EXPECT_TRUE(file->data().isEmpty());
    EXPECT_TRUE(file->contentType().isEmpty());
    EXPECT_FALSE(file->autoPlay());
    EXPECT_FALSE(file->showControls());
    EXPECT_FLOAT_EQ(file->repeatCount(), 1.0f);
    EXPECT_EQ(file->size(), QSize(-1, -1));
    // Four messages match the four playback getters queried above: autoPlay, showControls,
    // repeatCount and size. Another call to one of them in this scope may change the count.
    EXPECT_EQ(notes.texts().count(QStringLiteral("No BE or MH parameters to reference!")), 4);
}

TEST(Media, ARenditionWithoutItsCoreObjectAnswersEmpty)
{
    // The cast selects the constructor taking the core object. The answers expected below are the
    // same fallbacks that a rendition without parameters gives.
    const Corvane::MediaRendition none(static_cast<::MediaRendition *>(nullptr));
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.contentType().isEmpty());
    EXPECT_TRUE(none.fileName().isEmpty());
    EXPECT_FALSE(none.isEmbedded());
    EXPECT_TRUE(none.data().isEmpty());
    EXPECT_FALSE(none.autoPlay());
    EXPECT_FLOAT_EQ(none.repeatCount(), 1.0f);
    EXPECT_EQ(none.size(), QSize(-1, -1));
}

TEST(Media, MoviesOfMovieAnnotations)
{
    std::unique_ptr<Document> doc = mediaDocument();
    ASSERT_TRUE(doc);
    // Core pages are numbered from 1, while Document::page() counts from 0, so this is the page
    // that the other tests call page(0).
    Annots *annots = frontendtest::coreDoc(*doc)->getPage(1)->getAnnots();
    ASSERT_TRUE(annots);
    ASSERT_EQ(annots->getNumAnnots(), 1);
    ASSERT_EQ(annots->getAnnot(0)->getType(), Annot::typeMovie);
    const MovieObject movie(static_cast<AnnotMovie *>(annots->getAnnot(0)));
    EXPECT_EQ(movie.url(), QStringLiteral("movie.mpg"));
    // The size is /Aspect scaled by /FWScale: 320 x 240 times 2/1 gives 640 x 480. The rotation of
    // 90 does not swap width and height.
    EXPECT_EQ(movie.size(), QSize(640, 480));
    EXPECT_EQ(movie.rotation(), 90);
    EXPECT_TRUE(movie.showControls());
    EXPECT_EQ(movie.playMode(), MovieObject::Palindrome);
    EXPECT_TRUE(movie.showPosterImage());
    // /Poster true asks for a poster but supplies no image stream, so the flag is set while the
    // image stays null.
    EXPECT_TRUE(movie.posterImage().isNull());
}

} // namespace

namespace {

// Gives the length and the SHA-256 in hex, separated by a space, so the oracle can hold one short
// line instead of the data. "Hello, samples" would start with "14 ".
std::string digestOf(const QByteArray &data)
{
    return std::to_string(data.size()) + " " +
           QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

// Default stream formatting drops trailing zeros, so 8000.0 gives "8000" and 2.5 gives "2.5";
// std::to_string would write "8000.000000" and fail the text comparison.
std::string formatNumber(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// media.pdf (made by pikepdf) against what pikepdf reads of it (media-oracle.txt): parameters, and data equal to
// the streams' decoded bytes.
TEST(Media, ObjectsAgreeWithPikepdf)
{
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("media.pdf"));
    ASSERT_TRUE(doc);
    std::istringstream oracle(testsupport::readFile(frontendtest::fixturePath("media-oracle.txt")));
    std::string line;
    int checked = 0;
    while (std::getline(oracle, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string kind;
        int page;
        fields >> kind >> page;
        std::string rest;
        // The rest of the line keeps the space after the page number, which is why the text built
        // in each branch begins with a space too.
        std::getline(fields, rest);
        std::ostringstream ours;
        if (kind == "sound") {
            const std::unique_ptr<Link> link = doc->page(page - 1)->action(Page::Opening);
            const SoundObject *s = soundLink(link).sound();
            ASSERT_TRUE(s);
            // The encoding is written as its enumerator's number, as is the play mode of movies,
            // and booleans as 1 or 0. Reordering those enumerators would break the match with the
            // oracle.
            ours << " " << formatNumber(s->samplingRate()) << " " << s->channels() << " " << s->bitsPerSample() << " "
                 << s->soundEncoding() << " " << digestOf(s->data());
        } else if (kind == "rendition") {
            const std::unique_ptr<Link> link = doc->page(page - 1)->action(Page::Closing);
            ASSERT_TRUE(link && link->linkType() == Link::Rendition);
            const Corvane::MediaRendition *r = static_cast<const Corvane::LinkRendition &>(*link).rendition();
            ASSERT_TRUE(r);
            ours << " " << r->contentType().toStdString() << " " << r->fileName().toStdString() << " "
                 << digestOf(r->data()) << " " << r->autoPlay() << " " << r->showControls() << " "
                 << formatNumber(r->repeatCount()) << " " << r->size().width() << " " << r->size().height();
        } else if (kind == "movie") {
            // The oracle's page number counts from 1 and fits the core call as it is; the other
            // branches subtract 1 for Document::page().
            Annots *annots = frontendtest::coreDoc(*doc)->getPage(page)->getAnnots();
            ASSERT_TRUE(annots && annots->getNumAnnots() == 1);
            const MovieObject m(static_cast<AnnotMovie *>(annots->getAnnot(0)));
            ours << " " << m.url().toStdString() << " " << m.rotation() << " " << m.size().width() << " "
                 << m.size().height() << " " << m.playMode() << " " << m.showControls();
        }
        // A line of some other kind leaves our text empty, so it fails here if anything follows
        // its page number.
        EXPECT_EQ(ours.str(), rest);
        ++checked;
    }
    // Without this count, an empty oracle would pass, since the loop body would never run.
    EXPECT_EQ(checked, 4);
}

} // namespace
