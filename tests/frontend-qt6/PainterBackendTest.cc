#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include "frontend-qt6/Document.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using Corvane::Document;
using Corvane::Page;

constexpr Document::RenderHints antialiased = Document::VectorAntialiasing | Document::TextAntialiasing;

std::unique_ptr<Document> loadPainterDocument(const std::string &path)
{
    std::unique_ptr<Document> doc = Document::load(QString::fromStdString(path));
    if (doc) {
        doc->setRenderBackend(Document::QPainterBackend);
        doc->setRenderHint(antialiased);
    }
    return doc;
}

std::unique_ptr<Document> loadPainterData(const std::string &bytes)
{
    std::unique_ptr<Document> doc = Document::loadFromData(QByteArray::fromStdString(bytes));
    if (doc) {
        doc->setRenderBackend(Document::QPainterBackend);
        doc->setRenderHint(antialiased);
    }
    return doc;
}

std::string painterFixture(const std::string &name)
{
    return frontendtest::fixturePath("painter/" + name);
}

//------------------------------------------------------------------------
// The two backends side by side
//------------------------------------------------------------------------

// Per pixel, whether a channel is darker than 128.
std::vector<unsigned char> inkOf(const QImage &image)
{
    std::vector<unsigned char> ink(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ink[static_cast<size_t>(y) * image.width() + x] =
                qRed(row[x]) < 128 || qGreen(row[x]) < 128 || qBlue(row[x]) < 128;
        }
    }
    return ink;
}

// The share of `of`'s ink that has ink of `near` within `radius` pixels (a square).
double inkCovered(const std::vector<unsigned char> &of, const std::vector<unsigned char> &near, int width, int height,
                  int radius)
{
    long long total = 0, covered = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!of[static_cast<size_t>(y) * width + x]) {
                continue;
            }
            ++total;
            bool found = false;
            for (int v = std::max(0, y - radius); v <= std::min(height - 1, y + radius) && !found; ++v) {
                for (int u = std::max(0, x - radius); u <= std::min(width - 1, x + radius) && !found; ++u) {
                    found = near[static_cast<size_t>(v) * width + u];
                }
            }
            covered += found;
        }
    }
    return total ? static_cast<double>(covered) / static_cast<double>(total) : 1.0;
}

struct BackendComparison
{
    double outlierShare = 1; // painter pixels outside the raster image's 3×3 envelope by more than 24
    double rasterInkCovered = 0;
    double painterInkCovered = 0;
};

BackendComparison compareBackends(Document &doc, int index, double dpi)
{
    doc.setRenderBackend(Document::DadazuBackend);
    const QImage raster = doc.page(index)->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32);
    doc.setRenderBackend(Document::QPainterBackend);
    const QImage painter = doc.page(index)->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32);
    BackendComparison result;
    if (raster.isNull() || painter.isNull()) {
        ADD_FAILURE() << "a null image";
        return result;
    }
    const int width = std::min(raster.width(), painter.width()), height = std::min(raster.height(), painter.height());
    long long outliers = 0;
    for (int y = 0; y < height; ++y) {
        const auto *ours = reinterpret_cast<const QRgb *>(painter.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v) {
                const auto *ref = reinterpret_cast<const QRgb *>(raster.constScanLine(v));
                for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
                    const int channels[3] = {qRed(ref[u]), qGreen(ref[u]), qBlue(ref[u])};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            }
            const int mine[3] = {qRed(ours[x]), qGreen(ours[x]), qBlue(ours[x])};
            bool outside = false;
            for (int c = 0; c < 3; ++c) {
                outside = outside || mine[c] < low[c] - 24 || mine[c] > high[c] + 24;
            }
            outliers += outside;
        }
    }
    result.outlierShare = static_cast<double>(outliers) / (static_cast<double>(width) * height);
    const QImage rasterCrop = raster.copy(0, 0, width, height), painterCrop = painter.copy(0, 0, width, height);
    const std::vector<unsigned char> rasterInk = inkOf(rasterCrop), painterInk = inkOf(painterCrop);
    result.rasterInkCovered = inkCovered(rasterInk, painterInk, width, height, 2);
    result.painterInkCovered = inkCovered(painterInk, rasterInk, width, height, 2);
    return result;
}

