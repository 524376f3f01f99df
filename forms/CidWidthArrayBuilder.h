#ifndef CORVANE_FORMS_CIDWIDTHARRAYBUILDER_H
#define CORVANE_FORMS_CIDWIDTHARRAYBUILDER_H

// Turns the glyph widths of consecutive CIDs into the entries of a CID font's W array: runs of four or more
// equal widths become ranges (first last width), the stretches between them lists (first [w ...]).

#include <optional>
#include <variant>
#include <vector>

class CidWidthArrayBuilder
{
public:
    struct RangeEntry
    {
        int first;
        int last;
        int width;
        bool operator==(const RangeEntry &) const = default;
    };
    struct ListEntry
    {
        int first;
        std::vector<int> widths;
        bool operator==(const ListEntry &) const = default;
    };
    using Entry = std::variant<RangeEntry, ListEntry>;

    // CIDs must rise; a CID not above the previous one is ignored.
    void add(int cid, int width);
    // Hands over the entries and leaves the builder empty.
    std::vector<Entry> finish();

private:
    class CidWidthSegment
    {
    public:
        bool tryAppend(int cid, int width);
        Entry takeEntry();
        bool empty() const { return widths.empty(); }
        const std::optional<int> &getLast() const { return last; }
        void clear();

    private:
        std::vector<int> widths;
        std::optional<int> first;
        std::optional<int> last;
        bool mixed = false;
    };

    void flush();

    std::vector<Entry> entries;
    CidWidthSegment segment;
};

#endif
