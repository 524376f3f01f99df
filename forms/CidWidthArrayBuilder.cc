/*
 * Collects the widths of consecutive CIDs in one open segment and closes it into an entry when the
 * next CID or width does not fit. Closing a mixed segment may leave its equal tail open as the
 * start of the next one, so add and finish call takeEntry in a loop.
 */
#include "forms/CidWidthArrayBuilder.h"

#include <cstddef>
#include <utility>

namespace {

// How many widths at the end of `widths` equal its last one.
size_t trailingEqualCount(const std::vector<int> &widths, int width)
{
    size_t n = 0;
    for (auto it = widths.rbegin(); it != widths.rend() && *it == width; ++it) {
        ++n;
    }
    return n;
}

} // namespace

void CidWidthArrayBuilder::CidWidthSegment::clear()
{
    widths.clear();
    first.reset();
    last.reset();
    mixed = false;
}

bool CidWidthArrayBuilder::CidWidthSegment::tryAppend(int cid, int width)
{
    if (last && cid != *last + 1) {
        return false;
    }
    if (widths.size() >= 4) {
        if (mixed) {
            // A run of equal widths long enough for a range of its own ends the list.
            if (trailingEqualCount(widths, width) > 2) {
                return false;
            }
        } else if (width != widths.front()) {
            return false;
        }
    } else if (!widths.empty() && width != widths.front()) {
        // Fewer than four equal widths are too short for a range, so a different one turns the
        // segment into a list.
        mixed = true;
    }
    if (!first) {
        first = cid;
    }
    widths.push_back(width);
    last = cid;
    return true;
}

CidWidthArrayBuilder::Entry CidWidthArrayBuilder::CidWidthSegment::takeEntry()
{
    const size_t n = widths.size();
    if (!mixed && n >= 4) {
        Entry entry = RangeEntry{*first, *last, widths.front()};
        clear();
        return entry;
    }
    std::vector<int> trailing;
    if (n >= 4) {
        const size_t equal = trailingEqualCount(widths, widths.back());
        if (equal >= 3) {
            trailing.assign(widths.end() - static_cast<std::ptrdiff_t>(equal), widths.end());
            widths.resize(n - equal);
        }
    }
    Entry entry = ListEntry{*first, std::move(widths)};
    const std::optional<int> lastCid = last;
    clear();
    if (!trailing.empty()) {
        // The tail ends at the last CID: three widths ending at CID 4 start at 4 - 3 + 1 = 2.
        first = *lastCid - static_cast<int>(trailing.size()) + 1;
        last = lastCid;
        widths = std::move(trailing);
    }
    return entry;
}

void CidWidthArrayBuilder::add(int cid, int width)
{
    if (segment.getLast() && cid <= *segment.getLast()) {
        return;
    }
    // A CID gap after a mixed segment with an equal tail takes two rounds, one for the list and
    // one for the tail.
    while (!segment.tryAppend(cid, width)) {
        entries.push_back(segment.takeEntry());
    }
}

void CidWidthArrayBuilder::flush()
{
    while (!segment.empty()) {
        entries.push_back(segment.takeEntry());
    }
    segment.clear();
}

std::vector<CidWidthArrayBuilder::Entry> CidWidthArrayBuilder::finish()
{
    flush();
    return std::exchange(entries, {});
}
