#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fonts/GfxFont.h"
#include "graphics/GfxColorSpace.h"
#include "graphics/GfxPattern.h"
#include "graphics/GfxShading.h"
#include "interpreter/GfxResources.h"
#include "objects/Dict.h"
#include "objects/XRef.h"
#include "tests/interpreter/InterpreterTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RecordingOutputDev.h"

namespace {

using testsupport::ErrorCapture;

// A page resource dictionary (object 5) and a form's (object 6) over the same file; objects 7 onward are what
// they name. The form hides the page's F1 and G1.
struct Chain
{
    Chain()
        : page("", "5 0 R",
               {// 5: the page's resources
                "<< /XObject << /F1 7 0 R /P1 8 0 R >> "
                "/ColorSpace << /CS0 /DeviceRGB /CS1 12 0 R /DefaultRGB /DeviceCMYK >> "
                "/ExtGState << /G1 10 0 R /G2 11 0 R /G3 13 0 R /Direct << /LW 9 >> >> "
                "/Properties << /MC0 14 0 R >> /Font [1 2] >>",
                // 6: the form's resources, with an XObject entry of the wrong type
                "<< /XObject [/F1] /Font << /F1 9 0 R >> /ExtGState << /G1 9 0 R >> "
                "/ColorSpace << /CS0 /DeviceGray >> >>",
                "<< /Which /page >>",               // 7
                "<< /Which /pageOnly >>",           // 8
                "<< /Which /form >>",               // 9
                "<< /Type /ExtGState /LW 1 >>",     // 10
                "<< /Type /ExtGState /LW 2 >>",     // 11
                "[/ICCBased 7 0 R]",                // 12
                "<< /Type /ExtGState /LW 3 >>",     // 13
                "<< /Type /OCG /Name (Layer) >>"}), // 14
          xref(page.doc->getXRef()), pageDict(xref->fetch(5, 0)), formDict(xref->fetch(6, 0)),
          outer(xref, pageDict.getDictPtr(), nullptr), inner(xref, formDict.getDictPtr(), &outer)
    {
    }

