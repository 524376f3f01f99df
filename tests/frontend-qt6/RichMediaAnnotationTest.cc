// Rich media annotations: settings and content copied once from the document into values the annotation owns,
// listed whatever the filter, and never added to a page.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"

namespace {

using namespace Corvane;
using RM = RichMediaAnnotation;

// Objects 4 on: a full rich media annotation and its two files, three that differ only in their settings, one
// with neither settings nor content, and a note.
std::string richMediaPdf()
{
    using testsupport::PdfBuilder;
    // The list is numbered in order from 4: the full annotation is 4, its file specifications are
    // 5 and 7 with their streams at 6 and 8, and the other annotations are 9 to 13. The references
    // in /Annots, /Assets, /Asset and /EF are written out by hand, so an object inserted in the
    // middle shifts the later ones and they must all be renumbered with it.
    return testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        "",
        {"<< /Type /Annot /Subtype /RichMedia /Rect [10 10 100 100] "
         "/RichMediaSettings << /Activation << /Condition /PV >> /Deactivation << /Condition /PI >> >> "
         "/RichMediaContent << /Assets << /Names [(player.swf) 5 0 R (clip.mp4) 7 0 R] >> "
         "/Configurations ["
         "<< /Subtype /Flash /Name (Main \\351) /Instances ["
         "<< /Subtype /Flash /Params << /FlashVars (a=1&b=2) >> /Asset 5 0 R >> "
         "<< /Subtype /Video /Params << >> /Asset 7 0 R >> "
         "42 "
         "<< /Subtype /Shockwave >> ] >> "
         "7 "
         "<< /Subtype /3D /Instances [<< /Subtype /3D >>] >> "
         "<< /Instances [<< /Subtype /Sound >>] >> ] >> >>",
         "<< /Type /Filespec /F (player.swf) /UF (player.swf) /EF << /F 6 0 R >> >>",
         PdfBuilder::stream("/Type /EmbeddedFile", "FWS player"),
         "<< /Type /Filespec /F (clip.mp4) /UF (clip.mp4) /EF << /F 8 0 R >> >>",
         PdfBuilder::stream("/Type /EmbeddedFile", "mp4 bytes"),
         "<< /Type /Annot /Subtype /RichMedia /Rect [110 10 120 20] "
         "/RichMediaSettings << /Activation << /Condition /PO >> /Deactivation << /Condition /PC >> >> >>",
         "<< /Type /Annot /Subtype /RichMedia /Rect [130 10 140 20] "
         "/RichMediaSettings << /Activation << /Condition /XA >> /Deactivation << >> >> >>",
         "<< /Type /Annot /Subtype /RichMedia /Rect [150 10 160 20] /RichMediaSettings << >> >>",
         "<< /Type /Annot /Subtype /RichMedia /Rect [170 10 180 20] >>",
         "<< /Type /Annot /Subtype /Text /Rect [10 150 30 170] /Contents (note) >>"});
}

// Picks the rich media annotations out of a page's listing, in the listing's order, so that index
// 0 is object 4 and indexes 1 to 4 are objects 9 to 12. The pointers are borrowed: the vector
// passed in must outlive the result.
std::vector<RM *> richMediaOf(const std::vector<std::unique_ptr<Annotation>> &annotations)
{
    std::vector<RM *> found;
    for (const std::unique_ptr<Annotation> &a : annotations) {
        if (auto *richMedia = dynamic_cast<RM *>(a.get())) {
            // The C++ class and the reported subtype are separate facts; this holds them to each
            // other for each annotation that the cast accepts.
            EXPECT_EQ(a->subType(), Annotation::RichMedia);
            found.push_back(richMedia);
        }
    }
    return found;
}

