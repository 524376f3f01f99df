#ifndef CORVANE_TEXT_TEXTPAGE_H
#define CORVANE_TEXT_TEXTPAGE_H

// The text of one page: words collected from the drawn glyphs, then lines, blocks, flows and the reading order
// built from them.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/CharTypes.h"
#include "base/GooString.h"
#include "document/PageAttrs.h"
#include "text/TextPool.h"
#include "text/TextSelection.h"
#include "text/TextWord.h"

class AnnotLink;
class GfxFont;
class OutputDev;
class GfxState;
class TextBlock;
class TextPage;
class TextWordList;
class UnicodeMap;

// The line terminator of text output: 0 line feed, 1 carriage return and line feed, 2 carriage return; any
// other value writes nothing between lines.
enum EndOfLineKind : int
{
    eolUnix = 0,
    eolDOS = 1,
    eolMac = 2
};

// What a hyphen that ends a line does in reading-order output: 0 soft and hard hyphens join the line to the next,
// 1 only soft hyphens (also every value other than 0 and 2), 2 nothing is joined.
enum EndOfLineHyphenMode : int
{
    eolHyphenJoinAll = 0,
    eolHyphenJoinSoft = 1,
    eolHyphenKeep = 2
};

using TextOutputFunc = void (*)(void *stream, const char *text, int len);

// Writes text in the page's visual order: with primaryLR, right-to-left runs reversed between the embedding marks
// U+202B and U+202C; without, the whole reversed inside U+202B ... U+202C with left-to-right runs kept inside
// U+202A ... U+202C. Appends the encoded text to s and the code points to u (each when given) and returns the
// number of code points, marks not counted.
int reorderText(const Unicode *text, int len, const UnicodeMap *uMap, bool primaryLR, GooString *s, Unicode *u);

// Appends " [URI]" for a link whose action is a URI action and returns its width; 0 for any other link.
int appendLinkURI(AnnotLink *link, const UnicodeMap *uMap, GooString *s);

class TextLine
{
public:
    TextLine(TextBlock *blkA, int rotA, double baseA);
    ~TextLine();
    TextLine(const TextLine &) = delete;
    TextLine &operator=(const TextLine &) = delete;

    void addWord(TextWord *word);
    void coalesce(const UnicodeMap *uMap);
    static bool cmpXY(const TextLine *a, const TextLine *b);

    TextBlock *getBlock() const { return blk; }
    int getRotation() const { return rot; }
    void getBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }
    double getBaseline() const { return base; }
    TextWord *getWords() const { return words; }
    int getLength() const { return len; }
    const Unicode *getText() const { return text.data(); }
    const double *getEdges() const { return edge.data(); }
    const int *getColumns() const { return col.data(); }
    int getConvertedLength() const { return convertedLen; }
    TextLine *getNext() const { return next; }
    double primaryStart() const;
    // Start and end along the primary axis, negated for rotations 2 and 3 so that reading order ascends.
    double primaryStartSigned() const;
    double primaryEndSigned() const;
    // The entries [start, start + length) whose middles lie inside the area, as a pair (start, length).
    std::pair<int, int> getCharRangeInArea(const PDFRectangle &area) const;
    // The line's text NFKC-normalised, or that folded to ASCII, with the line entry every code point came from
    // (plus one entry for the end); built by the first search and kept for later ones.
    const std::vector<Unicode> &getSearchText(bool ascii, const std::vector<int> **map);
    void visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const;

private:
    friend class TextBlock;
    friend class TextLayout;
    friend class TextPage;
    friend struct TextLineFrag;

    TextBlock *blk;
    int rot;
    double xMin, xMax, yMin, yMax;
    double base;
    TextWord *words;
    TextWord *lastWord;
    std::vector<Unicode> text;
    std::vector<double> edge;
    std::vector<int> col;
    int len;
    int convertedLen;
    TextLine *next;

    void prepareSearchText(bool ascii);
    // Only searched lines get these, and a page of a million one-letter lines is rarely searched.
    struct SearchText
    {
        std::vector<Unicode> normalized;
        std::vector<int> normalizedIdx;
        bool asciiReady = false;
        std::vector<Unicode> asciiText;
        std::vector<int> asciiIdx;
    };
    std::unique_ptr<SearchText> search;
};

