// The library's folders form layers: a folder uses only itself and the folders of earlier subsystems, and a
// later folder is reached through an interface the earlier one owns. This test reads every include of the
// library's folders and fails on one that goes up the order without being one of the design's own upward edges.
// Tests, benchmarks and fuzz targets may include any folder and are not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every folder of the layout, in layering order, also those not written yet, so that their first files are held
// to the order. base and objects are both subsystem 1; base knows nothing of objects.
constexpr const char *layers[] = {"base",        "objects",  "filters",     "document",    "fontfiles",
                                  "fonts",       "graphics", "interpreter", "raster",      "text",
                                  "annotations", "forms",    "postscript",  "frontend-qt6"};

// The upward edges the design has, each with the header that carries it.
struct UpwardEdge
{
    const char *from; // the lower folder
    const char *to;   // the higher folder it reaches
    const char *header;
};
constexpr UpwardEdge upwardEdges[] = {
    // The filter chain creates the decoders: getBuiltinStreamFilters is declared here and defined in filters/, a
    // link-time edge with no include upwards.
    {"objects", "filters", "objects/FilterChain.h"},
    // Pages draw through the interpreter: getBuiltinPageDisplayServices is declared here and defined in
    // interpreter/, likewise a link-time edge.
    {"document", "interpreter", "document/Page.h"},
    // The catalog's output-intent profile and the pages' thumbnails are decoded by the colour code
    // (getBuiltinCatalogColorServices, getBuiltinPageThumbServices).
    {"document", "graphics", "document/Catalog.h"},
    {"document", "graphics", "document/Page.h"},
    // The process-wide configuration, read by the object layer and the document model.
    {"objects", "fonts", "fonts/GlobalParams.h"},
    {"document", "fonts", "fonts/GlobalParams.h"},
    // Annotation appearances are placed by the interpreter, which reads the border and colour it strokes through
    // readers the annotation value types define (getAnnotBorderStroke, getAnnotColorValues).
    {"interpreter", "annotations", "interpreter/GfxAnnot.h"},
    // Pages list and draw their annotations, and the font inventory reads the resources of their appearances,
    // through getBuiltinPageAnnotServices and getBuiltinFontInfoAnnotServices, defined in annotations/.
    {"document", "annotations", "document/Page.h"},
    {"fonts", "annotations", "fonts/FontInfo.h"},
    // The JavaScript scanner reads the actions of annotations and of the form's widgets through
    // getBuiltinJSInfoAnnotServices and getBuiltinJSInfoFormServices.
    {"document", "annotations", "document/JSInfo.h"},
    {"document", "forms", "document/JSInfo.h"},
    // The catalog builds the form and pages their standalone fields and widget lists through
    // getBuiltinCatalogFormServices and getBuiltinPageFormServices; annotations read the form (the widget
    // annotations it already made, the values appearances show) through getBuiltinAnnotFormServices. All three
    // are defined in forms/.
    {"document", "forms", "document/Catalog.h"},
    {"document", "forms", "document/Page.h"},
    {"annotations", "forms", "annotations/AnnotFormServices.h"},
    // Signing onto a new field makes the field, its widget annotation and the signature, all form and annotation
    // work: PDFDoc::createSignature and PDFDoc::sign are declared with the document and defined in forms/.
    {"document", "forms", "document/PDFDoc.h"},
};

std::optional<size_t> layerOf(const std::string &folder)
{
    const auto it = std::find(std::begin(layers), std::end(layers), folder);
    if (it == std::end(layers)) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - std::begin(layers));
}

const fs::path &sourceDir()
{
    static const fs::path dir(CORVANE_SOURCE_DIR);
    return dir;
}

struct Include
{
    std::string file; // relative to the source directory
    int line;
    std::string target; // as written between the quotes or brackets
    bool quoted;
};

std::vector<Include> includesOf(const std::string &folder)
{
    static const std::regex includeLine(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
    std::vector<Include> result;
    const fs::path dir = sourceDir() / folder;
    if (!fs::is_directory(dir)) {
        return result;
    }
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc" && ext != ".cpp" && ext != ".hpp")) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string text;
        int lineNumber = 0;
        while (std::getline(in, text)) {
            ++lineNumber;
            std::smatch m;
            if (std::regex_search(text, m, includeLine)) {
                result.push_back(
                    {fs::relative(entry.path(), sourceDir()).string(), lineNumber, m[2].str(), m[1].str() == "\""});
            }
        }
    }
    return result;
}

