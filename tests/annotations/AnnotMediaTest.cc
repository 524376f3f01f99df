// Movies, screens, 3D and rich media: the records they read, a movie's poster and the actions of a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "annotations/Annot3D.h"
#include "annotations/AnnotMovie.h"
#include "annotations/AnnotRichMedia.h"
#include "annotations/AnnotScreen.h"
#include "document/DocumentFiles.h"
#include "tests/annotations/GeneratedAppearances.h"
#include "tests/support/ErrorCapture.h"

namespace {

using generated::annotOf;
using generated::contentOf;
using generated::drawPage;
using generated::entryOf;
using generated::pageOf;
using generated::resourceOf;
using testsupport::ErrorCapture;
using testsupport::printObject;

// An image of one grey pixel, 8 bits deep, so its data is a single byte. Where a page has one
// annotation, object 4, the image becomes object 5, which /Poster refers to.
const std::string posterImage =
    testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8",
                                    "\x80");

// The annotation object 4 of a page, read again from its dictionary, with the messages it reports.
template <typename T> std::unique_ptr<T> readAgain(PDFDoc *doc, std::vector<std::string> *messages)
{
    // The capture begins just before the construction, so the messages are those of this one
    // reading and not of the page being loaded.
    ErrorCapture errors;
    auto annot = std::make_unique<T>(doc, Object(Ref{4, 0}).fetch(doc->getXRef()), Object(Ref{4, 0}));
    *messages = errors.messages();
    return annot;
}

TEST(AnnotMovie, ReadsItsTitleAndMovie)
{
    struct Case
    {
        std::string entries;
        std::vector<std::string> messages;
        std::string file; // "-" when there is no movie
        double rate;
    };
    // A missing /A, or one that is not a dictionary, leaves the rate at its default of 1. A /Movie
    // that is missing or not a dictionary gives one message; a movie without /F gives two, first
    // for the file specification and then for the movie.
    const Case cases[] = {
        {"/T (Clip) /Movie << /F (clip.mov) /Aspect [320 240] >>", {}, "clip.mov", 1},
        {"/Movie << /F (clip.mov) >> /A << /Rate 2 >>", {}, "clip.mov", 2},
        {"/Movie << /F (clip.mov) >> /A true", {}, "clip.mov", 1},
        {"/Movie 5", {"Bad Annot Movie"}, "-", 0},
        {"", {"Bad Annot Movie"}, "-", 0},
        {"/Movie << /Aspect [1 1] >>", {"Illegal file spec", "Invalid Movie"}, "-", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Movie /Rect [0 0 10 10] " + c.entries + " >>"});
        std::vector<std::string> messages;
        const std::unique_ptr<AnnotMovie> movie = readAgain<AnnotMovie>(doc.get(), &messages);
        EXPECT_EQ(movie->getType(), Annot::typeMovie);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(movie->isOk(), c.file != "-");
        // The page itself must leave out an annotation that is not ok, so its list is empty for
        // the broken cases.
        EXPECT_EQ(doc->getPage(1)->getAnnots()->getNumAnnots(), c.file != "-" ? 1 : 0);
        ASSERT_EQ(movie->getMovie() != nullptr, c.file != "-");
        if (movie->getMovie()) {
            EXPECT_EQ(movie->getMovie()->getFileName().value_or(""), c.file);
            EXPECT_EQ(movie->getMovie()->getActivationParameters()->rate, c.rate);
        }
        // A title is expected just where the entries begin with /T, so a new case with a title
        // must put it first.
        EXPECT_EQ(movie->getTitle() ? movie->getTitle()->toStr() : "-", c.entries.find("/T") == 0 ? "Clip" : "-");
    }
}

TEST(AnnotMovie, DrawsItsPosterWhenItsSizeIsKnown)
{
    // The rectangle is 51 - 10 = 41 wide and 40 - 10 = 30 high, the same as /Aspect, so the poster
    // fills it unscaled.
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /Movie /Rect [10 10 51 40] /Movie << /F (m.mov) /Aspect [41 30] /Poster 5 0 R >> >>"},
               {posterImage});
    const std::vector<std::string> calls = drawPage(doc.get());
    const Object appearance = annotOf(doc.get())->getAppearance();
    // The origin is moved to the middle in whole numbers, 41 / 2 = 20 and 30 / 2 = 15. The /Matrix
    // of the inner form moves it back by -20 and -15, so together the poster lands at 0 0.
    EXPECT_EQ(contentOf(appearance), "q\n0 0 41 30 re W n\nq\n0 0 41 30 re W n\n1 0 0 1 20 15 cm\n/FRM Do\nQ\nQ\n");
    const Object inner = resourceOf(appearance, "XObject", "FRM");
    // The form refers to the poster as 5 0 R and holds no copy of it. The length of 30 is that of
    // the content checked next, so the two change together.
    EXPECT_EQ(printObject(inner), "stream << /Length 30 /Subtype /Form /Name /FRM /BBox [0 0 41 30] /Matrix [1 0 0 1 "
                                  "-20 -15] /Resources << /XObject << /MImg 5 0 R >> >> >>");
    // An image fills the unit square, so this matrix stretches it to 41 by 30.
    EXPECT_EQ(contentOf(inner), "q\n41 0 0 30 0 0 cm\n/MImg Do\nQ\n");
    // The streams alone don't prove that the references resolve; one drawImage call shows that the
    // image reached the output through both forms.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &s) { return s.rfind("drawImage", 0) == 0; }),
              1)
        << testing::PrintToString(calls);

    // No poster, or a size that the movie does not give: nothing to generate.
    for (const char *entries : {"/Movie << /F (m.mov) /Aspect [41 30] >>", "/Movie << /F (m.mov) /Poster 5 0 R >>",
                                "/Movie << /F (m.mov) /Aspect [41] /Poster true >>"}) {
        SCOPED_TRACE(entries);
        // A new document is made for each case, so that an appearance from an earlier one cannot
        // be found. An /Aspect of a single number counts as no size, even when a poster is wanted.
        doc = pageOf({std::string("<< /Subtype /Movie /Rect [10 10 51 40] ") + entries + " >>"}, {posterImage});
        drawPage(doc.get());
        EXPECT_TRUE(annotOf(doc.get())->getAppearance().isNullObject());
    }
}

