// The annotation kinds that are only read from documents: links, file attachments, sounds, movies, screens and
// widgets, their values copied once from the document, and their defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/Media.h"
#include "frontend-qt6/Page.h"
#include "tests/support/PdfBuilder.h"

namespace {

using namespace Corvane;

// One page of each kind; objects 4 on are the annotations and what they hold.
std::string annotatedPdf()
{
    using testsupport::PdfBuilder;
    // Objects are numbered by their place in the list, starting at 4, and refer to each other by
    // those numbers: the attachment (5) to its stream (6), the sound (7) to its data (8), the
    // screen (10) to itself, and the first movie action (13) to the movie (9). An entry put in the
    // middle shifts all later numbers, so the references and /Annots must change with it. Streams
    // 6 and 8 are left out of /Annots because they are not annotations.
    return testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 7 0 R 9 0 R 10 0 R 11 0 R 12 0 R "
         "13 0 R 14 0 R] >>"},
        "",
        {"<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /H /O /A << /S /URI /URI (https://example.org/) >> >>",
         "<< /Type /Annot /Subtype /FileAttachment /Rect [60 10 70 20] /Name /Paperclip "
         "/FS << /Type /Filespec /F (notes.txt) /EF << /F 6 0 R >> >> >>",
         PdfBuilder::stream("/Type /EmbeddedFile", "hello attachment"),
         "<< /Type /Annot /Subtype /Sound /Rect [80 10 90 20] /Sound 8 0 R >>",
         PdfBuilder::stream("/Type /Sound /R 8000 /C 1 /B 8 /E /Raw", "\x01\x02\x03\x04"),
         "<< /Type /Annot /Subtype /Movie /Rect [10 40 50 80] /T (clip) /Movie << /F (movie.mpg) >> >>",
         "<< /Type /Annot /Subtype /Screen /Rect [60 40 100 80] /T (Screen one) /P 3 0 R "
         "/A << /S /Rendition /OP 0 /AN 10 0 R /R << /S /MR /C << /S /MCD /D << /F (video.mp4) >> /CT (video/mp4) >> "
         ">> >> "
         "/AA << /PO << /S /URI /URI (https://example.org/opened) >> >> >>",
         // No rendition: not listed.
         "<< /Type /Annot /Subtype /Screen /Rect [110 40 150 80] /A << /S /URI /URI (https://example.org/) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (button) /Rect [10 100 50 120] "
         "/AA << /E << /S /URI /URI (https://example.org/entered) >> >> >>",
         // Movie actions naming the movie by reference and by title.
         "<< /Type /Annot /Subtype /Link /Rect [60 100 70 110] /A << /S /Movie /Annotation 9 0 R >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [80 100 90 110] /A << /S /Movie /T (clip) >> >>"});
}

// Returns the earliest annotation of the wanted class, or null if there is none. The vector still
// owns it, so the pointer is good only while the vector lives. With three links on the page,
// asking for a link gives the one at index 0.
template<class Kind>
Kind *first(const std::vector<std::unique_ptr<Annotation>> &annotations)
{
    for (const std::unique_ptr<Annotation> &a : annotations) {
        if (auto *kind = dynamic_cast<Kind *>(a.get())) {
            return kind;
        }
    }
    return nullptr;
}