class TextBlock
{
public:
    TextBlock(TextPage *pageA, int rotA);
    ~TextBlock();
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    void addWord(TextWord *word);
    void coalesce(const UnicodeMap *uMap, double fixedPitch);
    void updatePriMinMax(const TextBlock *blk);
    bool isBelow(const TextBlock *blk) const;
    bool isBeforeByOverlap(const TextBlock *blk) const;
    static bool cmpXYPrimaryRot(const TextBlock *a, const TextBlock *b);
    void visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const;

    int getRotation() const { return rot; }
    void getBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }
    void getExtendedBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = extXMin;
        *yMinA = extYMin;
        *xMaxA = extXMax;
        *yMaxA = extYMax;
    }
    double getPriMin() const { return priMin; }
    double getPriMax() const { return priMax; }
    int getTableId() const { return tableId; }
    bool isTableEnd() const { return tableEnd; }
    TextLine *getLines() const { return lines; }
    int getLineCount() const { return nLines; }
    int getCharCount() const { return charCount; }
    int getColumn() const { return col; }
    int getColumnCount() const { return nColumns; }
    TextBlock *getNext() const { return next; }
    const TextPage *getPage() const { return page; }
    // The font size of the first word of the first line.
    double firstFontSize() const;

private:
    friend class TextFlow;
    friend class TextLayout;
    friend class TextPage;
    friend struct TextLineFrag;

    void removeDuplicates();
    void buildLines(const UnicodeMap *uMap, double fixedPitch);
    using LineIndex = std::multimap<std::pair<double, double>, TextLine *>;
    void insertLine(TextLine *line, LineIndex *index);
    void assignLineColumns(double fixedPitch);
    // The column a line starts at as far as an earlier line j of the block decides it.
    static int columnAfter(const TextLine *j, const TextLine *line);
    class LineColumns;

    TextPage *page;
    int rot;
    double xMin, xMax, yMin, yMax;
    double priMin, priMax;
    double extXMin, extXMax, extYMin, extYMax;
    int tableId;
    bool tableEnd;
    std::unique_ptr<TextPool> pool;
    TextLine *lines;
    TextLine *curLine;
    int nLines;
    int charCount;
    int col;
    int nColumns;
    TextBlock *next;
};

class TextFlow
{
public:
    TextFlow(TextPage *pageA, TextBlock *blk);
    ~TextFlow();
    TextFlow(const TextFlow &) = delete;
    TextFlow &operator=(const TextFlow &) = delete;

    void addBlock(TextBlock *blk);

    void getBBox(double *xMinA, double *yMinA, double *xMaxA, double *yMaxA) const
    {
        *xMinA = xMin;
        *yMinA = yMin;
        *xMaxA = xMax;
        *yMaxA = yMax;
    }
    double getPriMin() const { return priMin; }
    double getPriMax() const { return priMax; }
    TextBlock *getBlocks() const { return blocks; }
    TextFlow *getNext() const { return next; }

private:
    friend class TextLayout;
    friend class TextPage;

    TextPage *page;
    double xMin, xMax, yMin, yMax;
    double priMin, priMax;
    TextBlock *blocks;
    TextBlock *lastBlk;
    TextFlow *next;
};

struct TextUnderline
{
    double x0, y0, x1, y1;
    bool horiz;
};

struct TextLinkBox
{
    int xMin, yMin, xMax, yMax;
    AnnotLink *link;
};

// A piece of one line, placed in columns for physical-layout output.
struct TextLineFrag
{
    TextLine *line;
    int start, len;
    double xMin, xMax, yMin, yMax;
    double base;
    int col;