// Takes a movie from its dictionaries into a new annotation, and from the dictionary of that
// annotation into a second one. Comparing both with the same values shows that writing and reading
// agree.
TEST(AnnotMovie, ANewMovieAnnotationReadsBackAsItWasMade)
{
    std::unique_ptr<PDFDoc> doc = pageOf({}, {posterImage});
    // The aspect is kept in whole numbers, so 64.4 becomes 64 and is written back as 64.
    const Object movieDict = testsupport::parseObject("<< /F (film.avi) /Aspect [64.4 48] /Rotate 90 /Poster 5 0 R >>");
    // Apart from /Synchronous, /ShowControls and the like, the values are changed in form when
    // read: /Start [3 2] is 3 units at 2 units per second, /FWScale [2 3] a numerator and a
    // denominator, and /Volume 0 is kept as 50.
    const Object activation = testsupport::parseObject(
        "<< /Start [3 2] /Duration 9 /Rate 0.5 /Volume 0 /ShowControls true /Synchronous true /Mode /Palindrome "
        "/FWScale [2 3] /FWPosition [0 1] >>");
    const Movie given(movieDict, activation);
    ASSERT_TRUE(given.isOk());
    AnnotMovie made(doc.get(), PDFRectangle(0, 0, 64, 48), given);
    ASSERT_TRUE(made.isOk());
    EXPECT_EQ(entryOf(made, "Subtype"), "/Movie");
    EXPECT_EQ(entryOf(made, "Movie"), "<< /F (film.avi) /Aspect [64 48] /Rotate 90 /Poster 5 0 R >>");

    // This constructor reads the annotation from a copy of the dictionary that the first one
    // wrote, so a value lost in writing shows up here.
    AnnotMovie again(doc.get(), made.getAnnotObj().copy(), Object(made.getRef()));
    ASSERT_TRUE(again.isOk());
    for (const Movie *movie : {made.getMovie(), again.getMovie()}) {
        ASSERT_NE(movie, nullptr);
        int w, h;
        movie->getAspect(&w, &h);
        EXPECT_EQ(movie->getFileName().value_or(""), "film.avi");
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        EXPECT_EQ(movie->getRotationAngle(), 90);
        EXPECT_TRUE(movie->getShowPoster());
        // The poster stays a reference and is not resolved, which lets it be written back as the
        // same reference.
        EXPECT_EQ(printObject(movie->getPoster()), "5 0 R");
        // The settings of the second annotation come from the /A entry that the first one wrote.
        const MovieActivationSettings *mas = movie->getActivationParameters();
        EXPECT_EQ(mas->startUnits, 3);
        EXPECT_EQ(mas->startUnitsPerSecond, 2);
        EXPECT_EQ(mas->durationUnits, 9);
        EXPECT_EQ(mas->rate, 0.5);
        EXPECT_EQ(mas->volume, 50);
        EXPECT_TRUE(mas->showControls);
        EXPECT_TRUE(mas->synchronousPlay);
        EXPECT_EQ(mas->repeatMode, MovieActivationSettings::repeatModePalindrome);
        EXPECT_TRUE(mas->floatingWindow);
        EXPECT_EQ(mas->znum, 2);
        EXPECT_EQ(mas->zdenum, 3);
        EXPECT_EQ(mas->xPosition, 0);
        EXPECT_EQ(mas->yPosition, 1);
    }

    // Defaults are not written.
    const Movie plain(testsupport::parseObject("<< /F (a.mov) >>"));
    AnnotMovie simple(doc.get(), PDFRectangle(0, 0, 1, 1), plain);
    EXPECT_EQ(entryOf(simple, "Movie"), "<< /F (a.mov) >>");
    // The activation entry is there even when there is nothing to put in it.
    EXPECT_EQ(entryOf(simple, "A"), "<< >>");
}