TEST(OtherAnnotations, ValuesComeFromTheDocument)
{
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(annotatedPdf()));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    ASSERT_TRUE(page);
    const std::vector<std::unique_ptr<Annotation>> annotations = page->annotations();
    std::vector<Annotation::SubType> kinds;
    for (const std::unique_ptr<Annotation> &a : annotations) {
        kinds.push_back(a->subType());
    }
    // Nine entries in /Annots give eight annotations, because the screen without a rendition
    // (object 11) is skipped. That puts the widget at index 5 and the two movie links at 6 and 7,
    // the indexes used further down.
    EXPECT_EQ(kinds, (std::vector<Annotation::SubType>{Annotation::Link, Annotation::FileAttachment, Annotation::Sound,
                                                       Annotation::Movie, Annotation::Screen, Annotation::Widget,
                                                       Annotation::Link, Annotation::Link}));

    auto *link = first<LinkAnnotation>(annotations);
    ASSERT_TRUE(link);
    // The document's /H /O must replace the default, which is Invert.
    EXPECT_EQ(link->linkHighlightMode(), LinkAnnotation::Outline);
    auto *browse = dynamic_cast<LinkBrowse *>(link->linkDestination());
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->url(), QStringLiteral("https://example.org/"));
    // The annotation gives no region of its own, so its points read as (0, 0).
    EXPECT_EQ(link->linkRegionPoint(0), QPointF(0, 0));

    auto *attachment = first<FileAttachmentAnnotation>(annotations);
    ASSERT_TRUE(attachment && attachment->embeddedFile());
    EXPECT_EQ(attachment->fileIconName(), QStringLiteral("Paperclip"));
    EXPECT_EQ(attachment->embeddedFile()->name(), QStringLiteral("notes.txt"));
    EXPECT_EQ(attachment->embeddedFile()->data(), QByteArray("hello attachment"));

    auto *sound = first<SoundAnnotation>(annotations);
    ASSERT_TRUE(sound && sound->sound());
    // The sound annotation has no /Name, so this is the default icon; the attachment above does
    // name one, and it replaces the default PushPin.
    EXPECT_EQ(sound->soundIconName(), QStringLiteral("Speaker"));
    EXPECT_EQ(sound->sound()->samplingRate(), 8000);
    // A QByteArray made from a literal ends at the first zero byte. None of these four bytes is
    // zero, so all of them are compared.
    EXPECT_EQ(sound->sound()->data(), QByteArray("\x01\x02\x03\x04"));

    auto *movie = first<MovieAnnotation>(annotations);
    ASSERT_TRUE(movie && movie->movie());
    EXPECT_EQ(movie->movieTitle(), QStringLiteral("clip"));
    EXPECT_EQ(movie->movie()->url(), QStringLiteral("movie.mpg"));

    auto *screen = first<ScreenAnnotation>(annotations);
    ASSERT_TRUE(screen && screen->action() && screen->action()->rendition());
    EXPECT_EQ(screen->screenTitle(), QStringLiteral("Screen one"));
    EXPECT_EQ(screen->action()->rendition()->fileName(), QStringLiteral("video.mp4"));
    // The caller owns the returned action, so it is kept in a variable while the casts below look
    // into it.
    std::unique_ptr<Corvane::Link> opened = screen->additionalAction(Annotation::PageOpen);
    ASSERT_TRUE(dynamic_cast<LinkBrowse *>(opened.get()));
    EXPECT_EQ(static_cast<LinkBrowse *>(opened.get())->url(), QStringLiteral("https://example.org/opened"));
    // The screen's /AA holds only /PO, and an event without an entry gives null.
    EXPECT_FALSE(screen->additionalAction(Annotation::PageClose));

    auto *widget = first<WidgetAnnotation>(annotations);
    ASSERT_TRUE(widget);
    // The widget's /E entry is the action for the cursor entering it.
    std::unique_ptr<Corvane::Link> entered = widget->additionalAction(Annotation::CursorEnter);
    ASSERT_TRUE(dynamic_cast<LinkBrowse *>(entered.get()));
    EXPECT_EQ(static_cast<LinkBrowse *>(entered.get())->url(), QStringLiteral("https://example.org/entered"));

    // Actions find the annotations they name: by reference, and movies also by title; a detached annotation has
    // no reference.
    EXPECT_TRUE(screen->action()->isReferencedAnnotation(screen));
    // Made here rather than read from the document, so it is a valid screen that the action can't
    // be pointing to. Null must be refused as well, without a crash.
    ScreenAnnotation detachedScreen;
    EXPECT_FALSE(screen->action()->isReferencedAnnotation(&detachedScreen));
    EXPECT_FALSE(screen->action()->isReferencedAnnotation(nullptr));
    // Index 6 is the link whose action holds a reference to the movie object, and index 7 the one
    // whose action holds only the title "clip". Both casts give null if the link led to another
    // kind of action.
    const auto *byReference =
        dynamic_cast<LinkMovie *>(static_cast<LinkAnnotation *>(annotations[6].get())->linkDestination());
    const auto *byTitle =
        dynamic_cast<LinkMovie *>(static_cast<LinkAnnotation *>(annotations[7].get())->linkDestination());
    ASSERT_TRUE(byReference && byTitle);
    MovieAnnotation otherMovie;
    EXPECT_TRUE(byReference->isReferencedAnnotation(movie));
    EXPECT_FALSE(byReference->isReferencedAnnotation(&otherMovie));
    EXPECT_TRUE(byTitle->isReferencedAnnotation(movie));
    // Matching by title looks at the movie's present title, not at where the movie came from: a
    // detached one matches as soon as it is called "clip" and stops when it is renamed.
    otherMovie.setMovieTitle(QStringLiteral("clip"));
    EXPECT_TRUE(byTitle->isReferencedAnnotation(&otherMovie));
    otherMovie.setMovieTitle(QStringLiteral("other"));
    EXPECT_FALSE(byTitle->isReferencedAnnotation(&otherMovie));

    // Values are the handle's own: changing them leaves the document as it was.
    link->setLinkHighlightMode(LinkAnnotation::Push);
    // Reads the annotations afresh, limited to links. The three are the web link and the two movie
    // links, in page order, so index 0 is the same annotation whose handle was just set to Push,
    // and it must still read Outline.
    const std::vector<std::unique_ptr<Annotation>> again = page->annotations({Annotation::Link});
    ASSERT_EQ(again.size(), 3U);
    EXPECT_EQ(static_cast<LinkAnnotation *>(again[0].get())->linkHighlightMode(), LinkAnnotation::Outline);
}

