#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QImage>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/CoreRender.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;
using Corvane::Page;
using frontendtest::CoreRender;

constexpr Document::RenderHints antialiased = Document::VectorAntialiasing | Document::TextAntialiasing;

std::unique_ptr<Document> loadPath(const std::string &path)
{
    return Document::load(QString::fromStdString(path));
}

std::string rasterFixture(const std::string &name)
{
    return testsupport::dataPath("raster/" + name);
}

// Whole documents instead of samples, for a Release tree: CORVANE_FRONTEND_SWEEP=1 in the environment.
bool sweeping()
{
    const char *sweepVariable = std::getenv("CORVANE_FRONTEND_SWEEP");
    return sweepVariable && std::string(sweepVariable) == "1";
}

// renderToImage with the document set as `o` says, beside the core device run by hand with the same settings.
void expectSameAsCoreDevice(Document &doc, int index, const CoreRender &o)
{
    doc.setPaperColor(o.paper);
    doc.setRenderHint(Document::RenderHints(0x1ff), false);
    doc.setRenderHint(o.hints);
    std::unique_ptr<Page> page = doc.page(index);
    ASSERT_TRUE(page);
    const QImage ours =
        page->renderToImage(o.dpi, o.dpi, o.x, o.y, o.w, o.h, static_cast<Page::Rotation>(o.rotate / 90));
    const QImage core = frontendtest::renderWithCoreDevice(frontendtest::coreDoc(doc), index + 1, o);
    EXPECT_EQ(frontendtest::byteDifference(ours, core), "");
}

// Every setting that reaches the device, on a page of vector graphics and transparency and one of text.
TEST(RenderToImage, EqualsTheCoreDeviceInEverySetting)
{
    const struct
    {
        const char *name;
        CoreRender o;
    } settings[] = {
        {"anti-aliased, 72 dpi", {Qt::white, antialiased, 72}},
        {"150 dpi, hinting", {Qt::white, antialiased | Document::TextHinting, 150}},
        {"slight hinting", {Qt::white, antialiased | Document::TextHinting | Document::TextSlightHinting, 72}},
        {"no anti-aliasing", {Qt::white, {}, 72}},
        {"a slice", {Qt::white, antialiased, 100, 40, 60, 150, 90}},
        {"no paper", {Qt::white, antialiased | Document::IgnorePaperColor, 72}},
        {"paper colour", {QColor(255, 200, 0), antialiased, 72}},
        {"both thin-line modes", {Qt::white, Document::ThinLineSolid | Document::ThinLineShape, 72}},
        {"thin-line shape", {Qt::white, Document::ThinLineShape, 72}},
        {"rotated 90", {Qt::white, antialiased, 72, -1, -1, -1, -1, 90}},
        {"rotated 180, sliced", {Qt::white, antialiased, 72, 10, 10, 200, 100, 180}},
        {"rotated 270", {Qt::white, antialiased | Document::IgnorePaperColor, 72, -1, -1, -1, -1, 270}},
    };
    for (const char *file : {"transparency/groups.pdf", "text/cairo-text.pdf"}) {
        std::unique_ptr<Document> doc = loadPath(rasterFixture(file));
        ASSERT_TRUE(doc);
        for (const auto &s : settings) {
            SCOPED_TRACE(std::string(file) + ": " + s.name);
            expectSameAsCoreDevice(*doc, 0, s.o);
        }
    }
}

// Renders reuse the document's devices, with the fonts and glyphs of earlier pages: every page, in order and
// backwards, at two resolutions and with the settings switched away and back, equals a device made for it.
TEST(RenderToImage, PagesRenderedOneAfterAnotherEqualTheCoreDevice)
{
    const std::string fonts = "/Font << /F1 7 0 R /F2 8 0 R >>";
    const auto page = [&](int contents) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Contents " + std::to_string(contents) +
               " 0 R /Resources << " + fonts + " >> >>";
    };
    const std::vector<std::string> extra = {
        testsupport::PdfBuilder::stream("", "BT /F1 18 Tf 10 80 Td (Shared glyphs) Tj /F2 11 Tf 0 -30 Td "
                                            "(and a second face) Tj ET"),
        testsupport::PdfBuilder::stream("", "BT /F2 24 Tf 5 40 Td (Shared glyphs, larger) Tj ET "
                                            "0.2 0.4 0.8 rg 20 10 150 20 re f"),
        testsupport::PdfBuilder::stream("", "BT /F1 9 Tf 3 100 Td 2 Tr (outlined and sized anew) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    };
    std::unique_ptr<Document> doc =
        Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf({page(4), page(5), page(6)}, "",
                                                                                   extra)));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 3);
    const Document::RenderHints antialiased = Document::TextAntialiasing | Document::VectorAntialiasing;
    const CoreRender passes[] = {
        {Qt::white, antialiased, 72},
        {Qt::white, antialiased, 150},
        {Qt::white, Document::TextHinting, 72},
        {Qt::white, antialiased, 72},
        {QColor(255, 200, 0), antialiased | Document::OverprintPreview, 72},
    };
    for (const CoreRender &o : passes) {
        for (int index : {0, 1, 2, 1, 0}) {
            SCOPED_TRACE("page " + std::to_string(index + 1) + " at " + std::to_string(o.dpi));
            expectSameAsCoreDevice(*doc, index, o);
        }
    }
}