    interptest::OnePage page;
    XRef *xref;
    Object pageDict;
    Object formDict;
    GfxResources outer;
    GfxResources inner;
};

std::string which(const Object &obj)
{
    if (!obj.isDictObject()) {
        return obj.getTypeName();
    }
    Object w = obj.getDictPtr()->lookup("Which");
    return w.isName() ? w.getName() : "?";
}

TEST(GfxResources, InnerNamesHideOuterOnesAndTheSearchGoesOutward)
{
    Chain c;
    ErrorCapture errors;
    // The form's XObject entry is an array, so the form's node is passed over for XObjects.
    EXPECT_EQ(which(c.inner.lookupXObject("F1")), "page");
    EXPECT_EQ(which(c.inner.lookupXObject("P1")), "pageOnly");
    EXPECT_EQ(c.inner.lookupColorSpace("CS0").getNameString(), "DeviceGray");
    EXPECT_EQ(c.outer.lookupColorSpace("CS0").getNameString(), "DeviceRGB");
    EXPECT_TRUE(c.inner.lookupColorSpace("CS1").isArray()) << "resolved";
    EXPECT_EQ(c.inner.lookupGState("G1").getDictPtr()->lookup("Which").getNameString(), "form");

    const Object stored = c.inner.lookupXObjectNF("F1");
    ASSERT_TRUE(stored.isRefObject());
    EXPECT_EQ(stored.getRefValue(), (Ref{7, 0}));
    const Object mc = c.inner.lookupMarkedContentNF("MC0");
    ASSERT_TRUE(mc.isRefObject());
    EXPECT_EQ(mc.getRefNumber(), 14);
    EXPECT_TRUE(c.inner.lookupGStateNF("G2").isRefObject());
    EXPECT_TRUE(errors.messages().empty());

    // A node without a dictionary answers from the nodes it encloses in.
    GfxResources empty(c.xref, nullptr, &c.inner);
    EXPECT_EQ(which(empty.lookupXObject("F1")), "page");
    EXPECT_EQ(empty.lookupColorSpace("CS0").getNameString(), "DeviceGray");
    EXPECT_EQ(empty.getNext(), &c.inner);
}

TEST(GfxResources, MissingNamesAreReportedExceptColorSpaces)
{
    Chain c;
    ErrorCapture errors;
    EXPECT_TRUE(c.inner.lookupXObject("Zz").isNullObject());
    EXPECT_TRUE(c.inner.lookupXObjectNF("Zz").isNullObject());
    EXPECT_TRUE(c.inner.lookupMarkedContentNF("MC9").isNullObject());
    EXPECT_TRUE(c.inner.lookupGStateNF("G9").isNullObject());
    EXPECT_TRUE(c.inner.lookupGState("G9").isNullObject());
    EXPECT_TRUE(c.inner.lookupColorSpace("DeviceCMYK").isNullObject());
    EXPECT_TRUE(c.inner.lookupXObject("a\x01z").isNullObject());
    EXPECT_EQ(errors.messages(),
              (std::vector<std::string>{"XObject 'Zz' is unknown", "XObject 'Zz' is unknown",
                                        "Marked Content 'MC9' is unknown", "ExtGState 'G9' is unknown",
                                        "ExtGState 'G9' is unknown", "XObject 'a<01>z' is unknown"}));
    for (const testsupport::ErrorRecord &r : errors.records()) {
        EXPECT_EQ(r.category, errSyntaxError);
        EXPECT_EQ(r.pos, -1);
    }
}

// The table parses an object anew on every fetch, so a lookup that shares the dictionary of an earlier one was
// answered from the cache.
TEST(GfxResources, TheTwoMostRecentGraphicsStatesStayFetched)
{
    Chain c;
    auto dictOf = [&](const char *name) { return c.outer.lookupGState(name).getDictPtr(); };
    ASSERT_NE(c.xref->fetch(10, 0).getDictPtr(), c.xref->fetch(10, 0).getDictPtr()) << "the table keeps no copy";

    Dict *g1 = dictOf("G1");
    // Held, so that a later fetch cannot get its memory back and look cached.
    const Object heldG2 = c.outer.lookupGState("G2");
    Dict *g2 = heldG2.getDictPtr();
    EXPECT_EQ(dictOf("G1"), g1);
    EXPECT_EQ(dictOf("G2"), g2);
    EXPECT_EQ(dictOf("G1"), g1);
    // G3 pushes out G2, the least recently used.
    Dict *g3 = dictOf("G3");
    EXPECT_EQ(dictOf("G1"), g1);
    EXPECT_EQ(dictOf("G3"), g3);
    EXPECT_NE(dictOf("G2"), g2) << "fetched again";
    EXPECT_EQ(c.outer.lookupGState("G2").getDictPtr()->lookup("LW").getInt(), 2);

    // Direct dictionaries need no cache.
    EXPECT_EQ(c.outer.lookupGState("Direct").getDictPtr()->lookup("LW").getInt(), 9);
}

TEST(GfxResources, ColorSpacesParseThroughTheChain)
{
    Chain c;
    testsupport::RecordingOutputDev dev;
    // The form's CS0 is DeviceGray; the page's CS0 is DeviceRGB, which its DefaultRGB makes CMYK.
    Object name = c.inner.lookupColorSpace("CS0");
    std::unique_ptr<GfxColorSpace> gray = GfxColorSpace::parse(&c.inner, &name, &dev, nullptr);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->getKind(), csDeviceGray);
    Object rgb = Object::fromNameString("DeviceRGB");
    std::unique_ptr<GfxColorSpace> defaulted = GfxColorSpace::parse(&c.inner, &rgb, &dev, nullptr);
    ASSERT_TRUE(defaulted);
    EXPECT_EQ(defaulted->getKind(), csDeviceCMYK);
    EXPECT_TRUE(dev.calls.empty());
}

// Page resources (object 5) and form resources (object 6) that name fonts, patterns and shadings.
struct FontsAndPatterns
{
    FontsAndPatterns()
        : page("", "5 0 R",
               {// 5, 6: the page's and the form's resources
                "<< /Font << /F1 7 0 R /F2 8 0 R >> /Pattern << /P0 9 0 R /P1 << /PatternType 2 /Shading 10 0 R >> "
                "/Bad << /PatternType 3 >> >> /Shading << /Sh0 10 0 R >> >>",
                "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> /Pattern [/P0] >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", // 7
                "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",   // 8
                testsupport::PdfBuilder::stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                                "/XStep 1 /YStep 1 /Resources << >>",
                                                "0 0 1 1 re f"), // 9
                "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>"}), // 10
          xref(page.doc->getXRef()), pageDict(xref->fetch(5, 0)), formDict(xref->fetch(6, 0)),
          outer(xref, pageDict.getDictPtr(), nullptr), inner(xref, formDict.getDictPtr(), &outer)
    {
    }

    interptest::OnePage page;
    XRef *xref;
    Object pageDict;
    Object formDict;
    GfxResources outer;
    GfxResources inner;
};

std::string fontName(const std::shared_ptr<GfxFont> &font)
{
    return font && font->getName() ? *font->getName() : "(none)";
}

TEST(GfxResources, FontsAreFoundOutwardAndBuiltOncePerNode)
{
    FontsAndPatterns c;
    ErrorCapture errors;
    EXPECT_EQ(fontName(c.inner.lookupFont("F1")), "Times-Roman");
    EXPECT_EQ(fontName(c.inner.lookupFont("F2")), "Courier");
    EXPECT_EQ(fontName(c.outer.lookupFont("F1")), "Helvetica");
    EXPECT_EQ(c.inner.lookupFont("F2"), c.outer.lookupFont("F2")) << "one font, shared";
    EXPECT_EQ(c.inner.lookupFont("F1"), c.inner.lookupFont("F1"));
    const GfxResources &constNode = c.inner;
    EXPECT_EQ(constNode.lookupFont("F1"), c.inner.lookupFont("F1"));
    EXPECT_TRUE(errors.messages().empty());

    EXPECT_EQ(c.inner.lookupFont("F9"), nullptr);
    EXPECT_EQ(c.inner.lookupFont("a\x01"), nullptr);
    EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Unknown font tag 'F9'", "Unknown font tag 'a<01>'"}));
    EXPECT_EQ(errors.records()[0].pos, -1);
}

