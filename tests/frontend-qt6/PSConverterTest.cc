// The PostScript converter: its options as they show in the output's structure, its failures, and pages of the
// raster fixtures rendered from its output by a PostScript renderer (ps-render) against the frontend's own
// rendering of the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "frontend-qt6/Converter.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/DSCParser.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::BaseConverter;
using Corvane::Document;
using Corvane::PSConverter;

// Two 200 x 200 pages; the first carries a square annotation and a form-field widget, each with an appearance
// in a colour of its own, both printable.
std::string annotatedPdf()
{
    const std::string content = testsupport::PdfBuilder::stream("", "0 0 1 rg 20 20 60 60 re f");
    const std::string square = testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]",
                                                               "0.125 0.25 0.5 rg 0 0 40 40 re f");
    const std::string widget = testsupport::PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]",
                                                               "0.75 0.5 0.25 rg 0 0 40 40 re f");
    return testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Annots [6 0 R 7 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>"},
        "",
        {content, "<< /Type /Annot /Subtype /Square /Rect [100 100 140 140] /F 4 /AP << /N 8 0 R >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 20 140 60] /F 4 /AP << /N 9 0 R >> >>", square,
         widget});
}

std::unique_ptr<Document> load(const std::string &bytes)
{
    return Document::loadFromData(QByteArray::fromStdString(bytes));
}