// CMYK fills overprinting each other and a spot colour, drawn for overprint preview onto a coloured paper.
std::string overprintPdf()
{
    const std::string content = "/GS1 gs 0 0 0 0.6 k 20 20 160 160 re f "
                                "1 0 0 0 k 40 40 80 80 re f "
                                "0 1 0 0 k 80 80 80 80 re f "
                                "/Spot cs 0.8 scn 60 100 100 40 re f "
                                "/GS0 gs 0 0 1 0 k 150 10 40 40 re f";
    const std::vector<std::string> pages = {
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /ExtGState << /GS1 << /OP true /op true /OPM 1 >> /GS0 << /OP false /op false >> >> "
        "/ColorSpace << /Spot [/Separation /Gold /DeviceCMYK 5 0 R] >> >> >>"};
    const std::vector<std::string> extra = {
        testsupport::PdfBuilder::stream("", content),
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 0.9 0.1] /N 1 >>"};
    return testsupport::buildPagesPdf(pages, "", extra);
}

TEST(RenderToImage, OverprintPreviewEqualsTheCoreDevice)
{
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(overprintPdf()));
    ASSERT_TRUE(doc);
    const Document::RenderHints preview = antialiased | Document::OverprintPreview;
    const struct
    {
        const char *name;
        CoreRender o;
    } settings[] = {
        {"white paper", {Qt::white, preview, 72}},
        {"coloured paper, 150 dpi", {QColor(255, 200, 0), preview, 150}},
        {"gray paper, sliced", {QColor(128, 128, 128), preview, 72, 20, 30, 100, 120}},
        {"no paper", {Qt::white, preview | Document::IgnorePaperColor, 72}},
        {"rotated 90", {Qt::white, preview, 72, -1, -1, -1, -1, 90}},
    };
    for (const auto &s : settings) {
        SCOPED_TRACE(s.name);
        expectSameAsCoreDevice(*doc, 0, s.o);
    }
}

// The pages of the Debian documentation PDFs at 72 and 150 dpi. By default a sample of each file; with
// CORVANE_FRONTEND_SWEEP=1 in the environment every page, and besides at 72 dpi a slice, no paper or an extra
// rotation in turn (run it in a Release tree: thousands of pages).
TEST(RenderToImage, EqualsTheCoreDeviceOnDocumentationPages)
{
    const bool sweep = sweeping();
    const struct
    {
        const char *path;
        std::vector<int> sample; // 1-based
    } files[] = {
        {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", {1, 37}},
        {"/usr/share/doc/gnuplot/gnuplot.pdf", {2, 140}},
        {"/usr/share/doc/octave/octave.pdf", {47}},
    };
    const CoreRender variants[] = {
        {Qt::white, antialiased, 72, 50, 100, 300, 200},   {Qt::white, antialiased | Document::IgnorePaperColor, 72},
        {Qt::white, antialiased, 72, -1, -1, -1, -1, 90},  {Qt::white, antialiased, 72, -1, -1, -1, -1, 180},
        {Qt::white, antialiased, 72, -1, -1, -1, -1, 270},
    };
    int rendered = 0;
    for (const auto &f : files) {
        if (!QFileInfo::exists(QString::fromLatin1(f.path))) {
            continue;
        }
        std::unique_ptr<Document> doc = loadPath(f.path);
        ASSERT_TRUE(doc);
        std::vector<int> pages = f.sample;
        if (sweep) {
            pages.clear();
            for (int i = 1; i <= doc->numPages(); ++i) {
                pages.push_back(i);
            }
        }
        for (int number : pages) {
            SCOPED_TRACE(std::string(f.path) + " page " + std::to_string(number));
            for (double dpi : {72.0, 150.0}) {
                expectSameAsCoreDevice(*doc, number - 1, {Qt::white, antialiased, dpi});
            }
            if (sweep) {
                expectSameAsCoreDevice(*doc, number - 1, variants[number % std::size(variants)]);
            }
            ++rendered;
        }
    }
    if (rendered == 0) {
        GTEST_SKIP() << "none of the documentation PDFs is installed";
    }
}

// A page with a form field's widget drawn blue and a square annotation drawn red, both from their appearances.
TEST(RenderToImage, HideAnnotationsKeepsTheWidgets)
{
    const std::string blue =
        testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 30 30]", "0 0 1 rg 0 0 30 30 re f");
    const std::string red =
        testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 30 30]", "1 0 0 rg 0 0 30 30 re f");
    const std::vector<std::string> pages = {
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Annots [4 0 R 6 0 R] >>"};
    const std::vector<std::string> extra = {
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (button) /Rect [10 10 40 40] /AP << /N 5 0 R >> >>", blue,
        "<< /Type /Annot /Subtype /Square /Rect [60 10 90 40] /AP << /N 7 0 R >> >>", red};
    std::unique_ptr<Document> doc =
        Document::loadFromData(QByteArray::fromStdString(testsupport::buildPagesPdf(pages, "", extra)));
    ASSERT_TRUE(doc);
    const QImage all = doc->page(0)->renderToImage();
    EXPECT_EQ(all.pixelColor(25, 25), QColor(Qt::blue));
    EXPECT_EQ(all.pixelColor(75, 25), QColor(Qt::red));
    doc->setRenderHint(Document::HideAnnotations);
    const QImage widgets = doc->page(0)->renderToImage();
    EXPECT_EQ(widgets.pixelColor(25, 25), QColor(Qt::blue));
    EXPECT_EQ(widgets.pixelColor(75, 25), QColor(Qt::white));
}