// Each fixture page through both backends at 100 dpi: few pixels outside the raster image's envelope, and no
// ink of either missing from the other. Where the painter leaves something to the interpreter or draws it its
// own way (Type 3 glyphs keep their own colours, text drawn by other rasterisers, group blending), only the
// ink is compared.
TEST(PainterBackend, FixturePagesMatchTheRasterBackend)
{
    struct Case
    {
        std::string path;
        int page;
        double maxOutliers; // negative: not compared
        bool painterInkInRaster = true;
    };
    const std::vector<Case> cases = {
        {painterFixture("strokes.pdf"), 0, 0.02},
        {painterFixture("blend.pdf"), 0, 0.01},
        {painterFixture("shadings.pdf"), 0, 0.01},
        // The mismatched soft mask is left off, where the raster backend scales it.
        {painterFixture("images.pdf"), 0, -1, false},
        {painterFixture("groups.pdf"), 0, 0.08},
        {painterFixture("type3.pdf"), 0, -1},
        {testsupport::dataPath("raster/text/cairo-text.pdf"), 0, -1},
        {testsupport::dataPath("raster/text/reportlab-text.pdf"), 0, -1},
        {testsupport::dataPath("raster/text/cairo-type3.pdf"), 0, -1},
        {testsupport::dataPath("raster/images/images.pdf"), 0, 0.05},
    };
    frontendtest::SinkCapture sink;
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " page " + std::to_string(c.page + 1));
        std::unique_ptr<Document> doc = loadPainterDocument(c.path);
        ASSERT_TRUE(doc);
        const BackendComparison result = compareBackends(*doc, c.page, 100);
        if (c.maxOutliers >= 0) {
            EXPECT_LE(result.outlierShare, c.maxOutliers);
        }
        EXPECT_GE(result.rasterInkCovered, 0.97);
        if (c.painterInkInRaster) {
            EXPECT_GE(result.painterInkCovered, 0.97);
        }
    }
    qInstallMessageHandler(previous);
}

// TeX's embedded Type 1 programs, mapped by glyph name through FreeType; the file is Debian's R manual.
TEST(PainterBackend, EmbeddedType1TextMatchesTheRasterBackend)
{
    const std::string path = "/usr/share/doc/r-doc-pdf/manual/R-intro.pdf";
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        GTEST_SKIP() << path << " is not installed";
    }
    std::unique_ptr<Document> doc = loadPainterDocument(path);
    ASSERT_TRUE(doc);
    for (int index : {0, 2}) {
        SCOPED_TRACE(index + 1);
        const BackendComparison result = compareBackends(*doc, index, 100);
        EXPECT_LE(result.outlierShare, 0.05);
        EXPECT_GE(result.rasterInkCovered, 0.97);
        EXPECT_GE(result.painterInkCovered, 0.97);
    }
}

//------------------------------------------------------------------------
// What the device hands the painter
//------------------------------------------------------------------------

// The pen, brush and composition mode of each path drawn.
struct Recording
{
    std::vector<QPen> pens;
    std::vector<QBrush> brushes;
    std::vector<QPainter::CompositionMode> modes;
};