// Converts into a buffer with the converter as `setUp` leaves it; the output in *ps.
bool convertToBuffer(const Document &doc, const std::function<void(PSConverter &)> &setUp, std::string *ps,
                     BaseConverter::Error *error = nullptr)
{
    std::unique_ptr<PSConverter> converter = doc.psConverter();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    converter->setOutputDevice(&buffer);
    setUp(*converter);
    const bool ok = converter->convert();
    EXPECT_TRUE(buffer.isOpen()) << "the caller's device was closed";
    *ps = buffer.data().toStdString();
    if (error) {
        *error = converter->lastError();
    }
    return ok;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The content of each page: what lies between its %%Page comment and the next (or the trailer).
std::vector<std::string> pageContents(const std::string &ps)
{
    std::vector<std::string> pages;
    size_t at = ps.find("\n%%Page: ");
    while (at != std::string::npos) {
        const size_t next = ps.find("\n%%Page: ", at + 1);
        const size_t end = next == std::string::npos ? ps.find("\n%%Trailer", at) : next;
        pages.push_back(ps.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = next;
    }
    return pages;
}

TEST(PSConverter, DefaultsWriteEveryListedPageWithItsAnnotations)
{
    std::unique_ptr<Document> doc = load(annotatedPdf());
    ASSERT_TRUE(doc);
    struct Seen
    {
        std::vector<int> pages;
        std::vector<size_t> sizes;
        QBuffer *buffer;
    };
    std::unique_ptr<PSConverter> converter = doc->psConverter();
    EXPECT_EQ(converter->psOptions(), PSConverter::PSOptions(PSConverter::DrawAsPrinted));
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    Seen seen{{}, {}, &buffer};
    converter->setOutputDevice(&buffer);
    converter->setPageList({2, 1, 2});
    converter->setTitle(QStringLiteral("Two pages"));
    converter->setPageConvertedCallback(
        [](int page, void *payload) {
            auto *s = static_cast<Seen *>(payload);
            s->pages.push_back(page);
            s->sizes.push_back(static_cast<size_t>(s->buffer->size()));
        },
        &seen);
    ASSERT_TRUE(converter->convert());
    EXPECT_EQ(converter->lastError(), BaseConverter::NoError);
    EXPECT_TRUE(buffer.isOpen());
    const std::string ps = buffer.data().toStdString();
    EXPECT_EQ(testsupport::checkDSC(ps, "PS"), std::vector<std::string>());
    const testsupport::DSCDocument dsc = testsupport::parseDSC(ps);
    EXPECT_EQ(dsc.headerValue("Title"), "Two pages");
    ASSERT_EQ(dsc.pages.size(), 3U);
    // Each call comes once the page is out: the next page's comment is not written yet.
    EXPECT_EQ(seen.pages, (std::vector<int>{2, 1, 2}));
    ASSERT_EQ(seen.sizes.size(), 3U);
    for (size_t i = 0; i < 3; ++i) {
        const std::string upTo = ps.substr(0, seen.sizes[i]);
        EXPECT_EQ(pageContents(upTo).size(), i + 1);
        EXPECT_TRUE(contains(upTo.substr(upTo.rfind("\n%%Page: ")), "showpage\n")) << i;
    }
    const std::vector<std::string> pages = pageContents(ps);
    ASSERT_EQ(pages.size(), 3U);
    // Page 1 (the second written) shows both annotations; page 2 has none.
    EXPECT_TRUE(contains(pages[1], "0.125 0.25 0.5") && contains(pages[1], "0.75 0.5 0.25")) << pages[1];
    EXPECT_FALSE(contains(pages[0], "0.125 0.25 0.5"));
}

TEST(PSConverter, OptionBitsShowInTheOutput)
{
    std::unique_ptr<Document> doc = load(annotatedPdf());
    ASSERT_TRUE(doc);
    std::string ps;

    // Widgets are printed even when the other annotations are left out.
    ASSERT_TRUE(convertToBuffer(
        *doc,
        [](PSConverter &c) {
            c.setPageList({1});
            c.setPSOptions(PSConverter::DrawAsPrinted | PSConverter::OmitAnnotations);
        },
        &ps));
    EXPECT_FALSE(contains(ps, "0.125 0.25 0.5"));
    EXPECT_TRUE(contains(ps, "0.75 0.5 0.25"));

    ASSERT_TRUE(convertToBuffer(
        *doc,
        [](PSConverter &c) {
            c.setPageList({1});
            c.setPSOptions(PSConverter::WriteEps);
        },
        &ps));
    EXPECT_TRUE(ps.starts_with("%!PS-Adobe-3.0 EPSF-3.0\n")) << ps.substr(0, 40);
    EXPECT_EQ(testsupport::checkDSC(ps, "EPS"), std::vector<std::string>());
    EXPECT_EQ(testsupport::parseDSC(ps).headerValue("BoundingBox"), "0 0 200 200");

    // A vector page is written as PostScript, unless every page is to be rasterised, which overprint preview
    // asks for whatever the rasterise bit says.
    const auto rasterised = [](const std::string &out) { return contains(out, "/ImageType 1"); };
    ASSERT_TRUE(convertToBuffer(
        *doc, [](PSConverter &c) { c.setPageList({2}); }, &ps));
    EXPECT_FALSE(rasterised(ps));
    ASSERT_TRUE(convertToBuffer(
        *doc,
        [](PSConverter &c) {
            c.setPageList({2});
            c.setForceRasterize(true);
        },
        &ps));
    EXPECT_TRUE(rasterised(ps));
    ASSERT_TRUE(convertToBuffer(
        *doc,
        [](PSConverter &c) {
            c.setPageList({2});
            c.setForceOverprintPreview(true);
            c.setForceRasterize(false);
            EXPECT_EQ(c.psOptions(), PSConverter::DrawAsPrinted | PSConverter::OverprintPreview);
        },
        &ps));
    EXPECT_TRUE(rasterised(ps));
}

TEST(PSConverter, StrictMarginsScaleIntoThePaperOnlyWhenItHasASize)
{
    std::unique_ptr<Document> doc = load(annotatedPdf());
    ASSERT_TRUE(doc);
    struct Case
    {
        int paperWidth, paperHeight, left, right, bottom, top;
        bool strict;
        const char *scale; // the page setup's scale operation, or null for none
    };
    const Case cases[] = {
        {600, 800, 50, 50, 100, 100, true, "0.833333 0.750000 scale"},
        // Without strict margins the page keeps its size on the paper.
        {600, 800, 50, 50, 100, 100, false, nullptr},
        // The paper follows each page: the factors would come from the default -1 (21-fold with margins of 10).
        {-1, -1, 10, 10, 10, 10, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.paperWidth) + " x " + std::to_string(c.paperHeight) +
                     (c.strict ? " strict" : ""));
        std::string ps;
        ASSERT_TRUE(convertToBuffer(
            *doc,
            [&c](PSConverter &conv) {
                conv.setPageList({2});
                conv.setPaperWidth(c.paperWidth);
                conv.setPaperHeight(c.paperHeight);
                conv.setLeftMargin(c.left);
                conv.setRightMargin(c.right);
                conv.setBottomMargin(c.bottom);
                conv.setTopMargin(c.top);
                conv.setStrictMargins(c.strict);
            },
            &ps));
        const std::vector<std::string> pages = pageContents(ps);
        ASSERT_EQ(pages.size(), 1U);
        if (c.scale) {
            EXPECT_TRUE(contains(pages[0], c.scale)) << pages[0].substr(0, 600);
        } else {
            EXPECT_FALSE(contains(pages[0], " scale\n")) << pages[0].substr(0, 600);
        }
    }
}

TEST(PSConverter, FailuresAreReported)
{
    std::unique_ptr<Document> doc = load(annotatedPdf());
    ASSERT_TRUE(doc);
    testsupport::TempDir dir;
    struct Case
    {
        const char *name;
        std::function<void(PSConverter &, frontendtest::FillingDevice &)> setUp;
        bool ok;
        BaseConverter::Error error;
    };
    const Case cases[] = {
        {"file",
         [&dir](PSConverter &c, frontendtest::FillingDevice &) {
             c.setOutputFileName(QString::fromStdString(dir.path() + "/out.ps"));
         },
         true, BaseConverter::NoError},
        {"no folder",
         [&dir](PSConverter &c, frontendtest::FillingDevice &) {
             c.setOutputFileName(QString::fromStdString(dir.path() + "/none/out.ps"));
         },
         false, BaseConverter::OpenOutputError},
        {"full disk",
         [](PSConverter &c, frontendtest::FillingDevice &) { c.setOutputFileName(QStringLiteral("/dev/full")); }, false,
         BaseConverter::SaveFailedError},
        {"device filling up", [](PSConverter &c, frontendtest::FillingDevice &d) { c.setOutputDevice(&d); }, false,
         BaseConverter::SaveFailedError},
        // The device's own verdict: no pages to write.
        {"no pages",
         [&dir](PSConverter &c, frontendtest::FillingDevice &) {
             c.setOutputFileName(QString::fromStdString(dir.path() + "/empty.ps"));
             c.setPageList({});
         },
         false, BaseConverter::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "full disk" && !QFile::exists(QStringLiteral("/dev/full"))) {
            continue;
        }
        frontendtest::FillingDevice device(1000);
        std::unique_ptr<PSConverter> converter = doc->psConverter();
        converter->setPageList({1, 2});
        c.setUp(*converter, device);
        EXPECT_EQ(converter->convert(), c.ok);
        EXPECT_EQ(converter->lastError(), c.error);
        if (device.isOpen()) {
            EXPECT_EQ(device.taken.size(), 1000);
        }
    }
    // The file written is whole and closed.
    EXPECT_EQ(testsupport::checkDSC(testsupport::readFile(dir.path() + "/out.ps"), "PS"), std::vector<std::string>());

    const QByteArray encrypted = frontendtest::fixture("enc-aes-128.pdf");
    std::unique_ptr<Document> locked = Document::loadFromData(encrypted, "wrong", "wrong");
    ASSERT_TRUE(locked && locked->isLocked());
    std::unique_ptr<PSConverter> converter = locked->psConverter();
    converter->setOutputFileName(QString::fromStdString(dir.path() + "/locked.ps"));
    converter->setPageList({1});
    EXPECT_FALSE(converter->convert());
    EXPECT_EQ(converter->lastError(), BaseConverter::FileLockedError);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "/locked.ps")));
}