// A page blank but for a black square in its corner.
std::unique_ptr<Document> cornerSquare()
{
    const std::vector<std::string> pages = {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 60] /Contents 4 0 R >>"};
    return Document::loadFromData(QByteArray::fromStdString(
        testsupport::buildPagesPdf(pages, "", {testsupport::PdfBuilder::stream("", "0 g 0 50 10 10 re f")})));
}

// With overprint preview the paper becomes the CMYK ink m - R, m - G, m - B, 255 - m (m the largest of R, G
// and B), which the bitmap's ink model turns back into RGB: white is exact (no ink), a colour comes back as
// close as the model's inks get to it ((255, 200, 0) is out of their reach by a few levels).
TEST(RenderToImage, BlankPartsShowThePaperColour)
{
    std::unique_ptr<Document> doc = cornerSquare();
    ASSERT_TRUE(doc);
    const struct
    {
        QColor paper;
        bool preview;
        int tolerance;
    } cases[] = {
        {QColor(255, 200, 0), false, 1},
        {QColor(255, 255, 255), true, 0},
        {QColor(255, 200, 0), true, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paper.name().toStdString() + (c.preview ? " with overprint preview" : ""));
        doc->setPaperColor(c.paper);
        doc->setRenderHint(Document::OverprintPreview, c.preview);
        const QImage image = doc->page(0)->renderToImage();
        ASSERT_EQ(image.size(), QSize(100, 60));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        for (const QPoint &p : {QPoint(50, 30), QPoint(99, 59), QPoint(20, 0)}) {
            // Qt takes the unused byte of its 32-bit RGB format to be 255 when it blends such an image.
            EXPECT_EQ(image.constScanLine(p.y())[4 * p.x() + 3], 255);
            const QColor got = image.pixelColor(p);
            EXPECT_NEAR(got.red(), c.paper.red(), c.tolerance) << p.x() << "," << p.y();
            EXPECT_NEAR(got.green(), c.paper.green(), c.tolerance) << p.x() << "," << p.y();
            EXPECT_NEAR(got.blue(), c.paper.blue(), c.tolerance) << p.x() << "," << p.y();
        }
        if (!c.preview) {
            EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
        }
    }
}

TEST(RenderToImage, IgnoringThePaperKeepsTransparency)
{
    std::unique_ptr<Document> doc = cornerSquare();
    ASSERT_TRUE(doc);
    doc->setRenderHint(Document::IgnorePaperColor);
    const QImage image = doc->page(0)->renderToImage();
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(50, 30), 0u);
    EXPECT_EQ(image.pixel(5, 5), 0xff000000u);
}