// A paint engine that keeps the pens, brushes and composition modes of what is drawn through it.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen) {
            pen = state.pen();
        }
        if (state.state() & DirtyBrush) {
            brush = state.brush();
        }
        if (state.state() & DirtyCompositionMode) {
            mode = state.compositionMode();
        }
    }
    void drawPath(const QPainterPath &) override
    {
        recording.pens.push_back(pen);
        recording.brushes.push_back(brush);
        recording.modes.push_back(mode);
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    Type type() const override { return QPaintEngine::User; }

    QPen pen;
    QBrush brush;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    Recording recording;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

// The pens, brushes and modes of the paths that one page draws through renderToPainter.
Recording recordPage(Document &doc, int index, double dpi)
{
    RecordingDevice device;
    QPainter painter(&device);
    EXPECT_TRUE(doc.page(index)->renderToPainter(&painter, dpi, dpi));
    painter.end();
    return device.engine.recording;
}

std::vector<QPen> strokesOf(const Recording &engine)
{
    std::vector<QPen> strokes;
    for (const QPen &pen : engine.pens) {
        if (pen.style() != Qt::NoPen) {
            strokes.push_back(pen);
        }
    }
    return strokes;
}

// Qt measures dashes and their offset in pen widths: both are the user-space lengths divided by the width. At
// 200 dpi no line of the page is thinner than a device pixel.
TEST(PainterDevice, DashesAndTheirPhaseAreInPenWidths)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("strokes.pdf"));
    ASSERT_TRUE(doc);
    const std::vector<QPen> strokes = strokesOf(recordPage(*doc, 0, 200));
    ASSERT_GE(strokes.size(), 19u);
    size_t i = 0;
    for (double width : {0.5, 1.0, 4.0}) {
        for (double phase : {0.0, 3.0, 7.0}) {
            SCOPED_TRACE("width " + std::to_string(width) + " phase " + std::to_string(phase));
            const QPen &pen = strokes[i++];
            EXPECT_DOUBLE_EQ(pen.widthF(), width);
            const QList<qreal> pattern = pen.dashPattern();
            ASSERT_EQ(pattern.size(), 4);
            EXPECT_DOUBLE_EQ(pattern[0], 9 / width);
            EXPECT_DOUBLE_EQ(pattern[1], 4 / width);
            EXPECT_DOUBLE_EQ(pattern[2], 2 / width);
            EXPECT_DOUBLE_EQ(pen.dashOffset(), phase / width);
        }
    }
    const Qt::PenJoinStyle joins[3] = {Qt::SvgMiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    const Qt::PenCapStyle caps[3] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    for (int join = 0; join < 3; ++join) {
        for (int cap = 0; cap < 3; ++cap) {
            const QPen &pen = strokes[i++];
            EXPECT_EQ(pen.style(), Qt::SolidLine);
            EXPECT_EQ(pen.joinStyle(), joins[join]) << join << " " << cap;
            EXPECT_EQ(pen.capStyle(), caps[cap]) << join << " " << cap;
        }
    }
    // Zero-length dashes stay dots under round caps.
    EXPECT_GT(strokes[i].dashPattern().value(0), 0);
}

// The page's composition modes: each blend mode Qt has, and source over with a message for the others, Color
// among them (Qt's Plus would add the colours).
TEST(PainterDevice, BlendModesSelectCompositionModes)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("blend.pdf"));
    ASSERT_TRUE(doc);
    using Mode = QPainter::CompositionMode;
    const std::vector<Mode> supported = {
        QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Multiply,  QPainter::CompositionMode_Screen,
        QPainter::CompositionMode_Darken,     QPainter::CompositionMode_Lighten,   QPainter::CompositionMode_ColorDodge,
        QPainter::CompositionMode_ColorBurn,  QPainter::CompositionMode_HardLight, QPainter::CompositionMode_SoftLight,
        QPainter::CompositionMode_Difference, QPainter::CompositionMode_Exclusion};
    // The backdrop's two fills come first.
    Recording first = recordPage(*doc, 0, 72);
    ASSERT_EQ(first.modes.size(), 2 + supported.size());
    EXPECT_EQ(std::vector<Mode>(first.modes.begin() + 2, first.modes.end()), supported);

    frontendtest::QtMessageCapture debug(QtDebugMsg);
    Recording second = recordPage(*doc, 1, 72);
    EXPECT_EQ(second.modes, std::vector<Mode>(7, QPainter::CompositionMode_SourceOver));
    EXPECT_EQ(debug.texts(), QStringList(5, "Unsupported blend mode, falling back to CompositionMode_SourceOver"));

    // Overlay, Hue, Saturation, Color and Luminosity paint exactly as Normal does.
    EXPECT_EQ(doc->page(1)->renderToImage(72, 72), doc->page(2)->renderToImage(72, 72));
}