TEST(RichMediaAnnotation, ContentComesFromTheDocument)
{
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(richMediaPdf()));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    ASSERT_TRUE(page);
    const std::vector<std::unique_ptr<Annotation>> annotations = page->annotations();
    const std::vector<RM *> richMedia = richMediaOf(annotations);
    // The page lists six annotations and the cast leaves out the note. The size is asserted
    // because indexes 0 to 4 are used without a further check.
    ASSERT_EQ(richMedia.size(), 5U);
    RM &full = *richMedia[0];

    // The chain stops at the first null, and the assertion then ends the test, so the lines after
    // it may dereference all three pointers.
    ASSERT_TRUE(full.settings() && full.settings()->activation() && full.settings()->deactivation());
    EXPECT_EQ(full.settings()->activation()->condition(), RM::Activation::PageVisibleCondition);
    EXPECT_EQ(full.settings()->deactivation()->condition(), RM::Deactivation::PageInvisibleCondition);

    ASSERT_TRUE(full.content());
    // Entries that are not dictionaries are left out.
    const QList<RM::Configuration *> configurations = full.content()->configurations();
    // The array holds four entries, and the number 7 is the one dropped. The 3D configuration
    // therefore moves from position 2 in the file to index 1 here.
    ASSERT_EQ(configurations.size(), 3);
    // In the C++ source \\351 is a PDF octal escape, one byte of value 0xE9, which a PDF text
    // string reads as e with an acute accent. The expected text spells the same character as the
    // two UTF-8 bytes C3 A9.
    EXPECT_EQ(configurations[0]->name(), QString::fromUtf8("Main \xc3\xa9"));
    EXPECT_EQ(configurations[0]->type(), RM::Configuration::MediaFlash);
    EXPECT_EQ(configurations[1]->type(), RM::Configuration::Media3D);
    EXPECT_TRUE(configurations[1]->name().isEmpty());
    // Without a type of its own, a configuration takes its first instance's.
    EXPECT_EQ(configurations[2]->type(), RM::Configuration::MediaSound);
    ASSERT_EQ(configurations[1]->instances().size(), 1);
    EXPECT_EQ(configurations[1]->instances()[0]->type(), RM::Instance::Media3D);
    ASSERT_EQ(configurations[2]->instances().size(), 1);
    EXPECT_EQ(configurations[2]->instances()[0]->type(), RM::Instance::MediaSound);

    const QList<RM::Instance *> instances = configurations[0]->instances();
    // Four entries again, of which the number 42 goes, so the Shockwave instance sits at index 2.
    ASSERT_EQ(instances.size(), 3);
    EXPECT_EQ(instances[0]->type(), RM::Instance::MediaFlash);
    ASSERT_TRUE(instances[0]->params());
    EXPECT_EQ(instances[0]->params()->flashVars(), QStringLiteral("a=1&b=2"));
    ASSERT_TRUE(instances[0]->embeddedFile());
    EXPECT_EQ(instances[0]->embeddedFile()->name(), QStringLiteral("player.swf"));
    EXPECT_EQ(instances[0]->embeddedFile()->data(), QByteArray("FWS player"));
    EXPECT_EQ(instances[1]->type(), RM::Instance::MediaVideo);
    // An empty /Params dictionary still yields an object, with empty variables. Only an instance
    // without the key, as the third one, has a null here.
    ASSERT_TRUE(instances[1]->params());
    EXPECT_TRUE(instances[1]->params()->flashVars().isEmpty());
    ASSERT_TRUE(instances[1]->embeddedFile());
    EXPECT_EQ(instances[1]->embeddedFile()->data(), QByteArray("mp4 bytes"));
    // An unknown player is a Flash one; without an asset it plays no file.
    EXPECT_EQ(instances[2]->type(), RM::Instance::MediaFlash);
    EXPECT_EQ(instances[2]->params(), nullptr);
    EXPECT_EQ(instances[2]->embeddedFile(), nullptr);

    const QList<RM::Asset *> assets = full.content()->assets();
    // A /Names array alternates keys and values, so its four elements make two assets, kept in the
    // array's order.
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0]->name(), QStringLiteral("player.swf"));
    EXPECT_EQ(assets[1]->name(), QStringLiteral("clip.mp4"));
    ASSERT_TRUE(assets[0]->embeddedFile() && assets[1]->embeddedFile());
    EXPECT_EQ(assets[0]->embeddedFile()->data(), QByteArray("FWS player"));
    EXPECT_EQ(assets[1]->embeddedFile()->name(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(assets[1]->embeddedFile()->data(), QByteArray("mp4 bytes"));

    // The other conditions, the user's action for any other name or none, and the parts a document left out.
    struct Case
    {
        // Whether each object is expected to exist at all. Where it is false, the condition in the
        // same row is only a filler and is not compared.
        bool activation, deactivation;
        RM::Activation::Condition on;
        RM::Deactivation::Condition off;
    };
    // Row i belongs to richMedia[i + 1], so the rows are objects 9, 10 and 11. Object 10 pairs the
    // unknown name /XA with a deactivation dictionary that has no /Condition, and both must fall
    // back to the user's action. Object 11 has an empty settings dictionary, which gives settings
    // without either part.
    const Case cases[] = {
        {true, true, RM::Activation::PageOpened, RM::Deactivation::PageClosed},
        {true, true, RM::Activation::UserAction, RM::Deactivation::UserAction},
        {false, false, RM::Activation::UserAction, RM::Deactivation::UserAction},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RM &annotation = *richMedia[i + 1];
        ASSERT_TRUE(annotation.settings()) << i;
        EXPECT_EQ(annotation.content(), nullptr) << i;
        const RM::Activation *on = annotation.settings()->activation();
        const RM::Deactivation *off = annotation.settings()->deactivation();
        // Presence is asserted against the table first, so the null checks below skip a comparison
        // only where the table says that nothing is there.
        ASSERT_EQ(on != nullptr, cases[i].activation) << i;
        ASSERT_EQ(off != nullptr, cases[i].deactivation) << i;
        if (on) {
            EXPECT_EQ(on->condition(), cases[i].on) << i;
        }
        if (off) {
            EXPECT_EQ(off->condition(), cases[i].off) << i;
        }
    }
    // Object 12 lacks the settings key altogether, which must stay distinguishable from the empty
    // dictionary of object 11.
    EXPECT_EQ(richMedia[4]->settings(), nullptr);
    EXPECT_EQ(richMedia[4]->content(), nullptr);

    // The values are the handle's own.
    full.settings()->activation()->setCondition(RM::Activation::UserAction);
    full.setContent(nullptr);
    // The page is listed a second time after the first handle was changed. Had either change
    // reached the document, the new handles would show a user action or no content.
    const std::vector<std::unique_ptr<Annotation>> again = page->annotations();
    const std::vector<RM *> reread = richMediaOf(again);
    ASSERT_EQ(reread.size(), 5U);
    ASSERT_TRUE(reread[0]->content() && reread[0]->settings());
    EXPECT_EQ(reread[0]->settings()->activation()->condition(), RM::Activation::PageVisibleCondition);
}

TEST(RichMediaAnnotation, ListedWhateverTheFilter)
{
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(richMediaPdf()));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    ASSERT_TRUE(page);
    const auto kinds = [](const std::vector<std::unique_ptr<Annotation>> &annotations) {
        std::vector<Annotation::SubType> out;
        for (const std::unique_ptr<Annotation> &a : annotations) {
            out.push_back(a->subType());
        }
        return out;
    };
    // The note comes last in /Annots, so in each expected list the rich media annotations stand
    // first. Asking for links, of which the page has none, leaves just these five, and asking for
    // rich media drops the note.
    const std::vector<Annotation::SubType> five(5, Annotation::RichMedia);
    std::vector<Annotation::SubType> withNote = five;
    withNote.push_back(Annotation::Text);
    EXPECT_EQ(kinds(page->annotations({Annotation::Text})), withNote);
    EXPECT_EQ(kinds(page->annotations({Annotation::Link})), five);
    EXPECT_EQ(kinds(page->annotations({Annotation::RichMedia})), five);
}