    void init(TextLine *lineA, int startA, int lenA);
    // Re-expresses the fragment in the page's primary rotation unless all fragments share one rotation.
    void computeCoords(bool oneRot);
    // The number of output columns the fragment's entries take.
    int width() const;

    static bool cmpYXPrimaryRot(const TextLineFrag &a, const TextLineFrag &b);
    static bool cmpYXLineRot(const TextLineFrag &a, const TextLineFrag &b);
    static bool cmpXYLineRot(const TextLineFrag &a, const TextLineFrag &b);
    static bool cmpXYColumnPrimaryRot(const TextLineFrag &a, const TextLineFrag &b);
    static bool cmpXYColumnLineRot(const TextLineFrag &a, const TextLineFrag &b);
};

class TextPage
{
public:
    TextPage(bool rawOrderA, bool discardDiagA);
    ~TextPage();
    TextPage(const TextPage &) = delete;
    TextPage &operator=(const TextPage &) = delete;

    void startPage(const GfxState *state);
    void clear();
    void updateFont(const GfxState *state);
    void beginWord(const GfxState *state);
    void addChar(const GfxState *state, double x, double y, double dx, double dy, CharCode c, int nBytes,
                 const Unicode *u, int uLen);
    void endWord();
    void addWord(TextWord *word);
    void incCharCount(int n) { charPos = addCharPos(charPos, n); }
    void endPage();
    void addUnderline(double x0, double y0, double x1, double y1);
    void addLink(int xMin, int yMin, int xMax, int yMax, AnnotLink *link);
    void setMergeCombining(bool merge) { mergeCombining = merge; }
    void setInlineLinkURIs(bool inlineLinks) { inlineLinkURIs = inlineLinks; }
    bool getInlineLinkURIs() const { return inlineLinkURIs; }

    void coalesce(bool physLayout, double fixedPitch, bool doHTML, double minColSpacing1);
    void coalesce(bool physLayout, double fixedPitch, bool doHTML);

    std::unique_ptr<TextWordList> makeWordList(bool physLayout) const;

    // The page's text in the configured text encoding, in raw order, reading order or physical layout.
    GooString getText(const std::optional<PDFRectangle> &area, EndOfLineKind eol, bool physLayout,
                      EndOfLineHyphenMode hyphenMode) const;
    // The same text written through outputFunc piece by piece, then a page break when pageBreaks is set.
    void dump(void *stream, TextOutputFunc outputFunc, bool physLayout, EndOfLineKind eol, bool pageBreaks,
              bool noFinalEol, std::optional<PDFRectangle> area, EndOfLineHyphenMode hyphenMode) const;
    // Appends the encoded text, marked up for direction with a Unicode encoding, and returns its width in output
    // columns.
    int dumpFragment(const Unicode *text, int len, const UnicodeMap *uMap, GooString *s) const;
    // Renumbers the columns of fragments that were cut out of an area.
    static void assignColumns(TextLineFrag *frags, int nFrags, bool oneRot);

    // Finds s on the page and gives the box of the first match in page order after the start point and before
    // the stop point (the box pointers hold both points on entry). A match that runs over a line end gives the
    // part on the next line in continueMatch (x1 the largest double when there is none); either may be null.
    // A drag from (x1, y1) to (x2, y2), in either direction, walked in reading order.
    void visitSelection(TextSelectionVisitor *visitor, const PDFRectangle &selection, SelectionStyle style) const;
    GooString getSelectionText(const PDFRectangle &selection, SelectionStyle style) const;
    std::vector<std::vector<TextWordSelection>> getSelectionWords(const PDFRectangle &selection,
                                                                  SelectionStyle style) const;
    // Rectangles in device pixels at the scale.
    std::vector<PDFRectangle> getSelectionRegion(const PDFRectangle &selection, SelectionStyle style,
                                                 double scale) const;
    void drawSelection(OutputDev *out, double scale, int rotation, const PDFRectangle &selection, SelectionStyle style,
                       const GfxColor &glyphColor, const GfxColor &boxColor, double boxOpacity, bool drawGlyphs) const;

