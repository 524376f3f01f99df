#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/GooString.h"
#include "document/PDFDoc.h"
#include "document/PDFDocBuilder.h"
#include "document/PDFDocFactory.h"
#include "document/Page.h"
#include "objects/Array.h"
#include "objects/CachedFile.h"
#include "objects/XRef.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingCacheLoader.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ErrorCapture;

// The documentation files these tests read when the machine has them; a small fixture stands in otherwise.
std::string manualOr(const char *path)
{
    return std::filesystem::exists(path) ? std::string(path) : testsupport::dataPath("document/cairo-pages.pdf");
}

void appendDecoded(Object &obj, std::string *out)
{
    if (obj.isStream()) {
        std::string data;
        obj.getStream()->readAllIntoString(&data);
        *out += "\n" + data;
    }
}

// The page's content, its parts decoded and joined.
std::string decodedContents(Page *page)
{
    std::string out;
    Object contents = page->getContents();
    if (contents.isArray()) {
        for (int k = 0; k < contents.arrayGetLength(); ++k) {
            Object part = contents.getArray()->get(k);
            appendDecoded(part, &out);
        }
    } else {
        appendDecoded(contents, &out);
    }
    return out;
}

// What a document shows: its page count, each page's box, rotation and decoded content, and then every object
// of its table with the decoded data of streams. Two ways of opening one file must give the same list.
std::vector<std::string> documentView(PDFDoc &doc)
{
    std::vector<std::string> view;
    const int pages = doc.getNumPages();
    view.push_back("pages " + std::to_string(pages));
    for (int i = 1; i <= pages; ++i) {
        Page *page = doc.getPage(i);
        if (!page) {
            view.push_back("no page " + std::to_string(i));
            continue;
        }
        const PDFRectangle *box = page->getMediaBox();
        std::string entry = "page " + std::to_string(i) + " " + std::to_string(box->x1) + " " +
                            std::to_string(box->y1) + " " + std::to_string(box->x2) + " " + std::to_string(box->y2) +
                            " " + std::to_string(page->getRotate());
        view.push_back(entry + decodedContents(page));
    }
    XRef *xref = doc.getXRef();
    for (int num = 0; num < xref->getEntryCount(); ++num) {
        const XRefEntry *e = xref->getEntry(num, false);
        if (e->type != xrefEntryUncompressed && e->type != xrefEntryCompressed) {
            continue;
        }
        Object obj = xref->fetch(num, e->type == xrefEntryCompressed ? 0 : e->gen);
        std::string entry = std::to_string(num) + ": " + testsupport::printObject(obj);
        appendDecoded(obj, &entry);
        view.push_back(std::move(entry));
    }
    return view;
}

void expectSameView(const std::vector<std::string> &got, const std::vector<std::string> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) {
            ADD_FAILURE() << "first difference at item " << i << ": " << got[i].substr(0, 80) << " / "
                          << expected[i].substr(0, 80);
            return;
        }
    }
}

std::vector<std::string> viewOfPath(const std::string &path)
{
    PDFDoc doc(std::make_unique<GooString>(path));
    EXPECT_TRUE(doc.isOk()) << path;
    return doc.isOk() ? documentView(doc) : std::vector<std::string>{};
}

// A builder that logs every question it is asked and accepts the locations it is told to.
class LoggingBuilder : public PDFDocBuilder
{
public:
    LoggingBuilder(std::string nameA, std::string prefixA, std::vector<std::string> *logA)
        : name(std::move(nameA)), prefix(std::move(prefixA)), log(logA)
    {
    }
    bool handlesURI(const GooString &uri) override
    {
        log->push_back(name);
        return uri.toStr().starts_with(prefix);
    }
    std::unique_ptr<PDFDoc> openPDFDoc(const GooString &uri, const std::optional<GooString> &,
                                       const std::optional<GooString> &) override
    {
        log->push_back(name + " opens");
        return PDFDoc::ErrorPDFDoc(42, std::make_unique<GooString>(uri));
    }

private:
    std::string name;
    std::string prefix;
    std::vector<std::string> *log;
};

