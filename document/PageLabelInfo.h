#ifndef CORVANE_DOCUMENT_PAGELABELINFO_H
#define CORVANE_DOCUMENT_PAGELABELINFO_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/GooString.h"

class Dict;
class RefRecursionChecker;

// The page-label ranges of a document's PageLabels number tree, and the conversions between page indices (from
// 0) and label texts.
class PageLabelInfo
{
public:
    enum PageLabelStyle
    {
        NoNumber,
        Decimal,      // S D
        LowerRoman,   // S r
        UpperRoman,   // S R
        UpperLetters, // S A
        LowerLetters  // S a
    };

    struct LabelRange
    {
        LabelRange(const Dict &labelDict, int startIndexA);

        GooString prefix;
        PageLabelStyle style = NoNumber;
        int firstNumber = 1;
        int startIndex; // the number-tree key: index of the range's first page
        int length = 0;
    };

    PageLabelInfo(const Dict &tree, int numPages);

    // Appends the ranges below `node` in number-tree order; `visited` covers the whole tree.
    void parse(const Dict &node, RefRecursionChecker &visited);

    // Replaces `label` with the label of page `index`; false when no range holds the index.
    bool indexToLabel(int index, GooString *label) const;
    // The page index of `label` (a text string); none when no range gives that label.
    std::optional<int> labelToIndex(const GooString &label) const;

    const std::vector<LabelRange> &getRanges() const { return ranges; }

private:
    // exactCase: roman numerals and letters only in the case of the range's style.
    std::optional<int> findLabel(const GooString &label, bool exactCase) const;

    std::vector<LabelRange> ranges;
};

// Appends the roman numeral of `number` (1 to 3999; a larger one is reported and gives nothing, as does one
// below 1) in upper or lower case.
void toRoman(long long number, std::string *str, bool uppercase);
// A decimal number read from `str` with strtol, counted only when the whole text is read; UTF-16 text (when
// `unicode` is set) must hold only characters below 256. The empty text is 0.
std::optional<int> fromDecimal(std::string_view str, bool unicode);
// The "%d" text of `number`.
std::string formatDecimal(long long number);

#endif