    bool findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast, bool stopAtLast,
                  bool caseSensitive, bool ignoreDiacritics, bool matchAcrossLines, bool backward, bool wholeWord,
                  double *xMin, double *yMin, double *xMax, double *yMax, PDFRectangle *continueMatch,
                  bool *ignoredHyphen);
    bool findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast, bool stopAtLast,
                  bool caseSensitive, bool ignoreDiacritics, bool backward, bool wholeWord, double *xMin, double *yMin,
                  double *xMax, double *yMax);
    bool findText(const Unicode *s, int len, bool startAtTop, bool stopAtBottom, bool startAtLast, bool stopAtLast,
                  bool caseSensitive, bool backward, bool wholeWord, double *xMin, double *yMin, double *xMax,
                  double *yMax);

    bool isRawOrder() const { return rawOrder; }
    double getPageWidth() const { return pageWidth; }
    double getPageHeight() const { return pageHeight; }
    TextFlow *getFlows() const { return flows; }
    const std::vector<TextBlock *> &getBlocks() const { return blocks; }
    int getBlockCount() const { return static_cast<int>(blocks.size()); }
    int getPrimaryRotation() const { return primaryRot; }
    bool isPrimaryLR() const { return primaryLR; }
    TextWord *getRawWords() const { return rawWords; }
    int getCharPos() const { return charPos; }
    TextPool *getPool(int rot) const { return pools[static_cast<size_t>(rot)].get(); }

    void adjustRotation(const TextLine *line, int start, int end, double *xMin, double *xMax, double *yMin,
                        double *yMax) const;

private:
    friend class TextBlock;
    friend class TextLayout;
    friend struct TextLineFrag;

    void destroyLayout();
    struct OutputSink;
    void writeText(OutputSink &sink, const UnicodeMap *uMap, bool physLayout, EndOfLineKind eol,
                   std::optional<PDFRectangle> area, EndOfLineHyphenMode hyphenMode, bool finalEol) const;
    void writeRawOrder(OutputSink &sink, const UnicodeMap *uMap, const std::optional<PDFRectangle> &area) const;
    void writeReadingOrder(OutputSink &sink, const UnicodeMap *uMap, EndOfLineHyphenMode hyphenMode) const;
    void writePhysLayout(OutputSink &sink, const UnicodeMap *uMap, const std::optional<PDFRectangle> &area,
                         bool finalEol) const;
    int appendLinkURIsOf(const TextWord *word, const TextWord *nextWord, const UnicodeMap *uMap, GooString *s) const;
    void finishType3Size(const GfxFont *font);

    bool rawOrder;
    bool discardDiag;
    bool inlineLinkURIs;
    bool mergeCombining;
    double pageWidth, pageHeight;
    TextWord *curWord;
    int charPos;
    TextFontInfo *curFont;
    double curFontSize;
    int nest;
    int nTinyChars;
    bool lastCharOverlap;
    bool diagonal;
    std::array<std::unique_ptr<TextPool>, 4> pools;
    TextFlow *flows;
    std::vector<TextBlock *> blocks;
    int primaryRot;
    bool primaryLR;
    TextWord *rawWords;
    TextWord *rawLastWord;
    std::vector<std::unique_ptr<TextFontInfo>> fonts;
    // The page's fonts by identity, so that a font change costs no scan of every font seen.
    std::unordered_map<const GfxFont *, TextFontInfo *> fontIndex;
    std::vector<TextUnderline> underlines;
    std::vector<TextLinkBox> links;
    double lastFindXMin = 0, lastFindYMin = 0;
    bool haveLastFind = false;
    // Set before coalesce reads it: the column spacing of block growth.
    double minColSpacing1;
    // Lays out with the direct searches over every pair of blocks instead of the indexes; the tests and the
    // benchmark compare both.
    bool directLayout = false;

    friend struct TextPageTestAccess;
};

#endif