// The nodes of one page's interpreters share a cache of Font dictionaries: pattern cells and glyph procedures
// push a node each time they are drawn, and each new node finds the fonts its dictionary made before. A
// dictionary is known by its reference, or by entries that all refer to fonts; one holding a font written out
// directly is built for its node alone.
TEST(GfxResources, NodesSharingACacheBuildEachFontDictionaryOnce)
{
    interptest::OnePage page("", "<< >>",
                             {"<< /Font << /F1 9 0 R /F2 10 0 R >> >>",                        // 5: direct, of references
                              "<< /Font 8 0 R >>",                                               // 6: by reference
                              "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>", // 7
                              "<< /F1 9 0 R >>",                                                 // 8
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",          // 9
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});      // 10
    XRef *xref = page.doc->getXRef();
    const Object direct = xref->fetch(5, 0), byRef = xref->fetch(6, 0), directFont = xref->fetch(7, 0);
    GfxFontDictCache cache;
    auto node = [&](const Object &dict) {
        return std::make_unique<GfxResources>(xref, dict.getDictPtr(), nullptr, &cache);
    };
    EXPECT_EQ(node(direct)->lookupFont("F2"), node(direct)->lookupFont("F2"));
    EXPECT_EQ(fontName(node(direct)->lookupFont("F2")), "Times-Roman");
    EXPECT_EQ(node(byRef)->lookupFont("F1"), node(byRef)->lookupFont("F1"));
    EXPECT_NE(node(directFont)->lookupFont("F1"), node(directFont)->lookupFont("F1"));
    // A node pushed inside one with the cache takes it over.
    const std::unique_ptr<GfxResources> outer = node(byRef);
    GfxResources inner(xref, direct.getDictPtr(), outer.get());
    EXPECT_EQ(inner.lookupFont("F1"), node(direct)->lookupFont("F1"));
    // Without a cache every node builds its own.
    GfxResources alone(xref, direct.getDictPtr(), nullptr);
    EXPECT_NE(alone.lookupFont("F1"), node(direct)->lookupFont("F1"));
}

TEST(GfxResources, PatternsAndShadingsParseThroughTheChain)
{
    FontsAndPatterns c;
    testsupport::RecordingOutputDev dev;
    ErrorCapture errors;
    // The form's Pattern entry is an array, so the page's patterns answer.
    std::unique_ptr<GfxPattern> tiling = c.inner.lookupPattern("P0", &dev, nullptr);
    ASSERT_TRUE(tiling);
    EXPECT_EQ(tiling->getType(), 1);
    EXPECT_EQ(tiling->getPatternObjNum(), 9);
    std::unique_ptr<GfxPattern> shading = c.inner.lookupPattern("P1", &dev, nullptr);
    ASSERT_TRUE(shading);
    EXPECT_EQ(shading->getType(), 2);
    EXPECT_EQ(shading->getPatternObjNum(), -1) << "a direct pattern";
    std::unique_ptr<GfxShading> sh = c.inner.lookupShading("Sh0", &dev, nullptr);
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->getType(), 2);
    EXPECT_TRUE(errors.messages().empty());

    EXPECT_FALSE(c.inner.lookupShading("Sh9", &dev, nullptr));
    EXPECT_TRUE(errors.messages().empty()) << "a missing shading is not reported";
    EXPECT_FALSE(c.inner.lookupPattern("P9", &dev, nullptr));
    EXPECT_EQ(errors.messages(), std::vector<std::string>{"Unknown pattern 'P9'"});
    errors.clear();
    EXPECT_FALSE(c.inner.lookupPattern("Bad", &dev, nullptr));
    EXPECT_EQ(errors.count("Unknown pattern 'Bad'"), 0) << "found, but it does not parse";
    EXPECT_TRUE(dev.calls.empty());
}

// A node that threads share (a form's default resources, reached by widgets of pages drawn at once) builds its
// fonts once, for all of them. Run under ThreadSanitizer.
TEST(GfxResources, ConcurrencyThreadsShareOneNodesFonts)
{
    interptest::OnePage page("", "5 0 R",
                             {"<< /Font << /F1 6 0 R >> >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    Object dict = page.doc->getXRef()->fetch(5, 0);
    const GfxResources res(page.doc->getXRef(), dict.getDictPtr(), nullptr);
    std::vector<std::shared_ptr<GfxFont>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] { seen[t] = res.lookupFont("F1"); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen, std::vector<std::shared_ptr<GfxFont>>(seen.size(), seen[0]));
}

} // namespace