// An axial shading becomes one gradient: three stops where the colour is linear in the axis, more where not
// (an extended end holds its colour, which bends the colour along the range), never more than 257; ends that
// the shading does not extend stop the fill at the axis.
TEST(PainterDevice, AxialShadingsBecomeGradientsWithAsManyStopsAsTheColourNeeds)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("shadings.pdf"));
    ASSERT_TRUE(doc);
    const Recording engine = recordPage(*doc, 0, 72);
    std::vector<const QGradient *> gradients;
    for (const QBrush &brush : engine.brushes) {
        if (brush.gradient()) {
            gradients.push_back(brush.gradient());
        }
    }
    ASSERT_EQ(gradients.size(), 4u);
    EXPECT_EQ(gradients[0]->stops().size(), 3);
    EXPECT_GT(gradients[1]->stops().size(), 3);
    EXPECT_GT(gradients[2]->stops().size(), 3);
    EXPECT_GT(gradients[3]->stops().size(), 3);
    for (const QGradient *gradient : gradients) {
        EXPECT_LE(gradient->stops().size(), 257);
        EXPECT_EQ(gradient->stops().front().first, 0.0);
        EXPECT_EQ(gradient->stops().back().first, 1.0);
    }
    // Linear red to blue: the middle stop is the average.
    EXPECT_EQ(gradients[0]->stops()[1].second, QColor(128, 0, 128));

    // The first band is not extended: left of its axis start (x = 20 of 300) the page stays white; the second
    // is, and paints there.
    const QImage image = doc->page(0)->renderToImage(72, 72);
    EXPECT_EQ(image.pixelColor(10, 40), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 110), QColor(255, 255, 0));
}

// Colours keep their opacity when they change, and opacities keep the colour.
TEST(PainterDevice, ColoursAndOpacitiesChangeApart)
{
    const std::string content = "/Half gs 1 0 0 rg 0 0 1 RG 0 0 10 10 re B 0 1 0 rg 1 1 0 RG 0 0 10 10 re B "
                                "/Full gs 0 0 10 10 re B";
    const std::string pdf = testsupport::buildPagesPdf(
        {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R /Resources << /ExtGState << "
         "/Half << /ca 0.5 /CA 0.25 >> /Full << /ca 1 /CA 1 >> >> >> >>"},
        "", {testsupport::PdfBuilder::stream("", content)});
    std::unique_ptr<Document> doc = loadPainterData(pdf);
    ASSERT_TRUE(doc);
    const Recording engine = recordPage(*doc, 0, 72);
    std::vector<QColor> fills, strokes;
    for (size_t i = 0; i < engine.brushes.size(); ++i) {
        if (engine.pens[i].style() == Qt::NoPen) {
            fills.push_back(engine.brushes[i].color());
        } else {
            strokes.push_back(engine.pens[i].color());
        }
    }
    ASSERT_EQ(fills.size(), 3u);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(fills[0], QColor(255, 0, 0, 128));
    EXPECT_EQ(fills[1], QColor(0, 255, 0, 128));
    EXPECT_EQ(fills[2], QColor(0, 255, 0, 255));
    EXPECT_EQ(strokes[0], QColor(0, 0, 255, 64));
    EXPECT_EQ(strokes[1], QColor(255, 255, 0, 64));
    EXPECT_EQ(strokes[2], QColor(255, 255, 0, 255));
}

//------------------------------------------------------------------------
// Images, groups and text
//------------------------------------------------------------------------

