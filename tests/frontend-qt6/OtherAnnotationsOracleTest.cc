// The read-only annotation kinds of other-annotations.pdf (made with pikepdf by make_other_annotations.py) against
// what pikepdf and PyMuPDF read of the same file (other-annotations-oracle.json, written by that script).
#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "frontend-qt6/Annotation.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/FontInfo.h"
#include "frontend-qt6/Link.h"
#include "frontend-qt6/Media.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"

namespace {

using namespace Corvane;

// A file that can't be opened, or whose text isn't a JSON object, gives an empty object instead of
// an error here. The test catches that at its first assertion, where the pikepdf array must not be
// empty.
QJsonObject oracle()
{
    QFile file(QString::fromStdString(frontendtest::fixturePath("other-annotations-oracle.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// pikepdf's /Rect in the frontend's frame: fractions of the page, measured from its top left.
QRectF normalised(const QJsonArray &rect, double width, double height)
{
    // The stored rectangle is two corners with y growing upwards from the bottom of the page, so
    // the upper edge y1 becomes the top. On a 200 by 200 page, [10 10 50 30] gives x 0.05, y (200
    // - 30) / 200 = 0.85, width 0.2 and height 0.1. The corners must come as lower left then upper
    // right, or the width and height turn negative.
    const double x0 = rect[0].toDouble(), y0 = rect[1].toDouble(), x1 = rect[2].toDouble(), y1 = rect[3].toDouble();
    return QRectF(x0 / width, (height - y1) / height, (x1 - x0) / width, (y1 - y0) / height);
}

// Both rectangles are fractions of the page, so the tolerance is a fraction too: on a page 600
// points wide, 1e-6 is 0.0006 points. The checks don't stop the test, so a wrong rectangle reports
// each side that differs.
void expectRect(const QRectF &got, const QRectF &want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

// PyMuPDF's array is used as it stands: x, y, width and height, already in the frontend's frame.
// Unlike pikepdf's two corners, it must not go through normalised().
void expectRect(const QRectF &got, const QJsonArray &pymupdf)
{
    expectRect(got, QRectF(pymupdf[0].toDouble(), pymupdf[1].toDouble(), pymupdf[2].toDouble(), pymupdf[3].toDouble()));
}

// Finds an entry by either key, because widgets are looked up by field name in PyMuPDF's list and
// the others by annotation name. A missing key reads as an empty string, so the name passed in
// must not be empty, or it would match the first entry lacking one of the keys. The first match
// wins, and no match gives an empty object.
QJsonObject byName(const QJsonArray &entries, const QString &nm)
{
    for (const QJsonValue &v : entries) {
        if (v["nm"].toString() == nm || v["fieldName"].toString() == nm) {
            return v.toObject();
        }
    }
    return {};
}

// JSON strings can't hold arbitrary bytes, so the oracle stores data as hexadecimal text. The
// result has two lowercase digits per byte and no separators: bytes 01 and ff become "01ff".
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

TEST(OtherAnnotationsOracle, ValuesAndAttachedDataAgreeWithPikepdfAndPyMuPDF)
{
    const QJsonObject want = oracle();
    const QJsonArray pike = want["pikepdf"].toArray();
    const QJsonObject mupdf = want["pymupdf"].toObject();
    const QJsonObject mupdfAnnots = mupdf["annots"].toObject();
    // Without this, a missing oracle would show up only as a confusing mismatch in the number of
    // annotations.
    ASSERT_FALSE(pike.isEmpty());
    // The page size in points converts between pikepdf's coordinates and the frontend's fractions,
    // for rectangles and link destinations alike.
    const double width = want["page"][0].toDouble(), height = want["page"][1].toDouble();

    std::unique_ptr<Document> doc = Document::loadFromData(frontendtest::fixture("other-annotations.pdf"));
    ASSERT_TRUE(doc);
    std::unique_ptr<Corvane::Page> page = doc->page(0);
    ASSERT_TRUE(page);
    const std::vector<std::unique_ptr<Annotation>> annotations = page->annotations();
    // Equal counts, together with the lookup of each annotation's name below, also reveal
    // annotations that the frontend leaves out; the loop alone only sees those it returned.
    ASSERT_EQ(annotations.size(), static_cast<size_t>(pike.size()));

    for (const std::unique_ptr<Annotation> &a : annotations) {
        const QString nm = a->uniqueName();
        // Adds the annotation's name to each failure in this round of the loop, which otherwise
        // would give only a line shared by many annotations.
        SCOPED_TRACE(nm.toStdString());
        const QJsonObject p = byName(pike, nm);
        // Annotations are paired with the oracle by name, not by position. An unknown name ends
        // the whole test, since each later comparison would be against empty values.
        ASSERT_FALSE(p.isEmpty());
        expectRect(a->boundary(), normalised(p["rect"].toArray(), width, height));
        EXPECT_EQ(a->contents(), p["contents"].toString());
        const QString kind = p["subtype"].toString();

        // PyMuPDF lists links and widgets apart from the other annotations, and gives file attachments and
        // sounds the rectangle of its own 18-point icon rather than the stored one, so only pikepdf's /Rect is
        // compared for those two.
        if (mupdfAnnots.contains(nm)) {
            const QJsonObject m = mupdfAnnots[nm].toObject();
            EXPECT_EQ(m["type"].toString(), kind);
            EXPECT_EQ(a->contents(), m["contents"].toString());
            if (kind != QLatin1String("FileAttachment") && kind != QLatin1String("Sound")) {
                expectRect(a->boundary(), m["rect"].toArray());
            }
        }

        // The branch follows the kind pikepdf read, not the frontend's own answer. Each branch
        // that casts first asserts the subtype, because static_cast doesn't check the object's
        // type and a wrong one would be undefined behaviour.
        if (kind == QLatin1String("Link")) {
            ASSERT_EQ(a->subType(), Annotation::Link);
            auto *link = static_cast<LinkAnnotation *>(a.get());
            // If PyMuPDF's list has no link of this name, the object is empty and its rectangle
            // reads as four zeros, so the comparison below fails for a link that has any extent.
            const QJsonObject m = byName(mupdf["links"].toArray(), nm);
            expectRect(a->boundary(), m["rect"].toArray());
            const QString h = p["highlight"].toString();
            // P, N and O are matched by name; any other value, including a missing entry, expects
            // Invert, which is the default PDF gives for /H.
            EXPECT_EQ(link->linkHighlightMode(), h == QLatin1String("P")   ? LinkAnnotation::Push
                                                 : h == QLatin1String("N") ? LinkAnnotation::NoHighlight
                                                 : h == QLatin1String("O") ? LinkAnnotation::Outline
                                                                           : LinkAnnotation::Invert);
            ASSERT_TRUE(link->linkDestination());
            if (p["action"].toString() == QLatin1String("URI")) {
                // The cast is itself a check: it yields null when the frontend made some other
                // kind of action from a URI entry.
                auto *browse = dynamic_cast<LinkBrowse *>(link->linkDestination());
                ASSERT_TRUE(browse);
                EXPECT_EQ(browse->url(), p["uri"].toString());
                EXPECT_EQ(browse->url(), m["uri"].toString());
            } else {
                auto *go = dynamic_cast<LinkGoto *>(link->linkDestination());
                ASSERT_TRUE(go);
                EXPECT_FALSE(go->isExternal());
                const LinkDestination d = go->destination();
                EXPECT_EQ(d.kind(), LinkDestination::XYZ);
                // The oracle counts pages from 0 and the frontend from 1, so a destination on the
                // oracle's page 0 must read as page 1.
                EXPECT_EQ(d.pageNumber(), p["page"].toInt() + 1);
                EXPECT_EQ(d.pageNumber(), m["page"].toInt() + 1);
                EXPECT_NEAR(d.left() * width, p["left"].toDouble(), 1e-6);
                EXPECT_NEAR(d.left() * width, m["to"][0].toDouble(), 1e-6);
                // The frontend's top is a fraction measured downwards and pikepdf's is in points
                // measured upwards. On a page 200 points high, a stored top of 150 lies 50 points
                // below the upper edge, which the frontend gives as 0.25. PyMuPDF's value on the
                // next line already counts downwards and needs no flip.
                EXPECT_NEAR(d.top() * height, height - p["top"].toDouble(), 1e-6);
                EXPECT_NEAR(d.top() * height, m["to"][1].toDouble(), 1e-6);
            }
        } else if (kind == QLatin1String("FileAttachment")) {
            ASSERT_EQ(a->subType(), Annotation::FileAttachment);
            auto *attachment = static_cast<FileAttachmentAnnotation *>(a.get());
            const QJsonObject m = mupdfAnnots[nm].toObject();
            EXPECT_EQ(attachment->fileIconName(), p["icon"].toString());
            EmbeddedFile *file = attachment->embeddedFile();
            ASSERT_TRUE(file && file->isValid());
            EXPECT_EQ(file->name(), p["fileName"].toString());
            EXPECT_EQ(file->name(), m["fileName"].toString());
            EXPECT_EQ(file->description(), p["description"].toString());
            EXPECT_EQ(file->description(), m["description"].toString());
            EXPECT_EQ(file->size(), m["size"].toInt());
            // Comparing all the bytes, rather than just the size, also shows whether the stream
            // was decoded the way both libraries decode it.
            EXPECT_EQ(hex(file->data()), p["dataHex"].toString());
            EXPECT_EQ(hex(file->data()), m["dataHex"].toString());
        } else if (kind == QLatin1String("Sound")) {
            // PyMuPDF reads no sound parameters.
            ASSERT_EQ(a->subType(), Annotation::Sound);
            auto *sound = static_cast<SoundAnnotation *>(a.get());
            EXPECT_EQ(sound->soundIconName(), p["icon"].toString());
            SoundObject *s = sound->sound();
            ASSERT_TRUE(s);
            EXPECT_EQ(s->soundType(), SoundObject::Embedded);
            // No tolerance is needed here: the rate is compared as read, with no scaling by the
            // page size in between.
            EXPECT_EQ(s->samplingRate(), p["rate"].toDouble());
            EXPECT_EQ(s->channels(), p["channels"].toInt());
            EXPECT_EQ(s->bitsPerSample(), p["bits"].toInt());
            const QString e = p["encoding"].toString();
            // An encoding that is missing or not one of the three named expects Raw, the default
            // PDF gives for /E.
            EXPECT_EQ(s->soundEncoding(), e == QLatin1String("Signed")  ? SoundObject::Signed
                                          : e == QLatin1String("muLaw") ? SoundObject::muLaw
                                          : e == QLatin1String("ALaw")  ? SoundObject::ALaw
                                                                        : SoundObject::Raw);
            EXPECT_EQ(hex(s->data()), p["dataHex"].toString());
        } else if (kind == QLatin1String("Movie")) {
            ASSERT_EQ(a->subType(), Annotation::Movie);
            auto *movie = static_cast<MovieAnnotation *>(a.get());
            EXPECT_EQ(movie->movieTitle(), p["title"].toString());
            // A title missing from PyMuPDF's entry reads as an empty string, so this fails
            // whenever the movie has a title that PyMuPDF didn't report.
            EXPECT_EQ(movie->movieTitle(), mupdfAnnots[nm]["title"].toString());
            ASSERT_TRUE(movie->movie());
            EXPECT_EQ(movie->movie()->url(), p["file"].toString());
        } else if (kind == QLatin1String("Screen")) {
            ASSERT_EQ(a->subType(), Annotation::Screen);
            auto *screen = static_cast<ScreenAnnotation *>(a.get());
            EXPECT_EQ(screen->screenTitle(), p["title"].toString());
            EXPECT_EQ(screen->screenTitle(), mupdfAnnots[nm]["title"].toString());
            LinkRendition *action = screen->action();
            ASSERT_TRUE(action && action->rendition());
            // The oracle says whether the action's target is the very annotation that holds it, so
            // passing the screen to its own action covers both outcomes.
            EXPECT_EQ(action->isReferencedAnnotation(screen), p["namesItself"].toBool());
            EXPECT_EQ(action->rendition()->fileName(), p["file"].toString());
            EXPECT_EQ(action->rendition()->contentType(), p["contentType"].toString());
            EXPECT_FALSE(action->rendition()->isEmbedded());
        } else if (kind == QLatin1String("Widget")) {
            EXPECT_EQ(a->subType(), Annotation::Widget);
            // Widgets are matched by field name here, though the pikepdf entry was found by
            // annotation name.
            const QJsonObject m = byName(mupdf["widgets"].toArray(), p["fieldName"].toString());
            ASSERT_FALSE(m.isEmpty());
            expectRect(a->boundary(), m["rect"].toArray());
        } else if (kind == QLatin1String("RichMedia")) {
            ASSERT_EQ(a->subType(), Annotation::RichMedia);
            auto *richMedia = static_cast<RichMediaAnnotation *>(a.get());
            // PyMuPDF reads only the type and rectangle of rich media; the rest is pikepdf's.
            ASSERT_TRUE(richMedia->settings() && richMedia->settings()->activation() &&
                        richMedia->settings()->deactivation());
            // The oracle's code is pinned first, since the next check names a fixed constant
            // instead of translating the code. If the document changed, this line would fail and
            // show that the constant needs changing too. The deactivation pair works the same way.
            EXPECT_EQ(p["activation"].toString(), QStringLiteral("PV"));
            EXPECT_EQ(richMedia->settings()->activation()->condition(),
                      RichMediaAnnotation::Activation::PageVisibleCondition);
            EXPECT_EQ(p["deactivation"].toString(), QStringLiteral("PC"));
            EXPECT_EQ(richMedia->settings()->deactivation()->condition(), RichMediaAnnotation::Deactivation::PageClosed);
            RichMediaAnnotation::Content *content = richMedia->content();
            ASSERT_TRUE(content);
            const QJsonArray assets = p["assets"].toArray();
            // Assets are compared by position, so both sides must list them in the same order. The
            // count is asserted first because the loop runs to the oracle's count and would index
            // past the end of a shorter list.
            ASSERT_EQ(content->assets().size(), assets.size());
            for (qsizetype i = 0; i < assets.size(); ++i) {
                RichMediaAnnotation::Asset *asset = content->assets()[i];
                EXPECT_EQ(asset->name(), assets[i]["name"].toString());
                ASSERT_TRUE(asset->embeddedFile());
                EXPECT_EQ(asset->embeddedFile()->name(), assets[i]["fileName"].toString());
                EXPECT_EQ(hex(asset->embeddedFile()->data()), assets[i]["dataHex"].toString());
            }
            const QJsonArray configurations = p["configurations"].toArray();
            ASSERT_EQ(content->configurations().size(), configurations.size());
            for (qsizetype i = 0; i < configurations.size(); ++i) {
                RichMediaAnnotation::Configuration *c = content->configurations()[i];
                const QJsonObject wc = configurations[i].toObject();
                // As with the activation codes, the oracle's type is pinned to the one value that
                // the constant below stands for; instances do the same.
                EXPECT_EQ(wc["type"].toString(), QStringLiteral("Flash"));
                EXPECT_EQ(c->type(), RichMediaAnnotation::Configuration::MediaFlash);
                EXPECT_EQ(c->name(), wc["name"].toString());
                const QJsonArray instances = wc["instances"].toArray();
                ASSERT_EQ(c->instances().size(), instances.size());
                for (qsizetype j = 0; j < instances.size(); ++j) {
                    RichMediaAnnotation::Instance *instance = c->instances()[j];
                    EXPECT_EQ(instances[j]["type"].toString(), QStringLiteral("Flash"));
                    EXPECT_EQ(instance->type(), RichMediaAnnotation::Instance::MediaFlash);
                    ASSERT_TRUE(instance->params());
                    EXPECT_EQ(instance->params()->flashVars(), instances[j]["flashVars"].toString());
                    ASSERT_TRUE(instance->embeddedFile());
                    // Name and bytes together show that the instance leads to the right asset, not
                    // merely to some embedded file.
                    EXPECT_EQ(instance->embeddedFile()->name(), instances[j]["assetFile"].toString());
                    EXPECT_EQ(hex(instance->embeddedFile()->data()), instances[j]["assetHex"].toString());
                }
            }
        } else {
            // A kind without a branch fails instead of passing unchecked, and the loop goes on to
            // the remaining annotations.
            ADD_FAILURE() << "unexpected kind " << kind.toStdString();
        }
    }
}