TEST(PDFDocFactory, LocationForms)
{
    const std::string pdf = testsupport::buildPagesPdf({testsupport::plainPage, testsupport::plainPage});
    testsupport::TempFile file(pdf, "a.pdf");
    const std::string relative = std::filesystem::relative(file.path()).string();
    const int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A number that names no open descriptor.
    const int closedFd = dup(fd);
    ASSERT_GE(closedFd, 0);
    close(closedFd);

    enum Outcome
    {
        Opens,   // a working two-page document
        Fails,   // a document with code 1, no message from the factory
        Refused, // no builder: the factory's message and a document with code 1 named after the location
        Null     // the descriptor builder accepts the location but cannot open it
    };
    struct Case
    {
        std::string uri;
        Outcome outcome;
        std::string fileName; // of the resulting document, when it has one
    };
    const Case cases[] = {
        {"file://" + file.path(), Opens, file.path()},
        {file.path(), Opens, file.path()},
        {relative, Opens, relative},
        {"file://", Fails, ""},
        {"file://" + file.path() + ".missing", Fails, file.path() + ".missing"},
        // No escapes are decoded.
        {"file://" + file.path().substr(0, file.path().size() - 5) + "%61.pdf", Fails, ""},
        {"fd://" + std::to_string(fd), Opens, ""},
        {"fd://" + std::to_string(closedFd), Null, ""},
        {"fd://5x", Refused, ""},
        {"fd://abc", Refused, ""},
        {"fd://-1", Refused, ""},
        {"fd://", Refused, ""},
        {"fd://99999999999", Refused, ""},
        {"http://example.org/a.pdf", Refused, ""},
        {"x-scheme://" + file.path(), Refused, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.uri);
        ErrorCapture errors;
        PDFDocFactory factory;
        std::unique_ptr<PDFDoc> doc = factory.createPDFDoc(GooString(k.uri));
        const int refusals = errors.count("Cannot handle URI '" + k.uri + "'.");
        switch (k.outcome) {
        case Opens:
            ASSERT_NE(doc, nullptr);
            EXPECT_TRUE(doc->isOk()) << doc->getErrorCode();
            EXPECT_EQ(doc->getNumPages(), 2);
            break;
        case Fails:
        case Refused:
            ASSERT_NE(doc, nullptr);
            EXPECT_FALSE(doc->isOk());
            EXPECT_EQ(doc->getErrorCode(), errOpenFile);
            break;
        case Null:
            EXPECT_EQ(doc, nullptr);
            break;
        }
        EXPECT_EQ(refusals, k.outcome == Refused ? 1 : 0);
        if (k.outcome == Refused) {
            ASSERT_NE(doc->getFileName(), nullptr);
            EXPECT_EQ(doc->getFileName()->toStr(), k.uri);
            EXPECT_EQ(errors.records().front().category, errInternal);
        } else if (doc && !k.fileName.empty()) {
            ASSERT_NE(doc->getFileName(), nullptr);
            EXPECT_EQ(doc->getFileName()->toStr(), k.fileName);
        }
    }
    // The document opened through fd:// took the descriptor over and closed it when it went.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(PDFDocFactory, BuildersAreAskedNewestFirstAndThoseGivenAtConstructionLast)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<PDFDocBuilder>> given;
    given.push_back(std::make_unique<LoggingBuilder>("given", "", &log));
    PDFDocFactory factory(std::move(given));
    factory.registerPDFDocBuilder(std::make_unique<LoggingBuilder>("first", "one://", &log));
    factory.registerPDFDocBuilder(std::make_unique<LoggingBuilder>("second", "two://", &log));
    factory.registerPDFDocBuilder(std::make_unique<LoggingBuilder>("fd", "fd://", &log));

    struct Case
    {
        std::string uri;
        std::vector<std::string> asked;
        int errorCode;
    };
    const std::string missing = testsupport::dataPath("document/no-such-file.pdf");
    const Case cases[] = {
        {"two://x", {"fd", "second", "second opens"}, 42},
        {"one://x", {"fd", "second", "first", "first opens"}, 42},
        // A registered builder is asked before the built-in descriptor builder.
        {"fd://0", {"fd", "fd opens"}, 42},
        // The local builder takes plain paths before the builder given at construction is asked.
        {missing, {"fd", "second", "first"}, errOpenFile},
        // Only what no built-in builder takes reaches it.
        {"ftp://x", {"fd", "second", "first", "given", "given opens"}, 42},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.uri);
        log.clear();
        testsupport::ErrorCapture quiet;
        std::unique_ptr<PDFDoc> doc = factory.createPDFDoc(GooString(k.uri));
        EXPECT_EQ(log, k.asked);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->getErrorCode(), k.errorCode);
    }
}

