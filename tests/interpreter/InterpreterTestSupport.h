#ifndef CORVANE_TESTS_INTERPRETER_INTERPRETERTESTSUPPORT_H
#define CORVANE_TESTS_INTERPRETER_INTERPRETERTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "interpreter/Gfx.h"
#include "objects/Object.h"
#include "objects/Stream.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RecordingOutputDev.h"

namespace interptest {

// A content stream in memory, for displays the tests run themselves.
inline Object contentStream(const std::string &content)
{
    std::vector<char> data(content.begin(), content.end());
    return Object(std::make_unique<AutoFreeMemStream>(std::move(data), Object(objNull)));
}

// `count` copies of `op` separated by blanks.
inline std::string repeat(const std::string &op, int count)
{
    std::string out;
    out.reserve((op.size() + 1) * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out += op;
        out += ' ';
    }
    return out;
}

// A one-page document: the page's contents (object 4) are `content`, its resources `resources`; `extra` are
// objects 5 onward.
struct OnePage
{
    explicit OnePage(const std::string &content, const std::string &resources = "<< >>",
                     const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> objects{testsupport::PdfBuilder::stream("", content)};
        objects.insert(objects.end(), extra.begin(), extra.end());
        doc = testsupport::openPdf(testsupport::buildPagesPdf(
            {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " + resources + " >>"},
            "", objects));
        page = doc->getCatalog()->getPage(1);
    }

    // A page interpreter at 72 dpi over the media box, as a page display makes it.
    std::unique_ptr<Gfx> makeGfx(OutputDev *out, PageAbortCheck abortCheck = nullptr, void *abortData = nullptr)
    {
        return std::make_unique<Gfx>(doc.get(), out, 1, page->getResourceDict(), 72, 72, page->getMediaBox(), nullptr,
                                     0, abortCheck, abortData);
    }

    // Runs the contents through a new page interpreter without the page display's outer save and restore, and
    // keeps the interpreter for a look at its state until the page goes (the device must outlive the page,
    // whose interpreter ends the device's page). `setUp` runs first.
    Gfx &display(OutputDev *out, const std::function<void(Gfx &)> &setUp = {})
    {
        gfx = makeGfx(out);
        if (setUp) {
            setUp(*gfx);
        }
        Object contents = page->getContents();
        gfx->display(&contents);
        return *gfx;
    }

    // Runs the contents through a new page interpreter, as a page display does.
    void run(OutputDev *out, PageAbortCheck abortCheck = nullptr, void *abortData = nullptr)
    {
        std::unique_ptr<Gfx> gfx = makeGfx(out, abortCheck, abortData);
        Object contents = page->getContents();
        gfx->saveState();
        gfx->display(&contents);
        gfx->restoreState();
    }

    std::unique_ptr<PDFDoc> doc;
    Page *page = nullptr;
    // The interpreter of the last display; it goes before the document.
    std::unique_ptr<Gfx> gfx;
};

// The calls the contents made on a device that OnePage::display drove: the page set-up, the flush at the end
// of the contents and the end of the page are left out.
inline std::vector<std::string> contentCalls(const testsupport::RecordingOutputDev &dev)
{
    std::vector<std::string> calls = dev.drawingCalls();
    for (const char *tail : {"endPage", "flushUpdates"}) {
        if (!calls.empty() && calls.back() == tail) {
            calls.pop_back();
        }
    }
    return calls;
}

// Content, the calls it makes on the device and the messages it reports.
struct CallsCase
{
    std::string content;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
};

// Runs every case on a page with the resources and objects (OnePage), on a recording device that `configure`
// may set up first.
inline void expectCalls(const std::vector<CallsCase> &cases, const std::string &resources = "<< >>",
                        const std::vector<std::string> &extra = {},
                        const std::function<void(testsupport::RecordingOutputDev &)> &configure = {})
{
    for (const CallsCase &c : cases) {
        testsupport::ErrorCapture errors;
        testsupport::RecordingOutputDev dev;
        if (configure) {
            configure(dev);
        }
        OnePage(c.content, resources, extra).display(&dev);
        EXPECT_EQ(contentCalls(dev), c.calls) << c.content;
        EXPECT_EQ(errors.messages(), c.messages) << c.content;
    }
}

} // namespace interptest

#endif
