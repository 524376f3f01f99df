/*
 * Turns a page's content into plain text, match rectangles and linked word boxes. Each request
 * draws the page at 72 dpi, so that one device unit is one point, into a new text device, then
 * takes a string, a text page or a word list from it. Nothing extracted is kept between requests,
 * so a caller stepping through matches carries the position itself, while the search for all
 * matches keeps one text page for its whole loop.
 */
#include <cfloat>
#include <optional>
#include <unordered_map>

#include <QtDebug>

#include "document/PDFDoc.h"
#include "document/Page.h"
#include "frontend-qt6/DocumentData.h"
#include "frontend-qt6/Page.h"
#include "frontend-qt6/PageData.h"
#include "text/TextOutputDev.h"
#include "text/TextPage.h"
#include "text/TextWord.h"
#include "text/TextWordList.h"

namespace Corvane {

// The constructor of TextBox sets only the text and the box; Page::textList, a friend, fills in
// the rest.
class TextBoxData
{
public:
    QString text;
    QRectF bBox;
    // Not owned: it points at another box of the list textList returned and dangles once that box
    // is destroyed.
    TextBox *nextWord = nullptr;
    QList<QRectF> charBBoxes;
    bool hasSpaceAfter = false;
    int rotation = 0;
};

TextBox::TextBox(const QString &text, const QRectF &bBox) : m_data(new TextBoxData)
{
    m_data->text = text;
    m_data->bBox = bBox;
}

TextBox::~TextBox()
{
    delete m_data;
}

QString TextBox::text() const
{
    return m_data->text;
}

QRectF TextBox::boundingBox() const
{
    return m_data->bBox;
}

TextBox *TextBox::nextWord() const
{
    return m_data->nextWord;
}

QRectF TextBox::charBoundingBox(int i) const
{
    // A box built outside textList has no character boxes, so every index gives the empty
    // rectangle.
    return i >= 0 && i < m_data->charBBoxes.size() ? m_data->charBBoxes.at(i) : QRectF();
}

bool TextBox::hasSpaceAfter() const
{
    return m_data->hasSpaceAfter;
}

int TextBox::rotation() const
{
    return m_data->rotation;
}

namespace {

// Every text device of the frontend keeps diagonal text: a viewer selects and searches all of it.
std::unique_ptr<TextOutputDev> makeTextDevice(bool physLayout, bool rawOrder)
{
    return std::make_unique<TextOutputDev>(nullptr, physLayout, 0.0, rawOrder, false, false);
}

QString fromUtf8(const std::string &s)
{
    // The length is passed along, so a zero byte inside the text does not cut the string short.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QRectF boxOf(double xMin, double yMin, double xMax, double yMax)
{
    // QRectF wants a width and a height, not a second corner: corners (10, 20) and (50, 32) give
    // width 40 and height 12.
    return QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
}

// Fits a frontend query with its QVariant closure to a core callback that receives one untyped
// pointer. It only points at the closure, so both must live until the drawing call returns.
struct AbortTrampoline
{
    Page::AbortQuery query;
    const QVariant *closure;

    static bool check(void *data)
    {
        const auto *self = static_cast<const AbortTrampoline *>(data);
        return self->query(*self->closure);
    }
};

// The page drawn once into a physical-layout device, its text page taken over for searching.
std::unique_ptr<TextPage> searchPage(const PageData &page, Page::Rotation rotate)
{
    std::unique_ptr<TextOutputDev> dev = makeTextDevice(true, false);
    // The frontend counts pages from 0 and the core from 1. Rotation counts quarter turns, so
    // Rotate270, which is 3, becomes 270 degrees.
    page.parentDoc->doc->displayPage(dev.get(), page.index + 1, 72, 72, static_cast<int>(rotate) * 90, false, true,
                                     false, nullptr, nullptr, nullptr, nullptr, true);
    // The text page is taken out of the device because the device is destroyed on return.
    return dev->takeText();
}

std::vector<Unicode> codePoints(const QString &text)
{
    // A surrogate pair becomes one code point, so the length given to findText can be smaller than
    // text.size().
    const QList<uint> ucs4 = text.toUcs4();
    return std::vector<Unicode>(ucs4.begin(), ucs4.end());
}

} // namespace

QString Page::text(const QRectF &rect) const
{
    return text(rect, PhysicalLayout);
}

QString Page::text(const QRectF &rect, TextLayout textLayout) const
{
    // isNull needs both width and height to be zero; a rectangle of width 0 and height 10 still
    // counts as an area.
    const bool wholePage = rect.isNull();
    // Reading order is built for the whole page only; asking for part of it is answered before any extraction.
    if (!wholePage && textLayout == ReadingOrder) {
        qWarning() << "ReadingOrder is not supported with non null rect";
        return QString();
    }
    // At most one flag is set; ReadingOrder is the case where both are false.
    std::unique_ptr<TextOutputDev> dev = makeTextDevice(textLayout == PhysicalLayout, textLayout == RawOrderLayout);
    m_page->parentDoc->doc->displayPageSlice(dev.get(), m_page->index + 1, 72, 72, 0, false, true, false, -1, -1, -1,
                                             -1, nullptr, nullptr, nullptr, nullptr, true);
    std::optional<PDFRectangle> area;
    if (!wholePage) {
        area = PDFRectangle(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
    }
    const GooString text = dev->getText(area);
    return fromUtf8(text.toStr());
}

bool Page::search(const QString &text, double &sLeft, double &sTop, double &sRight, double &sBottom,
                  SearchDirection direction, SearchFlags flags, Rotation rotate) const
{
    // Each call searches a new text page that knows no earlier match, so for NextResult and
    // PreviousResult the caller's four numbers must still hold the last match.
    bool startAtTop, startAtLast, backward;
    switch (direction) {
    case FromTop:
        startAtTop = true;
        startAtLast = false;
        backward = false;
        break;
    case NextResult:
        startAtTop = false;
        startAtLast = true;
        backward = false;
        break;
    case PreviousResult:
        startAtTop = false;
        startAtLast = true;
        backward = true;
        break;
    default:
        return false;
    }
    const std::vector<Unicode> s = codePoints(text);
    std::unique_ptr<TextPage> textPage = searchPage(*m_page, rotate);
    if (!textPage) {
        return false;
    }
    // The core asks whether case matters, hence the negated IgnoreCase; the other flags pass
    // straight through.
    return textPage->findText(s.data(), static_cast<int>(s.size()), startAtTop, true, startAtLast, false,
                              !(flags & IgnoreCase), flags & IgnoreDiacritics, flags & AcrossLines, backward,
                              flags & WholeWords, &sLeft, &sTop, &sRight, &sBottom, nullptr, nullptr);
}

QList<QRectF> Page::search(const QString &text, SearchFlags flags, Rotation rotate) const
{
    QList<QRectF> results;
    const std::vector<Unicode> s = codePoints(text);
    std::unique_ptr<TextPage> textPage = searchPage(*m_page, rotate);
    if (!textPage) {
        return results;
    }
    const bool acrossLines = flags & AcrossLines;
    double sLeft = 0, sTop = 0, sRight = 0, sBottom = 0;
    PDFRectangle continueMatch;
    bool ignoredHyphen = false;
    // The same text page and the same four numbers go into each round, so every search goes on
    // after the match before it, until one finds nothing.
    for (;;) {
        // DBL_MAX marks "no continuation". It is set again each round, or a match on a single line
        // would repeat the continuation of an earlier one.
        continueMatch.x1 = DBL_MAX;
        if (!textPage->findText(s.data(), static_cast<int>(s.size()), false, true, true, false, !(flags & IgnoreCase),
                                flags & IgnoreDiacritics, acrossLines, false, flags & WholeWords, &sLeft, &sTop,
                                &sRight, &sBottom, &continueMatch, &ignoredHyphen)) {
            break;
        }
        results.append(boxOf(sLeft, sTop, sRight, sBottom));
        // With y1 = 112 and y2 = 100, passing y2 first gives a top of 100 and a height of 12
        // rather than a negative height.
        if (acrossLines && continueMatch.x1 != DBL_MAX) {
            // The continuation's y1 is its larger y.
            results.append(boxOf(continueMatch.x1, continueMatch.y2, continueMatch.x2, continueMatch.y1));
        }
    }
    return results;
}

std::vector<std::unique_ptr<TextBox>> Page::textList(Rotation rotate) const
{
    return textList(rotate, nullptr, QVariant());
}

std::vector<std::unique_ptr<TextBox>> Page::textList(Rotation rotate, AbortQuery shouldAbortExtractionCallback,
                                                     const QVariant &closure) const
{
    std::vector<std::unique_ptr<TextBox>> output;
    std::unique_ptr<TextOutputDev> dev = makeTextDevice(false, false);
    AbortTrampoline abort{shouldAbortExtractionCallback, &closure};
    // Without a query the callback itself stays null, since check would call through a null
    // function pointer.
    m_page->parentDoc->doc->displayPageSlice(
        dev.get(), m_page->index + 1, 72, 72, static_cast<int>(rotate) * 90, false, false, false, -1, -1, -1, -1,
        shouldAbortExtractionCallback ? AbortTrampoline::check : nullptr, &abort, nullptr, nullptr, true);
    std::unique_ptr<TextWordList> words = dev->makeWordList();
    // A stopped drawing can still leave a word list, so the query is asked again and must keep
    // answering true for the partial list to be dropped.
    if (!words || (shouldAbortExtractionCallback && shouldAbortExtractionCallback(closure))) {
        return output;
    }

    const int count = words->getLength();
    output.reserve(static_cast<size_t>(count));
    // Translates the core's links between words into links between boxes. That takes a second
    // pass, because the next word's box may not exist yet during the first.
    std::unordered_map<const TextWord *, TextBox *> boxOfWord;
    boxOfWord.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TextWord *word = words->get(i);
        double xMin, yMin, xMax, yMax;
        word->getBBox(&xMin, &yMin, &xMax, &yMax);
        auto box = std::make_unique<TextBox>(fromUtf8(word->getText()), boxOf(xMin, yMin, xMax, yMax));
        box->m_data->hasSpaceAfter = word->getSpaceAfter();
        box->m_data->rotation = word->getRotation();
        const int length = word->getLength();
        box->m_data->charBBoxes.reserve(length);
        for (int j = 0; j < length; ++j) {
            word->getCharBBox(j, &xMin, &yMin, &xMax, &yMax);
            box->m_data->charBBoxes.append(boxOf(xMin, yMin, xMax, yMax));
        }
        // The raw pointer stays valid after the move: only the owning pointer goes into the
        // vector, the box itself stays put.
        boxOfWord.emplace(word, box.get());
        output.push_back(std::move(box));
    }
    for (int i = 0; i < count; ++i) {
        const TextWord *next = words->get(i)->getNext();
        if (!next) {
            continue;
        }
        const auto found = boxOfWord.find(next);
        if (found != boxOfWord.end()) {
            // The first pass adds exactly one box per word, so index i means the same word in both
            // lists. A next word missing from the list leaves the link null.
            output[static_cast<size_t>(i)]->m_data->nextWord = found->second;
        }
    }
    return output;
}

} // namespace Corvane