// Colour keys compare raw samples, soft masks become alpha, a mask of another size leaves the image opaque
// with a message, and an image mask with Decode [1 0] paints where its samples are 1.
TEST(PainterDevice, MaskedImagesTakeTheirAlphaFromTheirMasks)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("images.pdf"));
    ASSERT_TRUE(doc);
    frontendtest::QtMessageCapture debug(QtDebugMsg);
    const QImage image = doc->page(0)->renderToImage(72, 72);
    EXPECT_TRUE(debug.texts().contains("Soft mask size does not match image size!"));
    const QColor backdrop(204, 204, 204);
    // Keyed image (20..140 × 20..140 from the top): the magenta diagonal shows the backdrop.
    EXPECT_EQ(image.pixelColor(20 + 3, 20 + 120 - 3), backdrop); // sample (0, 0) is keyed
    EXPECT_NE(image.pixelColor(20 + 11, 20 + 120 - 3), backdrop);
    // Soft-masked image (160..280): alpha 0 in its first column, the backdrop there.
    EXPECT_EQ(image.pixelColor(160 + 2, 100), backdrop);
    // The mismatched mask is not applied: the first column shows the image's own gray.
    EXPECT_NE(image.pixelColor(20 + 2, 200), backdrop);
    // Image mask (160..280 × 160..280 from the top): samples of 1 paint green at the top-left corner's cell
    // (x / 4 + y / 4 odd), sample 0 leaves the backdrop.
    const QColor top = image.pixelColor(160 + 2, 160 + 2), next = image.pixelColor(160 + 32, 160 + 2);
    EXPECT_NE(top, next);
    EXPECT_TRUE(top == backdrop || next == backdrop);
    EXPECT_TRUE(top == QColor(0, 128, 0) || next == QColor(0, 128, 0));
}

// A Type 3 glyph that shows its own font, and chains of fonts that multiply their glyphs, stop at the shared
// depth and count: the page still draws, the message comes once, and time stays short.
TEST(PainterDevice, Type3GlyphsThatShowType3TextStop)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("type3.pdf"));
    ASSERT_TRUE(doc);
    for (int index : {1, 2, 3}) {
        SCOPED_TRACE(index + 1);
        frontendtest::SinkCapture sink;
        const auto start = std::chrono::steady_clock::now();
        const QImage image = doc->page(index)->renderToImage(72, 72);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(sink.texts()
                      .filter("Type 3 glyphs nest too deep, too often or too large; further glyphs are left empty")
                      .size(),
                  1)
            << sink.texts().join("\n").toStdString();
        ASSERT_FALSE(image.isNull());
        // The outermost glyph's own square, or its chain's leaf, is drawn.
        EXPECT_NE(inkOf(image), std::vector<unsigned char>(inkOf(image).size(), 0));
    }
}

// Text in render modes that stroke or clip draws nothing; invisible text says so.
TEST(PainterDevice, RenderModesWithAStrokeDrawNothing)
{
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const auto page = [&](int mode) {
        return testsupport::buildPagesPdf(
            {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R /Resources << /Font << /F 5 0 R "
             ">> >> >>"},
            "",
            {testsupport::PdfBuilder::stream("", "BT /F 30 Tf " + std::to_string(mode) + " Tr 10 10 Td (Ink) Tj ET"),
             font});
    };
    const QImage blank = loadPainterData(page(3))->page(0)->renderToImage(72, 72);
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        frontendtest::QtMessageCapture debug(QtDebugMsg);
        const QImage image = loadPainterData(page(mode))->page(0)->renderToImage(72, 72);
        const bool drawn = mode == 0 || mode == 2 || mode == 4 || mode == 6;
        EXPECT_EQ(image != blank, drawn);
        EXPECT_EQ(debug.texts().contains("Invisible text found!"), mode == 3);
    }
}

//------------------------------------------------------------------------
// Rendering
//------------------------------------------------------------------------

