#ifndef CORVANE_TEXT_TEXTLAYOUT_H
#define CORVANE_TEXT_TEXTLAYOUT_H

// The steps of TextPage::coalesce, internal to the text folder.

#include <vector>

class BlockBoundsTree;
struct BlockBox;
class TextBlock;
class TextPage;
class TextPool;
class TextWord;
class UnicodeMap;
struct TextLinkBox;

class TextLayout
{
public:
    static bool insideLink(const TextLinkBox &link, const TextWord *word);
    static void assignLink(TextPage *page, TextWord *word);
    static void markUnderlines(TextPage *page);
    static void markLinks(TextPage *page);
    // The blocks of all four rotations in the order they were made, linked through their next.
    static std::vector<TextBlock *> growBlocks(TextPage *page, const UnicodeMap *uMap, double fixedPitch);
    static void findDirection(TextPage *page, const std::vector<TextBlock *> &list);
    // Fills the page's block array.
    static void assignBlockColumns(TextPage *page, const std::vector<TextBlock *> &list, bool physLayout,
                                   double fixedPitch);
    static void findPrimaryRanges(TextPage *page);
    static void findTables(TextPage *page);
    static void orderBlocks(TextPage *page);
    static void buildFlows(TextPage *page);

private:
    struct Growth;
    // The column block bi starts at as far as bj, sorted before it, decides it.
    static int blockColumnAfter(int primaryRot, const TextBlock *bj, const TextBlock *bi);
    static void assignBlockColumnsSwept(TextPage *page);
    static void findPrimaryRangesSwept(TextPage *page);
    // For every block the nearest block beyond it along x or y (sign -1: before it) whose extent across
    // overlaps its own, the first in list order among equals; -1 for none.
    static std::vector<long> nearestAcross(const std::vector<BlockBox> &boxes, bool alongY, double sign);
    static void extendBoxesSwept(TextPage *page, const std::vector<BlockBox> &boxes,
                                 const std::vector<double> &minRightOf);
    static bool searchAbove(Growth &g);
    static bool searchBelow(Growth &g);
    static bool searchSameLines(Growth &g);
    static bool searchNeighbours(Growth &g, bool after);
    template<typename F>
    static void forWordsInBins(TextPool *pool, double loValue, double hiValue, F &&f);
};

#endif