TEST(PDFDocFactory, DescriptorOfAPipeFedByAnotherThread)
{
    const std::string path = manualOr("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    const std::string bytes = testsupport::readFile(path);
    ASSERT_FALSE(bytes.empty());
    const std::vector<std::string> expected = viewOfPath(path);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread feeder([&] {
        // Small writes, so that the reader sees the data arrive in pieces.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fds[1], bytes.data() + at, std::min<std::size_t>(5000, bytes.size() - at));
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    PDFDocFactory factory;
    std::unique_ptr<PDFDoc> doc = factory.createPDFDoc(GooString("fd://" + std::to_string(fds[0])));
    feeder.join();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->isOk()) << doc->getErrorCode();
    EXPECT_EQ(doc->getBaseStream()->getKind(), strCachedFile);
    EXPECT_EQ(doc->getBaseStream()->getLength(), static_cast<Goffset>(bytes.size()));
    expectSameView(documentView(*doc), expected);
    doc.reset();
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}

TEST(PDFDocFactory, StandardInputOfAChildProcess)
{
    const std::string path = manualOr("/usr/share/doc/libtasn1-doc/libtasn1.pdf");
    const std::vector<std::string> expected = viewOfPath(path);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child answers with one letter: whether the document it read from its standard input shows the
        // same, and whether the standard input is still open after the document went.
        close(result[0]);
        const int in = open(path.c_str(), O_RDONLY);
        char answer[2] = {'x', 'x'};
        if (in >= 0 && dup2(in, 0) == 0) {
            close(in);
            PDFDocFactory factory;
            std::unique_ptr<PDFDoc> doc = factory.createPDFDoc(GooString("fd://0"));
            answer[0] = doc && doc->isOk() && documentView(*doc) == expected ? 'y' : 'n';
            doc.reset();
            answer[1] = fcntl(0, F_GETFD) != -1 ? 'y' : 'n';
        }
        (void)!write(result[1], answer, 2);
        _exit(0);
    }
    close(result[1]);
    char answer[2] = {0, 0};
    EXPECT_EQ(read(result[0], answer, 2), 2);
    close(result[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(answer[0], 'y') << "the document read from standard input differs from the file's";
    EXPECT_EQ(answer[1], 'y') << "the standard input was closed with the document";
}

// A document over a lazy loader fetches only the chunks its reads need, each load asking for every missing run
// at once; read whole, it shows what the file opened by path shows.
TEST(PDFDocFactory, LazyCachedFileFetchesASmallShareOfADocument)
{
    const std::string path = manualOr("/usr/share/doc/gnuplot/gnuplot.pdf");
    const std::string bytes = testsupport::readFile(path);
    ASSERT_FALSE(bytes.empty());
    auto owned = std::make_unique<testsupport::RecordingCacheLoader>(bytes);
    testsupport::RecordingCacheLoader *loader = owned.get();
    auto cached = std::make_shared<CachedFile>(std::move(owned));
    PDFDoc doc(
        std::make_unique<CachedFileStream>(cached, 0, false, static_cast<Goffset>(bytes.size()), Object(objNull)));
    ASSERT_TRUE(doc.isOk()) << doc.getErrorCode();

    const std::uint64_t atOpen = loader->bytesDelivered;
    const int pages = doc.getNumPages();
    ASSERT_GT(pages, 0);
    Page *first = doc.getPage(1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(decodedContents(first).empty());
    const std::uint64_t atFirst = loader->bytesDelivered;
    // The page list is filled in order up to the page asked for, so the last page costs every page object.
    Page *last = doc.getPage(pages);
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(decodedContents(last).empty());
    const std::uint64_t atLast = loader->bytesDelivered;

    std::set<std::uint64_t> chunksAsked;
    for (const std::vector<ByteRange> &ranges : loader->loads) {
        ASSERT_FALSE(ranges.empty());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const ByteRange &r = ranges[i];
            EXPECT_EQ(r.offset % CachedFileChunkSize, 0u);
            EXPECT_EQ(r.length % CachedFileChunkSize, 0u);
            // Runs are maximal: a gap of at least one loaded chunk lies between two of one load.
            if (i > 0) {
                EXPECT_LT(ranges[i - 1].offset + ranges[i - 1].length, r.offset);
            }
            for (std::uint64_t at = r.offset; at < r.offset + r.length; at += CachedFileChunkSize) {
                EXPECT_TRUE(chunksAsked.insert(at / CachedFileChunkSize).second) << "chunk asked twice: " << at;
            }
        }
    }
    const auto share = [&](std::uint64_t n) {
        return 100.0 * static_cast<double>(n) / static_cast<double>(bytes.size());
    };
    std::printf("%s, %zu bytes, %d pages: fetched %llu (%.1f%%) to open, %llu (%.1f%%) with the page count and first "
                "page, %llu (%.1f%%) with the last page, in %zu loads\n",
                path.c_str(), bytes.size(), pages, static_cast<unsigned long long>(atOpen), share(atOpen),
                static_cast<unsigned long long>(atFirst), share(atFirst), static_cast<unsigned long long>(atLast),
                share(atLast), loader->loads.size());
    if (bytes.size() > 1000000) {
        EXPECT_LT(share(atFirst), 10.0);
        EXPECT_LT(share(atLast), 50.0);
    }

    expectSameView(documentView(doc), viewOfPath(path));
    EXPECT_EQ(loader->bytesDelivered, bytes.size());
}

} // namespace