// The image: the page size at the resolution (a turned page swapped), ARGB32 filled with the paper colour and
// its alpha.
TEST(PainterBackend, ImagesHaveThePageSizeAndThePaperColour)
{
    const std::string pdf = testsupport::buildPagesPdf({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
                                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                                        "/Rotate 90 >>"});
    std::unique_ptr<Document> doc = loadPainterData(pdf);
    ASSERT_TRUE(doc);
    doc->setPaperColor(QColor(10, 20, 30, 40));
    const QImage plain = doc->page(0)->renderToImage(72, 72);
    EXPECT_EQ(plain.size(), QSize(200, 100));
    EXPECT_EQ(plain.format(), QImage::Format_ARGB32);
    EXPECT_EQ(plain.pixel(5, 5), qRgba(10, 20, 30, 40));
    EXPECT_EQ(doc->page(0)->renderToImage(144, 144).size(), QSize(400, 200));
    EXPECT_EQ(doc->page(1)->renderToImage(72, 72).size(), QSize(100, 200));
    EXPECT_EQ(doc->page(0)->renderToImage(72, 72, 0, 0, 30, 20).size(), QSize(30, 20));
}

// renderToPainter draws the slice at (x, y) as renderToImage does; it refuses a null painter and the raster
// backend, and leaves the painter active.
TEST(PainterBackend, RenderToPainterDrawsTheSliceRenderToImageDraws)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("groups.pdf"));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    const QImage expected = page->renderToImage(72, 72, 100, 50, 150, 120);

    QImage canvas(150, 120, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    EXPECT_TRUE(page->renderToPainter(&painter, 72, 72, 100, 50, 150, 120));
    EXPECT_TRUE(painter.isActive());
    painter.end();
    EXPECT_EQ(canvas, expected);

    EXPECT_FALSE(page->renderToPainter(nullptr, 72, 72));
    doc->setRenderBackend(Document::DadazuBackend);
    QImage untouched(10, 10, QImage::Format_ARGB32);
    untouched.fill(Qt::white);
    QPainter other(&untouched);
    EXPECT_FALSE(page->renderToPainter(&other, 72, 72));
    other.end();
    EXPECT_EQ(untouched.pixelColor(5, 5), QColor(Qt::white));
}

// Without NoSaveAndRestore the caller's painter gets its transform and hints back; with it, it keeps what the
// drawing left on it, the translation and the anti-aliasing hints.
TEST(PainterBackend, NoSaveAndRestoreKeepsThePainterState)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("strokes.pdf"));
    ASSERT_TRUE(doc);
    std::unique_ptr<Page> page = doc->page(0);
    QImage canvas(100, 100, QImage::Format_ARGB32);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        const QTransform before = painter.transform();
        ASSERT_TRUE(page->renderToPainter(&painter, 72, 72, 100, 50, -1, -1, Page::Rotate0,
                                          keep ? Page::PainterFlags(Page::NoSaveAndRestore) : Page::PainterFlags()));
        EXPECT_EQ(painter.testRenderHint(QPainter::Antialiasing), keep);
        EXPECT_EQ(painter.testRenderHint(QPainter::TextAntialiasing), keep);
        EXPECT_EQ(painter.transform() == before, !keep);
        painter.end();
    }
}

// Partial updates hand over the image being painted itself, not a copy.
TEST(PainterBackend, PartialUpdatesHandOverTheLiveImage)
{
    std::unique_ptr<Document> doc = loadPainterDocument(painterFixture("blend.pdf"));
    ASSERT_TRUE(doc);
    static const uchar *seen = nullptr;
    static int updates = 0;
    seen = nullptr;
    updates = 0;
    const QImage image = doc->page(0)->renderToImage(
        72, 72, -1, -1, -1, -1, Page::Rotate0,
        [](const QImage &live, const QVariant &) {
            seen = live.constBits();
            ++updates;
        },
        [](const QVariant &) { return true; }, QVariant());
    EXPECT_GE(updates, 1);
    EXPECT_EQ(seen, image.constBits());
}

} // namespace
