#ifndef CORVANE_TESTS_POSTSCRIPT_PSTESTSUPPORT_H
#define CORVANE_TESTS_POSTSCRIPT_PSTESTSUPPORT_H

// Converting small documents with the PostScript device into a string, and the device's members the tests read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/PDFDoc.h"
#include "postscript/PSOutputDev.h"
#include "tests/support/PdfBuilder.h"

class PSOutputDevTestAccess
{
public:
    static const std::vector<PSPaperSize> &paperSizes(const PSOutputDev &d) { return d.paperSizes; }
    static const std::map<int, int> &pagePaperSize(const PSOutputDev &d) { return d.pagePaperSize; }
    static int paperWidth(const PSOutputDev &d) { return d.paperWidth; }
    static int paperHeight(const PSOutputDev &d) { return d.paperHeight; }
    static bool paperMatch(const PSOutputDev &d) { return d.paperMatch; }
    static std::vector<int> imageArea(const PSOutputDev &d)
    {
        return {d.imageAreaX1, d.imageAreaY1, d.imageAreaX2, d.imageAreaY2};
    }
    static unsigned int processColors(const PSOutputDev &d) { return d.processColors; }
    static std::vector<std::string> customColorNames(const PSOutputDev &d)
    {
        std::vector<std::string> names;
        for (const auto &c : d.customColors) {
            names.push_back(c.name);
        }
        return names;
    }
    static bool insideProcedure(const PSOutputDev &d) { return d.insideProcedure; }
    static void setInsideProcedure(PSOutputDev &d, bool b) { d.insideProcedure = b; }
    static bool inUncoloredPattern(const PSOutputDev &d) { return d.inUncoloredPattern; }
    static void setInUncoloredPattern(PSOutputDev &d, bool b) { d.inUncoloredPattern = b; }
    static void setFillColorOnly(PSOutputDev &d, bool b) { d.t3FillColorOnly = b; }
    static bool t3Cacheable(const PSOutputDev &d) { return d.t3Cacheable; }
    static void setT3Cacheable(PSOutputDev &d, bool b) { d.t3Cacheable = b; }
    // Starts or ends the capture of a Type 3 glyph procedure.
    static void startCapture(PSOutputDev &d) { d.t3String = std::make_unique<std::string>(); }
    static std::string endCapture(PSOutputDev &d)
    {
        std::string s = d.t3String ? *d.t3String : std::string();
        d.t3String.reset();
        return s;
    }
    static int nextFunc(const PSOutputDev &d) { return d.nextFunc; }
    static void setCodeToGidMap(PSOutputDev &d, Ref font, std::vector<int> map)
    {
        d.codeToGidMaps.emplace_back(font, std::move(map));
    }
    static void setMaxValidGlyph(PSOutputDev &d, const std::string &fontName, int n) { d.maxValidGlyph[fontName] = n; }
    static void setCidFontEncoding(PSOutputDev &d, Ref font, std::optional<std::string> encoding)
    {
        d.cidFontEncodings.emplace_back(font, std::move(encoding));
    }
    static void doPath(PSOutputDev &d, const GfxPath *path) { d.doPath(path); }
};