TEST(RenderToImage, SizesFollowResolutionAndRotation)
{
    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("geometry.pdf"));
    ASSERT_TRUE(doc);
    const struct
    {
        int index;
        double dpi;
        Page::Rotation rotate;
        QSize size;
    } cases[] = {
        {0, 72, Page::Rotate0, QSize(300, 500)},   {0, 144, Page::Rotate0, QSize(600, 1000)},
        {1, 72, Page::Rotate0, QSize(500, 300)},   {1, 72, Page::Rotate90, QSize(300, 500)},
        {0, 72, Page::Rotate270, QSize(500, 300)}, {4, 72, Page::Rotate0, QSize(612, 792)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.dpi) + " turned " + std::to_string(c.rotate));
        EXPECT_EQ(doc->page(c.index)->renderToImage(c.dpi, c.dpi, -1, -1, -1, -1, c.rotate).size(), c.size);
    }
}

// Extra rotations against mutool draw -R on the same pages: a fixture and two documentation pages, or with
// CORVANE_FRONTEND_SWEEP=1 the first 30 pages of each documentation PDF.
TEST(RenderToImage, RotationsAgreeWithMutool)
{
    if (!testsupport::haveTool("mutool")) {
        GTEST_SKIP() << "mutool is not installed";
    }
    std::vector<std::pair<std::string, std::vector<int>>> files = {
        {rasterFixture("render/cairo-shapes.pdf"), {1}},
        {"/usr/share/doc/r-doc-pdf/manual/R-intro.pdf", {37}},
        {"/usr/share/doc/gnuplot/gnuplot.pdf", {140}},
        {"/usr/share/doc/octave/octave.pdf", {}},
    };
    if (sweeping()) {
        for (size_t f = 1; f < files.size(); ++f) {
            files[f].second.clear();
            for (int page = 1; page <= 30; ++page) {
                files[f].second.push_back(page);
            }
        }
    }
    testsupport::TempDir dir;
    for (const auto &[pdf, pages] : files) {
        std::unique_ptr<Document> doc = loadPath(pdf);
        if (!doc) {
            continue;
        }
        doc->setRenderHint(antialiased);
        for (Page::Rotation rotate : {Page::Rotate90, Page::Rotate180, Page::Rotate270}) {
            std::vector<std::string> images;
            for (int number : pages) {
                images.push_back(dir.path() + "/ours-" + std::to_string(number) + ".ppm");
                ASSERT_TRUE(doc->page(number - 1)
                                ->renderToImage(72, 72, -1, -1, -1, -1, rotate)
                                .save(QString::fromStdString(images.back())));
            }
            if (pages.empty()) {
                continue;
            }
            std::string failure;
            const std::vector<testsupport::PageComparison> figures =
                testsupport::compareImagesWithMutool(pdf, 72, pages, images, rotate * 90, dir.path(), &failure);
            ASSERT_EQ(figures.size(), pages.size()) << failure;
            for (const testsupport::PageComparison &figure : figures) {
                EXPECT_LE(figure.outlierPercent, 1.0)
                    << pdf << " page " << figure.page << " turned " << rotate * 90 << ", PSNR " << figure.psnr;
            }
        }
    }
}