std::string folderOf(const std::string &target)
{
    const size_t slash = target.find('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash);
}

bool isDesignEdge(const std::string &from, const std::string &header)
{
    return std::any_of(std::begin(upwardEdges), std::end(upwardEdges), [&](const UpwardEdge &e) {
        return from == e.from && header == e.header && folderOf(header) == e.to;
    });
}

// Why an include of `from` breaks the layering, or nothing. Headers in angle brackets that do not name one of
// our folders are third-party or system headers.
std::optional<std::string> violation(const std::string &from, const Include &inc)
{
    const std::string folder = folderOf(inc.target);
    const std::optional<size_t> target = layerOf(folder);
    if (!target) {
        if (!inc.quoted) {
            return std::nullopt;
        }
        return "includes \"" + inc.target + "\", which is not written from the root of a library folder";
    }
    if (*target <= *layerOf(from) || isDesignEdge(from, inc.target)) {
        return std::nullopt;
    }
    return "includes \"" + inc.target + "\": " + from + "/ may not use " + folder + "/, which comes later";
}

TEST(Layering, NoFolderIncludesALaterOne)
{
    int includesRead = 0;
    for (const char *from : layers) {
        for (const Include &inc : includesOf(from)) {
            ++includesRead;
            const std::optional<std::string> why = violation(from, inc);
            EXPECT_FALSE(why) << inc.file << ":" << inc.line << " " << why.value_or("");
        }
    }
    // The scan found the tree: a wrong source directory would pass silently.
    EXPECT_GT(includesRead, 0);
}

TEST(Layering, DesignEdgesPointUpAndExist)
{
    for (const UpwardEdge &e : upwardEdges) {
        SCOPED_TRACE(e.header);
        ASSERT_TRUE(layerOf(e.from) && layerOf(e.to));
        EXPECT_LT(*layerOf(e.from), *layerOf(e.to));
        const std::string home = folderOf(e.header);
        ASSERT_TRUE(home == e.from || home == e.to);
        if (fs::is_directory(sourceDir() / home)) {
            EXPECT_TRUE(fs::is_regular_file(sourceDir() / e.header));
        }
    }
    // The link-time edge: the higher folder defines what the lower one declares.
    const std::vector<Include> filterIncludes = includesOf("filters");
    EXPECT_TRUE(std::any_of(filterIncludes.begin(), filterIncludes.end(), [](const Include &inc) {
        return inc.file == "filters/BuiltinFilters.cc" && inc.target == "objects/FilterChain.h";
    }));
    const std::vector<Include> interpreterIncludes = includesOf("interpreter");
    EXPECT_TRUE(std::any_of(interpreterIncludes.begin(), interpreterIncludes.end(), [](const Include &inc) {
        return inc.file == "interpreter/GfxPageDisplay.cc" && inc.target == "document/Page.h";
    }));
    const std::vector<Include> formIncludes = includesOf("forms");
    for (const char *header :
         {"document/Catalog.h", "document/Page.h", "document/JSInfo.h", "annotations/AnnotFormServices.h"}) {
        EXPECT_TRUE(std::any_of(formIncludes.begin(), formIncludes.end(), [&](const Include &inc) {
            return inc.file == "forms/FormServices.cc" && inc.target == header;
        })) << header;
    }
    EXPECT_TRUE(std::any_of(formIncludes.begin(), formIncludes.end(), [](const Include &inc) {
        return inc.file == "forms/FormFieldSignatureSigning.cc" && inc.target == "document/PDFDoc.h";
    }));
    const std::vector<Include> annotationIncludes = includesOf("annotations");
    for (const char *header : {"document/Page.h", "document/JSInfo.h", "fonts/FontInfo.h"}) {
        EXPECT_TRUE(std::any_of(annotationIncludes.begin(), annotationIncludes.end(), [&](const Include &inc) {
            return inc.file == "annotations/AnnotServices.cc" && inc.target == header;
        })) << header;
    }
}

TEST(Layering, TheCheckCatchesWhatItMust)
{
    struct Case
    {
        const char *from;
        const char *target;
        bool quoted;
        bool fails;
    };
    const Case cases[] = {
        {"objects", "base/Error.h", true, false},
        {"base", "objects/Object.h", true, true}, // same subsystem, but base comes first
        {"filters", "document/PDFDoc.h", true, true},
        {"document", "raster/DadazuBitmap.h", true, true},
        {"graphics", "interpreter/GfxResources.h", true, true},
        {"document", "fonts/GlobalParams.h", true, false},
        {"filters", "fonts/GlobalParams.h", true, true}, // an edge holds only for the folders it names
        {"objects", "fonts/GfxFont.h", true, true},      // and only for its header
        {"objects", "filters/FlateStream.h", true, true},
        {"raster", "Local.h", true, true},
        {"raster", "tests/support/TestSupport.h", true, true},
        {"raster", "ft2build.h", false, false},
        {"base", "document/PDFDoc.h", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.target);
        EXPECT_EQ(violation(c.from, Include{"x", 1, c.target, c.quoted}).has_value(), c.fails);
    }
}

} // namespace