// Pages of fixtures written as PostScript (and the first as EPS), rendered by ps-render at 72 dpi and compared
// with the frontend's raster rendering of the same page: vector shapes, a chart as EPS, and transparency, which
// the converter rasterises. tools/qt6-ps-sweep.py does the same for the documentation PDFs and every raster
// fixture.
TEST(PSConverter, OutputRendersLikeThePages)
{
    if (testsupport::psRenderTool().empty()) {
        GTEST_SKIP() << "no PostScript renderer (ps-render with node)";
    }
    struct Sample
    {
        const char *file;
        int page;
        bool eps;
    };
    const Sample samples[] = {
        {"raster/render/cairo-shapes.pdf", 1, false},
        {"raster/render/cairo-chart.pdf", 1, true},
        {"raster/transparency/transparency-page.pdf", 1, false},
    };
    testsupport::TempDir dir;
    std::vector<std::string> ours, references;
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.file);
        std::unique_ptr<Document> doc = Document::load(QString::fromStdString(testsupport::dataPath(s.file)));
        ASSERT_TRUE(doc);
        const std::string stem = dir.path() + "/" + std::to_string(ours.size());
        std::unique_ptr<PSConverter> converter = doc->psConverter();
        converter->setOutputFileName(QString::fromStdString(stem + ".ps"));
        converter->setPageList({s.page});
        if (s.eps) {
            converter->setPSOptions(PSConverter::DrawAsPrinted | PSConverter::WriteEps);
        }
        ASSERT_TRUE(converter->convert());
        const std::string ps = testsupport::readFile(stem + ".ps");
        EXPECT_EQ(testsupport::checkDSC(ps, s.eps ? "EPS" : "PS"), std::vector<std::string>());
        std::string failure;
        ASSERT_TRUE(
            testsupport::renderPostScript(stem + ".ps", stem + "-ref.png", 72, &failure, s.eps ? "-dEPSCrop" : ""))
            << failure;
        // As the PostScript renderer draws: anti-aliased.
        doc->setRenderHint(Document::VectorAntialiasing | Document::TextAntialiasing);
        std::unique_ptr<Corvane::Page> page = doc->page(s.page - 1);
        ASSERT_TRUE(page);
        const QImage image = page->renderToImage(72, 72);
        ASSERT_TRUE(image.save(QString::fromStdString(stem + ".png")));
        ours.push_back(stem + ".png");
        references.push_back(stem + "-ref.png");
    }
    std::string failure;
    const std::vector<testsupport::PageComparison> result =
        testsupport::compareWithReference(ours, references, &failure);
    ASSERT_EQ(result.size(), ours.size()) << failure;
    for (const testsupport::PageComparison &c : result) {
        EXPECT_LE(c.outlierPercent, 2.0) << samples[c.page - 1].file << ", PSNR " << c.psnr;
    }
}

} // namespace
