#ifndef CORVANE_TEXT_TEXTPAGE_H
#define CORVANE_TEXT_TEXTPAGE_H

// The text of one page: words collected from the drawn glyphs, then lines, blocks, flows and the reading order
// built from them.

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/CharTypes.h"
#include "text/TextPool.h"
#include "text/TextWord.h"

class AnnotLink;
class GfxFont;
class GfxState;
class TextBlock;
class TextPage;
class TextWordList;
class UnicodeMap;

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

private:
    friend class TextBlock;
    friend class TextLayout;
    friend class TextPage;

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
    // The font size of the first word of the first line.
    double firstFontSize() const;

private:
    friend class TextFlow;
    friend class TextLayout;
    friend class TextPage;

    void removeDuplicates();
    void buildLines(const UnicodeMap *uMap, double fixedPitch);
    void insertLine(TextLine *line);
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

    void destroyLayout();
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
    // Set before coalesce reads it: the column spacing of block growth.
    double minColSpacing1;
    // Lays out with the direct searches over every pair of blocks instead of the indexes; the tests and the
    // benchmark compare both.
    bool directLayout = false;

    friend struct TextPageTestAccess;
};

#endif
