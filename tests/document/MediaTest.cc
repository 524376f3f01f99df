/*
 * Checks how Sound, Movie and MediaRendition turn PDF dictionaries into settings, and that a copy
 * still works once its original is destroyed. The tables pair dictionary text with the values it
 * must give and, where an ErrorLog is set up before parsing, with the messages it must report.
 * Rows that omit an entry or give it a wrong type pin down the default. Objects that need a stream
 * or a reference are added to a PdfBuilder and fetched by number. Two helpers fold several numbers
 * into one string, so that a row can state them together and a mismatch shows them side by side.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/Movie.h"
#include "document/Rendition.h"
#include "document/Sound.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace doctest;
using testsupport::PdfBuilder;

namespace {

// Expected where F is a dictionary or a boolean. The row with /F null expects no message, so a
// null entry has to count as absent.
const std::string kBadFilter = "Bad 'Filter' attribute in stream";

// Only a numeric R makes a stream a sound: without R, or with the string (fast), parseSound
// returns null. The other entries fall back one by one to 1 channel, 8 bits and raw encoding. So
// /C 2.0, /B (8) and /E /mulaw are each ignored while the sound itself stays valid; encoding names
// are case-sensitive.
TEST(Sound, ParametersOfTheSoundStream)
{
    const struct
    {
        const char *entries;
        bool isSound;
        Sound::SoundKind kind;
        const char *fileName;
        double rate;
        int channels, bits;
        Sound::SoundEncoding encoding;
        // Compared as a whole list, so an additional message, a missing one or a different order
        // fails the row.
        std::vector<std::string> messages;
    } cases[] = {
        {"", false, Sound::soundEmbedded, "", 0, 1, 8, Sound::soundRaw, {}},
        {"/R (fast)", false, Sound::soundEmbedded, "", 0, 1, 8, Sound::soundRaw, {}},
        {"/R 800", true, Sound::soundEmbedded, "", 800, 1, 8, Sound::soundRaw, {}},
        {"/R 110.5 /C 2 /B 16 /E /Signed", true, Sound::soundEmbedded, "", 110.5, 2, 16, Sound::soundSigned, {}},
        {"/R 8000 /C 2.0 /B (8) /E /mulaw", true, Sound::soundEmbedded, "", 8000, 1, 8, Sound::soundRaw, {}},
        {"/R 8000 /E /muLaw", true, Sound::soundEmbedded, "", 8000, 1, 8, Sound::soundMuLaw, {}},
        {"/R 8000 /E /ALaw /F null", true, Sound::soundEmbedded, "", 8000, 1, 8, Sound::soundALaw, {}},
        // The stream framework takes a stream's F for the abbreviated Filter key and reports it.
        {"/R 8000 /F << /UF (beep.aiff) >>", true, Sound::soundExternal, "beep.aiff", 8000, 1, 8, Sound::soundRaw,
         {kBadFilter}},
        {"/R 8000 /F true", true, Sound::soundExternal, "", 8000, 1, 8, Sound::soundRaw,
         {kBadFilter, "Illegal file spec"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        PdfBuilder pdf;
        const int num = pdf.add(PdfBuilder::stream(c.entries, "samples"));
        ErrorLog log;
        std::unique_ptr<Sound> sound = Sound::parseSound(pdf.fetch(num));
        EXPECT_EQ(log.all(), c.messages);
        // The assertion comes first because the checks below dereference the pointer. Rows that
        // rightly give null are then skipped by the continue.
        ASSERT_EQ(sound != nullptr, c.isSound);
        if (!sound) {
            continue;
        }
        EXPECT_EQ(sound->getSoundKind(), c.kind);
        EXPECT_EQ(sound->getFileName(), c.fileName);
        // Exact comparison of doubles works here because the rates used, 110.5 included, are
        // exactly representable in binary.
        EXPECT_EQ(sound->getSamplingRate(), c.rate);
        EXPECT_EQ(sound->getChannels(), c.channels);
        EXPECT_EQ(sound->getBitsPerSample(), c.bits);
        EXPECT_EQ(sound->getEncoding(), c.encoding);
    }
    // A valid R is not enough: the same entry in a plain dictionary, with no stream behind it,
    // gives null.
    EXPECT_EQ(Sound::parseSound(testsupport::parseObject("<< /R 800 >>")), nullptr);
}

TEST(Sound, CopySharesTheStreamAndOutlivesTheOriginal)
{
    PdfBuilder pdf;
    const int num = pdf.add(PdfBuilder::stream("/R 22050 /C 2 /B 16 /E /Signed", "pcm"));
    std::unique_ptr<Sound> copy;
    // Kept as a bare address so that it can be compared with the copy's stream after the original
    // Sound is gone.
    Stream *stream = nullptr;
    {
        std::unique_ptr<Sound> sound = Sound::parseSound(pdf.fetch(num));
        stream = sound->getStream();
        copy = sound->copy();
    }
    // Compares addresses, not contents: the copy must refer to the very same Stream object and not
    // to a duplicate.
    EXPECT_EQ(copy->getStream(), stream);
    EXPECT_EQ(copy->getSamplingRate(), 22050);
    EXPECT_EQ(copy->getChannels(), 2);
    EXPECT_EQ(copy->getBitsPerSample(), 16);
    EXPECT_EQ(copy->getEncoding(), Sound::soundSigned);
    std::string data;
    // Reading the data, and not just comparing pointers, shows that the shared stream is still
    // alive after the inner scope destroyed the original.
    copy->getStream()->readAllIntoString(&data);
    EXPECT_EQ(data, "pcm");
}

// Gives the aspect as "WxH". Both variables start uninitialised, so this relies on getAspect
// writing both even when there is no Aspect entry; the rows then expect -1x-1.
std::string movieSize(const Movie &m)
{
    int w, h;
    m.getAspect(&w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
}

TEST(Movie, MovieDictionaries)
{
    const struct
    {
        const char *dict;
        bool ok;
        int rotation;
        const char *size;
        bool showPoster;
        // The type of the stored poster object. A reference must come back as objRef, unresolved,
        // whereas true asks for a poster without naming one and so leaves a null object. A number
        // such as 3 does neither.
        ObjectType poster;
        std::vector<std::string> messages;
    } cases[] = {
        {"<< /F (m.mov) >>", true, 0, "-1x-1", false, objNull, {}},
        {"<< >>", false, 0, "-1x-1", false, objNull, {"Illegal file spec", "Invalid Movie"}},
        {"<< /F << /DOS (m.avi) >> >>", false, 0, "-1x-1", false, objNull, {"Illegal file spec", "Invalid Movie"}},
        {"<< /F (m) /Rotate 90 >>", true, 90, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Rotate -90 >>", true, 270, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Rotate 450 >>", true, 90, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Rotate 100 >>", true, 90, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Rotate -2147483648 >>", true, 180, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Rotate 90.0 >>", true, 0, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Aspect [320.4 240.6] >>", true, 0, "320x241", false, objNull, {}},
        {"<< /F (m) /Aspect [320] >>", true, 0, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Aspect [(w) 100] >>", true, 0, "-1x100", false, objNull, {}},
        // Sizes beyond the int saturate instead of overflowing the conversion.
        {"<< /F (m) /Aspect [1000000000000000000000.0 -1000000000000000000000.0] >>", true, 0, "2147483647x-2147483648", false, objNull, {}},
        {"<< /F (m) /Poster true >>", true, 0, "-1x-1", true, objNull, {}},
        {"<< /F (m) /Poster false >>", true, 0, "-1x-1", false, objNull, {}},
        {"<< /F (m) /Poster 5 0 R >>", true, 0, "-1x-1", true, objRef, {}},
        {"<< /F (m) /Poster 3 >>", true, 0, "-1x-1", false, objNull, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dict);
        ErrorLog log;
        Movie movie(testsupport::parseObject(c.dict));
        EXPECT_EQ(log.all(), c.messages);
        EXPECT_EQ(movie.isOk(), c.ok);
        EXPECT_EQ(movie.getRotationAngle(), c.rotation);
        EXPECT_EQ(movieSize(movie), c.size);
        EXPECT_EQ(movie.getShowPoster(), c.showPoster);
        EXPECT_EQ(movie.getPoster().getType(), c.poster);
        // The file name is present exactly when the movie is valid, so one expected flag serves
        // both checks.
        EXPECT_EQ(movie.getFileName().has_value(), c.ok);
    }
    Movie notADict(Object(3));
    EXPECT_FALSE(notADict.isOk());
}

TEST(Movie, ActivationSettings)
{
    // The initial values are what an empty activation dictionary must give, so a row states only
    // what its entries change. They also serve the rows whose entries have a wrong type: a string
    // for Start or reals in the Duration array leave the zeros in place.
    struct Expected
    {
        long long start = 0;
        int startRate = 0;
        long long duration = 0;
        int durationRate = 0;
        double rate = 1.0;
        // Volume goes from a scale of -1 to 1 onto 0 to 100 as (v + 1) * 50: -1 gives 0, 0 gives
        // 50 and 0.5 gives 75. Values outside that range are not cut to 0 or 100; the huge ones in
        // the table stop at the limits of int.
        int volume = 100;
        bool controls = false, sync = false;
        MovieActivationSettings::MovieRepeatMode mode = MovieActivationSettings::repeatModeOnce;
        bool floating = false;
        double x = 0.5, y = 0.5;
        int num = 1, den = 1;
        const char *windowSize = "300x150";
    };
    // Starts from the defaults, lets the given lambda change some fields and returns the result,
    // so that it can be used inside the table's initialiser.
    auto make = [](auto f) {
        Expected e;
        f(e);
        return e;
    };
    const struct
    {
        const char *activation;
        Expected expected;
    } cases[] = {
        {"<< >>", Expected()},
        {"<< /Start 5 /Duration [600 30] >>", make([](Expected &e) {
             e.start = 5;
             e.duration = 600;
             // The second array element is the number of units per second. A plain number, as for
             // Start in this row, leaves that rate at 0.
             e.durationRate = 30;
         })},
        {"<< /Start (12345678) /Duration [1.5 30.0] >>", Expected()},
        {"<< /Rate 2 /ShowControls true /Synchronous true /Mode /Palindrome >>", make([](Expected &e) {
             e.rate = 2;
             e.controls = e.sync = true;
             e.mode = MovieActivationSettings::repeatModePalindrome;
         })},
        {"<< /Mode /palindrome >>", Expected()},
        {"<< /Mode /Repeat >>", make([](Expected &e) { e.mode = MovieActivationSettings::repeatModeRepeat; })},
        {"<< /Volume 0.5 >>", make([](Expected &e) { e.volume = 75; })},
        {"<< /Volume -1 >>", make([](Expected &e) { e.volume = 0; })},
        {"<< /Volume 0 >>", make([](Expected &e) { e.volume = 50; })},
        {"<< /Volume 1000000000000000000000.0 >>", make([](Expected &e) { e.volume = INT_MAX; })},
        {"<< /Volume -1000000000000000000000.0 >>", make([](Expected &e) { e.volume = INT_MIN; })},
        {"<< /FWScale [2 3] >>", make([](Expected &e) {
             e.floating = true;
             e.num = 2;
             e.den = 3;
             // The movie is 300x150, so 300 * 2 / 3 = 200 and 150 * 2 / 3 = 100. With a
             // one-element FWScale the window still floats, but the scale stays 1/1 and the size
             // 300x150.
             e.windowSize = "200x100";
         })},
        {"<< /FWScale [2] >>", make([](Expected &e) { e.floating = true; })},
        // No denominator: the unscaled size rather than a division by zero.
        {"<< /FWScale [5 0] >>", make([](Expected &e) {
             e.floating = true;
             e.num = 5;
             e.den = 0;
         })},
        {"<< /FWScale [2147483647 1] >>", make([](Expected &e) {
             e.floating = true;
             e.num = INT_MAX;
             // 300 * 2147483647 does not fit an int, so both sides stop at INT_MAX instead of
             // wrapping round.
             e.windowSize = "2147483647x2147483647";
         })},
        {"<< /FWPosition [0 1] >>", make([](Expected &e) {
             e.x = 0;
             e.y = 1;
         })},
        {"<< /FWPosition [0] >>", Expected()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.activation);
        // The same 300x150 movie serves each row, which makes the window size depend on FWScale
        // alone.
        Movie movie(testsupport::parseObject("<< /F (m) /Aspect [300 150] >>"),
                    testsupport::parseObject(c.activation));
        const MovieActivationSettings *mas = movie.getActivationParameters();
        const Expected &e = c.expected;
        EXPECT_EQ(mas->startUnits, e.start);
        EXPECT_EQ(mas->startUnitsPerSecond, e.startRate);
        EXPECT_EQ(mas->durationUnits, e.duration);
        EXPECT_EQ(mas->durationUnitsPerSecond, e.durationRate);
        EXPECT_EQ(mas->rate, e.rate);
        EXPECT_EQ(mas->volume, e.volume);
        EXPECT_EQ(mas->showControls, e.controls);
        EXPECT_EQ(mas->synchronousPlay, e.sync);
        EXPECT_EQ(mas->repeatMode, e.mode);
        EXPECT_EQ(mas->floatingWindow, e.floating);
        EXPECT_EQ(mas->xPosition, e.x);
        EXPECT_EQ(mas->yPosition, e.y);
        EXPECT_EQ(mas->znum, e.num);
        EXPECT_EQ(mas->zdenum, e.den);
        int w, h;
        movie.getFloatingWindowSize(&w, &h);
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), e.windowSize);
    }
    // The activation dictionary is read only for a movie dictionary.
    Movie bad(Object(1), testsupport::parseObject("<< /Rate 3 >>"));
    EXPECT_EQ(bad.getActivationParameters()->rate, 1.0);
}

TEST(Movie, CopyKeepsEveryField)
{
    PdfBuilder pdf;
    // The poster is a separate object because a stream cannot be written directly inside a
    // dictionary; the movie can only point to it.
    const int poster = pdf.add(PdfBuilder::stream("/Subtype /Image", "px"));
    const int movieNum = pdf.add("<< /F (clip.mov) /Aspect [64 48] /Rotate 180 /Poster " + PdfBuilder::ref(poster) +
                                 " >>");
    std::unique_ptr<Movie> copy;
    {
        Movie movie(pdf.fetch(movieNum), testsupport::parseObject("<< /Mode /Open /FWScale [1 2] >>"));
        // The copy is taken inside the scope and examined outside it, so nothing it returns may
        // depend on the original movie.
        copy = movie.copy();
    }
    EXPECT_TRUE(copy->isOk());
    EXPECT_EQ(*copy->getFileName(), "clip.mov");
    EXPECT_EQ(movieSize(*copy), "64x48");
    EXPECT_EQ(copy->getRotationAngle(), 180);
    EXPECT_TRUE(copy->getShowPoster());
    EXPECT_EQ(copy->getPoster().getRefValue(), (Ref{poster, 0}));
    EXPECT_EQ(copy->getActivationParameters()->repeatMode, MovieActivationSettings::repeatModeOpen);
    int w, h;
    copy->getFloatingWindowSize(&w, &h);
    // The 1/2 scale is applied to the copied 64x48 aspect, giving 32x24; both the aspect and the
    // scale must have been copied for this to hold.
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
}

// Null parameters become "-", which a row uses to say that no MH or no BE record was made. A field
// added to the parameters is not checked by the table until it is printed here, and printing it
// changes the expected strings.
std::string describeParameters(const RenditionParameters *p)
{
    if (!p) {
        return "-";
    }
    const RenditionWindowSettings &w = p->windowParams;
    char text[512];
    std::snprintf(text, sizeof text,
                  "dur=%u vol=%d fit=%d auto=%d rc=%g bg=%g,%g,%g op=%g ctl=%d win=%d %dx%d rel=%d at=%g,%g "
                  "title=%d close=%d resize=%d",
                  p->duration, p->volume, p->fittingPolicy, p->autoPlay, p->repeatCount, p->bgColor.r, p->bgColor.g,
                  p->bgColor.b, p->opacity, p->showControls, w.type, w.width, w.height, w.relativeTo, w.XPosition,
                  w.YPosition, w.hasTitleBar, w.hasCloseButton, w.isResizeable);
    return text;
}

// A valid clip or a P entry is enough for a valid rendition; SP alone is not. A bad clip ends the
// parse, so the first row expects no parameters although it has P. Values out of range keep their
// defaults: /F 6 stays 5 and /W 4 stays 3. The window's F dictionary counts only with /W 0, as the
// /W 1 row shows, and a duration of 12.9 is cut to 12.
TEST(MediaRendition, ClipsAndParameters)
{
    const struct
    {
        const char *dict;
        bool ok;
        const char *mh;
        const char *be;
        std::vector<std::string> messages;
    } cases[] = {
        {"<< /C << /S /MCD >> /P << /MH << /V 40 >> >> >>", false, "-", "-", {"Invalid Media Clip Data"}},
        {"<< /C << /S (MCD) >> >>", false, "-", "-", {"Invalid Media Clip"}},
        {"<< >>", false, "-", "-", {"Invalid Media Rendition"}},
        {"<< /C << /S /MCS >> >>", true, "-", "-", {}},
        {"<< /P << /MH << /V 40 >> >> >>", true,
         "dur=0 vol=40 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 resize=1",
         "-", {}},
        {"<< /P << /BE << /C true /F 3 /A false /RC 2.5 /D << /S /F >> >> >> >>", true, "-",
         "dur=4294967295 vol=100 fit=3 auto=0 rc=2.5 bg=1,1,1 op=1 ctl=1 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 "
         "close=1 resize=1",
         {}},
        {"<< /P << /MH << /F 6 /D << /S /T /T << /S /S /V 12.9 >> >> >> >> >>", true,
         "dur=12 vol=100 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 "
         "resize=1",
         "-", {}},
        // Durations outside 32 bits saturate: none below zero, infinite beyond.
        {"<< /P << /MH << /D << /S /T /T << /V -5 >> >> >> /BE << /D << /S /T /T << /V 1000000000000.0 >> >> >> >> >>", true,
         "dur=0 vol=100 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 resize=1",
         "dur=4294967295 vol=100 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 "
         "close=1 resize=1",
         {}},
        {"<< /SP << /MH << /W 0 /F << /P 4 /D [640 480] >> >> >> >>", false, "-", "-", {"Invalid Media Rendition"}},
        {"<< /C << /S /MCD /D << /F (v.mp4) >> >> /SP << /MH << /W 0 /F << /P 4 /D [640 480] /RT 2 /T false /UC "
         "false /R 0 >> >> >> >>",
         true,
         "dur=0 vol=100 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=0 640x480 rel=2 at=0.5,0.5 title=0 close=0 "
         "resize=0",
         "-", {}},
        {"<< /C << /S /MCD /D << /F (v.mp4) >> >> /SP << /MH << /W 1 /F << /P 8 /D [640 480] >> >> >> >>", true,
         "dur=0 vol=100 fit=5 auto=1 rc=1 bg=1,1,1 op=1 ctl=0 win=1 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 resize=1",
         "-", {}},
        {"<< /C << /S /MCD /D << /F (v) >> >> /SP << /BE << /W 0 /F << /P 8 /RT 3 >> /B [0 0.5 (x)] /O 0.25 >> >> >>",
         true, "-",
         "dur=0 vol=100 fit=5 auto=1 rc=1 bg=0,0.5,1 op=0.25 ctl=0 win=0 -1x-1 rel=0 at=1,1 title=1 close=1 resize=1",
         {}},
        {"<< /C << /S /MCD /D << /F (v) >> >> /SP << /BE << /B [0.2] /W 4 >> >> >>", true, "-",
         "dur=0 vol=100 fit=5 auto=1 rc=1 bg=0.2,1,1 op=1 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 resize=1",
         {}},
        // Play and screen parameters fill one record.
        {"<< /P << /MH << /V 10 >> >> /SP << /MH << /O 0.5 >> >> >>", true,
         "dur=0 vol=10 fit=5 auto=1 rc=1 bg=1,1,1 op=0.5 ctl=0 win=3 -1x-1 rel=0 at=0.5,0.5 title=1 close=1 resize=1",
         "-", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dict);
        // The constructor takes a Dict by reference, so the Object it comes from is held in a
        // local that lives until the row is done.
        Object dict = testsupport::parseObject(c.dict);
        ErrorLog log;
        MediaRendition rendition(*dict.getDictPtr());
        EXPECT_EQ(log.all(), c.messages);
        EXPECT_EQ(rendition.isOk(), c.ok);
        EXPECT_EQ(describeParameters(rendition.getMHParameters()), c.mh);
        EXPECT_EQ(describeParameters(rendition.getBEParameters()), c.be);
    }
}

TEST(MediaRendition, EmbeddedDataAndCopies)
{
    PdfBuilder pdf;
    // The hexadecimal digits decode to "moov" and the > ends the data, so the output shows whether
    // the filter was applied.
    const int data = pdf.add(PdfBuilder::stream("/Filter /ASCIIHexDecode", "6d6f6f76>"));
    const int embedded = pdf.add("<< /C << /S /MCD /CT (video/mp4) /D << /F (clip.mp4) /EF << /F " +
                                 PdfBuilder::ref(data) + " >> >> >> /P << /BE << /V 7 >> >> >>");
    const int external = pdf.add("<< /C << /S /MCD /D << /F (clip.mp4) >> >> >>");

    std::unique_ptr<MediaRendition> copy;
    {
        Object dict = pdf.fetch(embedded);
        MediaRendition rendition(*dict.getDictPtr());
        // Checked on the original first, so that a parsing failure is not mistaken for a copying
        // failure.
        ASSERT_TRUE(rendition.getIsEmbedded());
        copy = rendition.copy();
    }
    EXPECT_TRUE(copy->isOk());
    EXPECT_TRUE(copy->getIsEmbedded());
    EXPECT_EQ(copy->getContentType()->toStr(), "video/mp4");
    EXPECT_EQ(copy->getFileName()->toStr(), "clip.mp4");
    EXPECT_EQ(copy->getBEParameters()->volume, 7);
    // Only BE was given under P, and the copy must keep the MH side null instead of making a
    // default record.
    EXPECT_EQ(copy->getMHParameters(), nullptr);
    ASSERT_NE(copy->getEmbeddedStream(), nullptr);

    testsupport::TempOutputFile out;
    FILE *f = std::fopen(out.path(), "wb");
    copy->outputToFile(f);
    // The second call must write the whole data again, which means that reading restarts from the
    // beginning each time; otherwise the file would hold "moov" once.
    copy->outputToFile(f);
    // Closing flushes the buffered output, which has to happen before the contents are read back.
    std::fclose(f);
    EXPECT_EQ(out.contents(), "moovmoov");

    // With F but no EF the clip merely names a file, so the rendition is valid yet has no stream.
    Object dict = pdf.fetch(external);
    MediaRendition named(*dict.getDictPtr());
    EXPECT_TRUE(named.isOk());
    EXPECT_FALSE(named.getIsEmbedded());
    EXPECT_EQ(named.getEmbeddedStream(), nullptr);
    EXPECT_EQ(named.getContentType(), nullptr);
    // Mode "wb" empties the file left by the first half of the test, so the empty result below
    // shows that outputToFile wrote nothing.
    f = std::fopen(out.path(), "wb");
    named.outputToFile(f);
    std::fclose(f);
    EXPECT_EQ(out.contents(), "");
}

} // namespace