//------------------------------------------------------------------------
// Screens
//------------------------------------------------------------------------

std::string uriOf(const LinkAction *action)
{
    // Turns an action into a string that the cases can state: the address of a URI action, the
    // number of any other kind, or "none" for a null pointer.
    if (!action) {
        return "none";
    }
    // The cast is allowed because the kind was tested first; a LinkAction of another kind is not a
    // LinkURI.
    return action->getActionType() == actionURI ? static_cast<const LinkURI *>(action)->getURI()
                                                : "kind " + std::to_string(action->getActionType());
}

TEST(AnnotScreen, ReadsItsTitleActionAndAppearanceCharacteristics)
{
    const std::string rendition = "/A << /S /Rendition /JS (play) >>";
    struct Case
    {
        std::string entries;
        bool ok;
        std::string action;
    };
    // A rendition action needs the page entry /P; without it the screen is not ok and keeps no
    // action. Other actions do without /P, and an /A that is not a dictionary is no error, just no
    // action.
    const Case cases[] = {
        {"/T (Screen) /A << /S /URI /URI (http://a.org/) >> /MK << /R 90 >>", true, "http://a.org/"},
        {rendition + " /P 3 0 R", true, "kind 6"},
        {rendition, false, "none"},
        // A page that is not in the tree is still a page entry.
        {rendition + " /P 9 0 R", true, "kind 6"},
        {"/A << /S /URI /URI (x) >>", true, "x"},
        {"/A 5", true, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Screen /Rect [0 0 10 10] " + c.entries + " >>"});
        std::vector<std::string> messages;
        const std::unique_ptr<AnnotScreen> screen = readAgain<AnnotScreen>(doc.get(), &messages);
        EXPECT_EQ(screen->getType(), Annot::typeScreen);
        EXPECT_EQ(screen->isOk(), c.ok);
        // The message belongs to the rejected rendition alone; the valid cases must be read
        // without any message.
        EXPECT_EQ(messages, c.ok ? std::vector<std::string>{}
                                 : std::vector<std::string>{
                                       "Invalid Rendition action: associated screen annotation without P"});
        EXPECT_EQ(uriOf(screen->getAction()), c.action);
        EXPECT_EQ(screen->getTitle() ? screen->getTitle()->toStr() : "-", c.entries.find("/T") == 0 ? "Screen" : "-");
        // The value -1 stands for an annotation without /MK, which is told apart from one with a
        // rotation of 0.
        EXPECT_EQ(screen->getAppearCharacs() ? screen->getAppearCharacs()->getRotation() : -1,
                  c.entries.find("/MK") != std::string::npos ? 90 : -1);
    }

    std::unique_ptr<PDFDoc> doc = pageOf({});
    // A screen made from a rectangle has no action, and must be ok without one.
    AnnotScreen made(doc.get(), PDFRectangle(0, 0, 10, 10));
    EXPECT_EQ(entryOf(made, "Subtype"), "/Screen");
    EXPECT_TRUE(made.isOk());
    EXPECT_EQ(made.getAction(), nullptr);
}

TEST(AnnotScreen, GivesTheActionsOfItsTriggers)
{
    // Two triggers give an action, /E directly and /PO through object 6. The others give none: /X
    // is a number, /PI is a URI action without its URI, and the mouse press has no entry. /Fo and
    // /Bl hold complete actions, but a screen does not hand them out.
    const std::string actions = "<< /E << /S /URI /URI (enter) >> /PO 6 0 R /X 5 /Fo << /S /URI /URI (focus) >> "
                                "/Bl << /S /URI /URI (blur) >> /PI << /S /URI >> >>";
    // The dictionary of actions is tried both in place and as a reference to object 7.
    for (const std::string &aa : {actions, std::string("7 0 R")}) {
        SCOPED_TRACE(aa);
        // The extra objects are numbered after the annotation, 5 to 7, so "(five)" is there to
        // make the next one number 6. The third is used in the second round alone.
        std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Screen /Rect [0 0 10 10] /AA " + aa + " >>"},
                                             {"(five)", "<< /S /URI /URI (opened) >>", actions});
        auto *screen = dynamic_cast<AnnotScreen *>(annotOf(doc.get()));
        ASSERT_NE(screen, nullptr);
        const std::pair<Annot::AdditionalActionsType, std::string> cases[] = {
            {Annot::actionCursorEntering, "enter"}, {Annot::actionPageOpening, "opened"},
            {Annot::actionCursorLeaving, "none"},   {Annot::actionMousePressed, "none"},
            {Annot::actionFocusIn, "none"},         {Annot::actionFocusOut, "none"},
            {Annot::actionPageInvisible, "none"},
        };
        for (const auto &[trigger, uri] : cases) {
            // The action is returned as an owning pointer that lives until the end of this
            // statement, long enough for uriOf to read it.
            EXPECT_EQ(uriOf(screen->getAdditionalAction(trigger).get()), uri) << "trigger " << trigger;
        }
    }
    // An /AA that is not a dictionary is taken as having no actions.
    std::unique_ptr<PDFDoc> doc = pageOf({"<< /Subtype /Screen /Rect [0 0 10 10] /AA 5 >>"});
    EXPECT_EQ(dynamic_cast<AnnotScreen *>(annotOf(doc.get()))->getAdditionalAction(Annot::actionCursorEntering),
              nullptr);
}