TEST(RichMediaAnnotation, ValuesOwnWhatTheyHold)
{
    RM annotation;
    EXPECT_EQ(annotation.subType(), Annotation::RichMedia);
    EXPECT_EQ(annotation.settings(), nullptr);
    EXPECT_EQ(annotation.content(), nullptr);
    EXPECT_EQ(RM::Activation().condition(), RM::Activation::UserAction);
    EXPECT_EQ(RM::Deactivation().condition(), RM::Deactivation::UserAction);
    EXPECT_TRUE(RM::Params().flashVars().isEmpty());
    EXPECT_EQ(RM::Instance().type(), RM::Instance::MediaFlash);
    EXPECT_EQ(RM::Configuration().type(), RM::Configuration::MediaFlash);

    auto settings = std::make_unique<RM::Settings>();
    settings->setActivation(std::make_unique<RM::Activation>());
    settings->setActivation(std::make_unique<RM::Activation>());
    annotation.setSettings(std::move(settings));
    // Each setter is called over a value already held. The second settings object has no
    // activation, so the null below shows that the first was replaced as a whole and not merged.
    annotation.setSettings(std::make_unique<RM::Settings>());
    EXPECT_EQ(annotation.settings()->activation(), nullptr);

    // A list given again keeps what it holds alive; the ones left out go, and a repeat or a null is dropped.
    auto content = std::make_unique<RM::Content>();
    auto *kept = new RM::Configuration;
    kept->setName(QStringLiteral("kept"));
    auto *instance = new RM::Instance;
    instance->setParams(std::make_unique<RM::Params>());
    // The list takes over raw pointers, so the same instance kept twice would be deleted twice.
    // Three entries must come out as one.
    kept->setInstances({instance, instance, nullptr});
    // Hands the object its own list back. Deleting the old entries before looking at the new ones
    // would leave a dangling pointer, which the next two checks would read.
    kept->setInstances(kept->instances());
    ASSERT_EQ(kept->instances().size(), 1);
    EXPECT_TRUE(kept->instances()[0]->params());
    content->setConfigurations({kept, new RM::Configuration});
    // The unnamed configuration has no other pointer to it, so this call is its last chance to be
    // freed.
    content->setConfigurations({kept});
    ASSERT_EQ(content->configurations().size(), 1);
    EXPECT_EQ(content->configurations()[0]->name(), QStringLiteral("kept"));
    content->setAssets({new RM::Asset, new RM::Asset});
    content->setAssets({});
    EXPECT_TRUE(content->assets().isEmpty());
    annotation.setContent(std::move(content));

    // There is no core annotation to make, so the page is left as it was.
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(richMediaPdf()));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    ASSERT_TRUE(page);
    {
        testsupport::ErrorCapture errors;
        // The annotation lives on the test's stack, so the page must not take ownership of it. The
        // refusal has to show as a reported error, gathered by the capture in this scope.
        page->addAnnotation(&annotation);
        EXPECT_FALSE(errors.messages().empty());
    }
    // Five rich media annotations and the note; a seventh entry would mean that the page had been
    // changed.
    EXPECT_EQ(page->annotations().size(), 6U);
}

} // namespace
