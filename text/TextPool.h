#ifndef CORVANE_TEXT_TEXTPOOL_H
#define CORVANE_TEXT_TEXTPOOL_H

#include <map>

class TextWord;

// Words of one rotation binned by base line, 4 units a bin. Only bins that ever held a word exist: words 10^9
// units apart, or a glyph far off the page whose advance reaches back onto it, would otherwise cost hundreds of
// millions of empty bins. minBaseIdx and maxBaseIdx keep the range the bins would span, which the searches clamp
// their bin ranges to.
class TextPool
{
public:
    struct Bin
    {
        TextWord *head = nullptr;
        TextWord *tail = nullptr;
        // Half the largest extent along the primary axis of any word filed here, and whether the list is in
        // reading order: together they let a scan stop at the first word past the range it looks for.
        double maxHalfWidth = 0;
        bool sorted = false;
    };
    using Bins = std::map<int, Bin>;

    TextPool() = default;
    ~TextPool();
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;

    // Takes the word; one whose base line lies beyond the index range is reported and destroyed.
    void addWord(TextWord *word);
    // Every bin in reading order along its base line, stable for equal centres.
    void sort();

    int getBaseIdx(double base) const;
    int getMinBaseIdx() const { return minBaseIdx; }
    int getMaxBaseIdx() const { return maxBaseIdx; }
    bool isEmpty() const { return nWords == 0; }

    Bins &getBins() { return bins; }
    // The first bin at or after idx that holds a word, or end().
    Bins::iterator firstOccupied(int idx);
    // The words of a bin range [lo, hi]: clamped to the pool's range, an index that is not a number counting as
    // below it.
    void binRange(double loValue, double hiValue, int *lo, int *hi) const;
    // True when w, and with it every later word of a sorted bin, lies wholly after [bMin − margin, bMax + margin]
    // along the primary axis of rotation rot.
    static bool isPast(const Bin &bin, const TextWord *w, int rot, double bMin, double bMax, double margin);
    // Unlinks the word after prev (the head when prev is null) from the bin.
    TextWord *removeAfter(Bins::iterator bin, TextWord *prev);

private:
    Bins bins;
    int minBaseIdx = 0;
    int maxBaseIdx = -1;
    long nWords = 0;
};

#endif