//------------------------------------------------------------------------
// 3D and rich media
//------------------------------------------------------------------------

TEST(Annot3D, ReadsItsActivation)
{
    using A = Annot3D::Activation;
    struct Case
    {
        std::string dict;
        A::ActivationATrigger aTrigger;
        A::ActivationAState aState;
        A::ActivationDTrigger dTrigger;
        A::ActivationDState dState;
        bool toolbar, navigation;
    };
    // Without a boolean the toolbar is shown and the navigation is not; /TB 0 and /NP 1 are
    // numbers and change nothing. Triggers and states must be names in the exact spelling, so the
    // string (XA) and the name /l are unknown. The same name may serve both sides: /XA is the user
    // action under /A and under /D.
    const Case cases[] = {
        {"<< /A /XA /AIS /L >>", A::aTriggerUserAction, A::aStateLive, A::dTriggerUnknown, A::dStateUnknown, true,
         false},
        {"<< /A /PO /AIS /I /D /PC /DIS /U /TB false /NP true >>", A::aTriggerPageOpened, A::aStateInstantiated,
         A::dTriggerPageClosed, A::dStateUninstantiated, false, true},
        {"<< /A /PV /D /PI /DIS /I /TB 0 /NP 1 >>", A::aTriggerPageVisible, A::aStateUnknown,
         A::dTriggerPageInvisible, A::dStateInstantiated, true, false},
        {"<< /D /XD /DIS /L >>", A::aTriggerUnknown, A::aStateUnknown, A::dTriggerUserAction, A::dStateLive, true,
         false},
        {"<< /A (XA) /AIS /X /D /XA /DIS /l >>", A::aTriggerUnknown, A::aStateUnknown, A::dTriggerUnknown,
         A::dStateUnknown, true, false},
    };
    // The page has no annotation; the document is there for the constructors, which get their
    // dictionaries parsed from the cases.
    std::unique_ptr<PDFDoc> doc = pageOf({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        Annot3D annot(doc.get(), testsupport::parseObject("<< /Subtype /3D /Rect [0 0 1 1] /3DA " + c.dict + " >>"),
                      Object(objNull));
        EXPECT_EQ(annot.getType(), Annot::type3D);
        const A *activation = annot.getActivation();
        ASSERT_NE(activation, nullptr);
        EXPECT_EQ(activation->getATrigger(), c.aTrigger);
        EXPECT_EQ(activation->getAState(), c.aState);
        EXPECT_EQ(activation->getDTrigger(), c.dTrigger);
        EXPECT_EQ(activation->getDState(), c.dState);
        EXPECT_EQ(activation->getDisplayToolbar(), c.toolbar);
        EXPECT_EQ(activation->getDisplayNavigation(), c.navigation);
    }
    // With a /3DA that is not a dictionary there is no activation at all, rather than one of
    // unknown values.
    Annot3D without(doc.get(), testsupport::parseObject("<< /Subtype /3D /Rect [0 0 1 1] /3DA 5 >>"), Object(objNull));
    EXPECT_EQ(without.getActivation(), nullptr);
}

TEST(AnnotRichMedia, ReadsItsSettings)
{
    using Activation = AnnotRichMedia::Activation;
    using Deactivation = AnnotRichMedia::Deactivation;
    struct Case
    {
        std::string settings;
        int activation, deactivation; // -1 for none
    };
    // A dictionary without /Condition falls back to the user action, as the empty /Deactivation
    // shows. An entry that is missing or not a dictionary gives a null pointer, which the checks
    // turn into -1.
    const Case cases[] = {
        {"<< /Activation << /Condition /PV >> /Deactivation << /Condition /PI >> >>", Activation::conditionPageVisible,
         Deactivation::conditionPageInvisible},
        {"<< /Activation << /Condition /XA >> /Deactivation << /Condition /PC >> >>", Activation::conditionUserAction,
         Deactivation::conditionPageClosed},
        {"<< /Activation << /Condition /PO >> /Deactivation << >> >>", Activation::conditionPageOpened,
         Deactivation::conditionUserAction},
        {"<< /Activation 1 >>", -1, -1},
    };
    std::unique_ptr<PDFDoc> doc = pageOf({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        AnnotRichMedia annot(doc.get(),
                             testsupport::parseObject("<< /Subtype /RichMedia /Rect [0 0 1 1] /RichMediaSettings " +
                                                      c.settings + " >>"),
                             Object(objNull));
        EXPECT_EQ(annot.getType(), Annot::typeRichMedia);
        // The dictionary has settings but no /RichMediaContent, and each of the two is read
        // without the other.
        EXPECT_EQ(annot.getContent(), nullptr);
        const AnnotRichMedia::Settings *settings = annot.getSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getActivation() ? settings->getActivation()->getCondition() : -1, c.activation);
        EXPECT_EQ(settings->getDeactivation() ? settings->getDeactivation()->getCondition() : -1, c.deactivation);
    }
    AnnotRichMedia made(doc.get(), PDFRectangle(0, 0, 1, 1));
    EXPECT_EQ(entryOf(made, "Subtype"), "/RichMedia");
    EXPECT_EQ(made.getSettings(), nullptr);
}

TEST(AnnotRichMedia, ReadsItsConfigurationsAndAssets)
{
    const std::string embedded = "<< /Type /Filespec /F (movie.swf) /EF << /F 5 0 R >> >>";
    // The list has eight configurations, the second of which is the number 7. Most have no
    // /Subtype of their own, so their type has to come from their instances; the last one is
    // empty. /Assets then holds seven elements, which should form pairs of a name and a file
    // specification.
    const std::string content =
        "<< /Configurations ["
        "<< /Subtype /Video /Name (video) /Instances [<< /Subtype /Flash /Params << /FlashVars (a=1) >> /Asset " +
        embedded + " >>] >> 7 "
                   "<< /Instances [<< /Subtype /Video /Asset << /F (x) >> >>] >> "
                   "<< /Instances [7 << /Subtype /Sound >>] >> "
                   "<< /Instances [<< /Subtype /Flash >> << /Subtype /3D >>] >> "
                   "<< /Instances [<< /Subtype /3D >>] >> "
                   "<< /Instances [<< /Subtype /Movie /Asset (x) >>] >> << >>] "
                   "/Assets << /Names [(a.swf) " +
        embedded + " (b) null /c 6 0 R (d)] >> >>";
    // The capture has to exist before the annotation is read, since that is when the messages are
    // reported.
    ErrorCapture errors;
    std::unique_ptr<PDFDoc> doc =
        pageOf({"<< /Subtype /RichMedia /Rect [0 0 1 1] /RichMediaContent " + content + " >>"},
               {testsupport::PdfBuilder::stream("", "swf"), "<< /F (c) >>"});
    auto *annot = dynamic_cast<AnnotRichMedia *>(annotOf(doc.get()));
    ASSERT_NE(annot, nullptr);
    // There are two messages, as many as there are asset pairs left out. The seventh element, a
    // name without a value, is dropped without one.
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Bad Annot Asset", "Bad Annot Asset"}));
    const AnnotRichMedia::Content *c = annot->getContent();
    ASSERT_NE(c, nullptr);

    using Configuration = AnnotRichMedia::Configuration;
    using Instance = AnnotRichMedia::Instance;
    const std::vector<std::unique_ptr<Configuration>> &configurations = c->getConfigurations();
    // An entry that is not a dictionary keeps its place as a null pointer, so the indexes here are
    // those of the array in the file. Users of the list must check for null.
    ASSERT_EQ(configurations.size(), 8u);
    EXPECT_EQ(configurations[1], nullptr);
    // The first two values are never compared: configuration 0 is checked by itself below, and 1
    // is null. For the others the first readable instance decides, so [7 /Sound] gives sound and
    // [/Flash /3D] gives flash. An unknown subtype or a missing list gives flash.
    const std::vector<int> types = {-1, -1, Configuration::typeVideo, Configuration::typeSound,
                                    Configuration::typeFlash, Configuration::type3D, Configuration::typeFlash,
                                    Configuration::typeFlash};
    for (size_t i = 2; i < configurations.size(); ++i) {
        EXPECT_EQ(configurations[i]->getType(), types[i]) << "configuration " << i;
    }
    // Instances follow the same rule as configurations: the number 7 leaves a null pointer in its
    // place.
    EXPECT_EQ(configurations[3]->getInstances()[0], nullptr);

    const Configuration &video = *configurations[0];
    // The /Subtype of the configuration itself wins over its instance, which is of type flash.
    EXPECT_EQ(video.getType(), Configuration::typeVideo);
    EXPECT_EQ(video.getName()->toStr(), "video");
    EXPECT_EQ(configurations[2]->getName(), nullptr);
    ASSERT_EQ(video.getInstances().size(), 1u);
    const Instance &flash = *video.getInstances()[0];
    EXPECT_EQ(flash.getType(), Instance::typeFlash);
    ASSERT_NE(flash.getParams(), nullptr);
    EXPECT_EQ(flash.getParams()->getFlashVars()->toStr(), "a=1");
    // The file specification is made on request and handed over to the caller. It is kept in a
    // variable because the name is read from it afterwards.
    const std::unique_ptr<FileSpec> file = flash.getEmbeddedFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getFileName()->toStr(), "movie.swf");
    // Without an embedded file, or not a dictionary: none.
    EXPECT_EQ(configurations[2]->getInstances()[0]->getEmbeddedFile(), nullptr);
    // The asset of this instance is a string. That is no reason to reject the instance, whose
    // unknown subtype /Movie reads as flash.
    EXPECT_EQ(configurations[6]->getInstances()[0]->getEmbeddedFile(), nullptr);
    EXPECT_EQ(configurations[6]->getInstances()[0]->getType(), Instance::typeFlash);
    EXPECT_EQ(configurations[2]->getInstances()[0]->getParams(), nullptr);

    // Seven elements make three pairs: the one whose value is null is left out, and so is the one named by a name.
    ASSERT_EQ(c->getAssets().size(), 1u);
    EXPECT_EQ(c->getAssets()[0]->getName()->toStr(), "a.swf");
    EXPECT_TRUE(c->getAssets()[0]->getFileSpec().isDictObject());
}

} // namespace