namespace pstest {

// Collects the device's output.
inline void appendOutput(void *stream, std::string_view data)
{
    static_cast<std::string *>(stream)->append(data);
}

struct Conversion
{
    PSLevel level = psLevel2;
    PSOutMode mode = psOutModePS;
    int paperWidth = -1;
    int paperHeight = -1;
    std::vector<int> pages; // empty: every page
    const char *title = nullptr;
    bool manualControl = false;
    int imageArea[4] = {0, 0, 0, 0};
    // Options set on the device before the first page.
    std::function<void(PSOutputDev &)> options;
    // Run after the pages, before the device goes.
    std::function<void(PSOutputDev &)> inspect;
};

// The whole output of converting the document.
inline std::string convert(PDFDoc &doc, const Conversion &c)
{
    std::string out;
    std::vector<int> pages = c.pages;
    if (pages.empty()) {
        for (int p = 1; p <= doc.getNumPages(); ++p) {
            pages.push_back(p);
        }
    }
    {
        PSOutputDev dev(appendOutput, &out, c.title, &doc, pages, c.mode, c.paperWidth, c.paperHeight, false, false,
                        c.imageArea[0], c.imageArea[1], c.imageArea[2], c.imageArea[3], psRasterizeNever,
                        c.manualControl, nullptr, nullptr, c.level);
        if (c.options) {
            c.options(dev);
        }
        if (dev.isOk()) {
            for (const int p : pages) {
                doc.displayPage(&dev, p, 72, 72, 0, false, true, true);
            }
        }
        if (c.inspect) {
            c.inspect(dev);
        }
    }
    return out;
}

inline std::string convert(const std::string &pdf, const Conversion &c)
{
    std::unique_ptr<PDFDoc> doc = testsupport::openPdf(pdf);
    return convert(*doc, c);
}

// A document of one page of the given content stream, media box and resources.
inline std::string onePage(const std::string &content, const std::string &resources = "<< >>",
                           const std::string &mediaBox = "[0 0 200 200]", const std::vector<std::string> &extra = {},
                           const std::string &pageExtra = "")
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources +
                             " /Contents " + std::to_string(3 + 1 + extra.size()) + " 0 R " + pageExtra + " >>";
    std::vector<std::string> objects = extra;
    objects.push_back(testsupport::PdfBuilder::stream("", content));
    return testsupport::buildPagesPdf({page}, "", objects);
}

// The content of the first page: from after its setup (%%EndPageSetup, or the start of the page state in an
// EPS file or a form) up to showpage (or the page's end).
inline std::string pageContent(const std::string &ps)
{
    size_t from = ps.find("%%EndPageSetup\n");
    if (from != std::string::npos) {
        from += std::string_view("%%EndPageSetup\n").size();
    } else if ((from = ps.find("\npdfStartPage\n")) != std::string::npos) {
        from += std::string_view("\npdfStartPage\n").size();
    } else {
        return {};
    }
    size_t end = ps.find("showpage\n", from);
    if (end == std::string::npos) {
        end = ps.find("pdfEndPage\n", from);
    }
    return ps.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The page content after the state that every page starts with (line width, colours, transfer), so that a
// test sees what its own operators wrote.
inline std::string drawnContent(const std::string &ps)
{
    const std::string content = pageContent(ps);
    const size_t transfer = content.find("settransfer\n");
    return transfer == std::string::npos ? content : content.substr(transfer + std::string_view("settransfer\n").size());
}

// What a page of the given content and resources draws, written at the level.
inline std::string drawn(const std::string &content, PSLevel level, const std::string &resources = "<< >>",
                         const std::vector<std::string> &extra = {}, std::function<void(PSOutputDev &)> options = {})
{
    Conversion c;
    c.level = level;
    c.options = std::move(options);
    return drawnContent(convert(onePage(content, resources, "[0 0 200 200]", extra), c));
}

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

inline size_t occurrences(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
        ++n;
    }
    return n;
}

// A device under manual control over a page of nothing: it writes only what a test has it write.
class QuietDevice
{
public:
    explicit QuietDevice(PSLevel level = psLevel2)
        : doc(testsupport::openPdf(onePage(""))),
          dev(appendOutput, &out, nullptr, doc.get(), {1}, psOutModePS, -1, -1, false, false, 0, 0, 0, 0,
              psRasterizeNever, true, nullptr, nullptr, level)
    {
    }
    PSOutputDev &device() { return dev; }
    // The output so far, which it then forgets.
    std::string take()
    {
        std::string s = out;
        out.clear();
        return s;
    }

private:
    std::string out;
    std::unique_ptr<PDFDoc> doc;
    PSOutputDev dev;
};

} // namespace pstest

#endif