TEST(OtherAnnotations, NewOnesHaveTheirDefaults)
{
    LinkAnnotation link;
    EXPECT_EQ(link.subType(), Annotation::Link);
    EXPECT_EQ(link.linkHighlightMode(), LinkAnnotation::Invert);
    EXPECT_EQ(link.linkDestination(), nullptr);
    // A region has four points, numbered 0 to 3. Point 2 is kept, while setting point 4 must have
    // no effect.
    link.setLinkRegionPoint(2, QPointF(0.5, 0.25));
    link.setLinkRegionPoint(4, QPointF(1, 1));
    // Covers the numbers just outside the range as well as the points never set. Number 4 reads
    // (0, 0) even though (1, 1) was passed for it, which shows that the value was dropped.
    for (const int id : {-1, 0, 1, 3, 4}) {
        EXPECT_EQ(link.linkRegionPoint(id), QPointF(0, 0)) << id;
    }
    EXPECT_EQ(link.linkRegionPoint(2), QPointF(0.5, 0.25));

    // Each temporary lives until the end of its statement, long enough for the comparison.
    EXPECT_EQ(FileAttachmentAnnotation().fileIconName(), QStringLiteral("PushPin"));
    EXPECT_EQ(SoundAnnotation().soundIconName(), QStringLiteral("Speaker"));
    // A new movie annotation holds no movie object, so callers have to check for null before using
    // it; the same goes for the screen's action below.
    EXPECT_EQ(MovieAnnotation().movie(), nullptr);
    ScreenAnnotation screen;
    EXPECT_EQ(screen.action(), nullptr);
    // On no page there is no document to read actions from.
    EXPECT_FALSE(screen.additionalAction(Annotation::PageOpen));
    EXPECT_FALSE(WidgetAnnotation().additionalAction(Annotation::CursorEnter));
    EXPECT_EQ(WidgetAnnotation().subType(), Annotation::Widget);
}

} // namespace