// 45000 operators: a row of squares at the top, a row at the bottom after the first 20000 operators, and
// q/Q pairs that draw nothing in between.
std::unique_ptr<Document> longPage()
{
    const auto squares = [](int y) {
        std::string row;
        for (int x = 0; x < 300; x += 3) {
            row += std::to_string(x) + " " + std::to_string(y) + " 3 3 re f\n";
        }
        return row; // 200 operators
    };
    const auto nothing = [](int operators) {
        std::string pairs;
        for (int i = 0; i < operators / 2; ++i) {
            pairs += "q Q\n";
        }
        return pairs;
    };
    const std::string content = squares(296) + nothing(19800) + squares(1) + nothing(19800) + nothing(5000);
    const std::vector<std::string> pages = {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>"};
    return Document::loadFromData(QByteArray::fromStdString(
        testsupport::buildPagesPdf(pages, "", {testsupport::PdfBuilder::stream("", content)})));
}

struct Callbacks
{
    bool wantUpdates = true;
    int abortAfterPolls = -1; // never
    int queries = 0;
    int polls = 0;
    std::vector<QImage> updates;
};

Callbacks *callbacksOf(const QVariant &closure)
{
    return static_cast<Callbacks *>(closure.value<void *>());
}

void keepUpdate(const QImage &image, const QVariant &closure)
{
    callbacksOf(closure)->updates.push_back(image);
}

bool wantsUpdate(const QVariant &closure)
{
    Callbacks *c = callbacksOf(closure);
    ++c->queries;
    return c->wantUpdates;
}

bool shouldAbort(const QVariant &closure)
{
    Callbacks *c = callbacksOf(closure);
    ++c->polls;
    return c->abortAfterPolls >= 0 && c->polls > c->abortAfterPolls;
}

TEST(RenderToImage, PartialUpdatesEveryTwentyThousandOperators)
{
    std::unique_ptr<Document> doc = longPage();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    const QImage plain = page->renderToImage();

    Callbacks c;
    const QImage image = page->renderToImage(72, 72, -1, -1, -1, -1, Page::Rotate0, keepUpdate, wantsUpdate,
                                             QVariant::fromValue(static_cast<void *>(&c)));
    // 45000 operators: after 20000, after 40000 and when the content ends.
    EXPECT_EQ(c.queries, 3);
    ASSERT_EQ(c.updates.size(), 3u);
    // Handing out copies leaves the page as it would have been.
    EXPECT_EQ(frontendtest::byteDifference(image, plain), "");
    const QColor black(Qt::black), white(Qt::white);
    // The first update shows the top row only, the second both, the last the finished page.
    EXPECT_EQ(c.updates[0].format(), QImage::Format_RGB32);
    EXPECT_EQ(c.updates[0].size(), image.size());
    EXPECT_EQ(c.updates[0].pixelColor(1, 2), black);
    EXPECT_EQ(c.updates[0].pixelColor(1, 297), white);
    EXPECT_EQ(c.updates[0].pixelColor(1, 150), white);
    EXPECT_EQ(c.updates[1].pixelColor(1, 297), black);
    EXPECT_EQ(c.updates[1].pixelColor(1, 150), white);
    EXPECT_EQ(c.updates[2], image);
    EXPECT_EQ(image.pixelColor(1, 297), black);

    // No update without a query that says yes, nor without the update itself.
    Callbacks refuse;
    refuse.wantUpdates = false;
    page->renderToImage(72, 72, -1, -1, -1, -1, Page::Rotate0, keepUpdate, wantsUpdate,
                        QVariant::fromValue(static_cast<void *>(&refuse)));
    EXPECT_EQ(refuse.queries, 3);
    EXPECT_TRUE(refuse.updates.empty());
    Callbacks noUpdate;
    page->renderToImage(72, 72, -1, -1, -1, -1, Page::Rotate0, nullptr, wantsUpdate,
                        QVariant::fromValue(static_cast<void *>(&noUpdate)));
    EXPECT_EQ(noUpdate.queries, 0);
}

TEST(RenderToImage, AnAbortGivesANullImage)
{
    std::unique_ptr<Document> doc = longPage();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    const auto render = [&page](Callbacks &c) {
        return page->renderToImage(72, 72, -1, -1, -1, -1, Page::Rotate0, keepUpdate, wantsUpdate, shouldAbort,
                                   QVariant::fromValue(static_cast<void *>(&c)));
    };
    Callbacks never;
    const QImage whole = render(never);
    EXPECT_FALSE(whole.isNull());
    EXPECT_GT(never.polls, 1000);
    EXPECT_EQ(never.updates.size(), 3u);
    EXPECT_EQ(frontendtest::byteDifference(whole, page->renderToImage()), "");

    // At once: the interpreter stops at its first poll, and the question after drawing says yes again.
    Callbacks atOnce;
    atOnce.abortAfterPolls = 0;
    EXPECT_TRUE(render(atOnce).isNull());
    EXPECT_EQ(atOnce.polls, 2);
    // The content ends early, so the only update is the one at its end.
    EXPECT_EQ(atOnce.updates.size(), 1u);

    Callbacks midway;
    midway.abortAfterPolls = 2000;
    EXPECT_TRUE(render(midway).isNull());
    EXPECT_EQ(midway.polls, 2002);
    EXPECT_EQ(midway.updates.size(), 2u);
}

// Resolutions and slices that make no sense or no memory draw nothing or a tiny page, and never crash.
TEST(RenderToImage, HostileArgumentsDoNotCrash)
{
    std::unique_ptr<Document> doc = cornerSquare();
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double xres, yres;
        int x, y, w, h;
    } cases[] = {
        {0, 0, -1, -1, -1, -1},     {-72, 72, -1, -1, -1, -1},  {nan, nan, -1, -1, -1, -1},
        {inf, 72, -1, -1, -1, -1},  {1e9, 1e9, -1, -1, -1, -1}, {72, 72, 500, 500, 10, 10},
        {72, 72, -50, -50, 20, 20}, {72, 72, 0, 0, 0, 0},       {72, 72, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.xres) + " " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        const QImage image = page->renderToImage(c.xres, c.yres, c.x, c.y, c.w, c.h);
        if (!image.isNull()) {
            EXPECT_LE(static_cast<long long>(image.width()) * image.height(), 100LL * 60 * 4);
        }
    }
}

} // namespace
