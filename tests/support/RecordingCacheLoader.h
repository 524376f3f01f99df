#ifndef CORVANE_TESTS_SUPPORT_RECORDINGCACHELOADER_H
#define CORVANE_TESTS_SUPPORT_RECORDINGCACHELOADER_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "objects/CachedFile.h"

namespace testsupport {

// A lazy loader over bytes that a function derives from their offsets (or over a string in memory). It fetches
// nothing at init and records every load with its ranges, so that tests see what a cached file asks for.
class RecordingCacheLoader : public CachedFileLoader
{
public:
    using Source = std::function<char(std::uint64_t offset)>;

    RecordingCacheLoader(std::uint64_t lengthA, Source sourceA) : length(lengthA), source(std::move(sourceA)) {}
    explicit RecordingCacheLoader(const std::string &data)
        : RecordingCacheLoader(data.size(), [&data](std::uint64_t offset) { return data[offset]; })
    {
    }

    std::uint64_t init(CachedFile * /*file*/) override { return initResult ? *initResult : length; }

    int load(const std::vector<ByteRange> &ranges, CachedFileWriter *writer) override
    {
        loads.push_back(ranges);
        if (result != 0) {
            return result;
        }
        std::uint64_t budget = deliveryLimit;
        std::vector<char> piece;
        for (const ByteRange &r : ranges) {
            // A real source has nothing past its end; deliver in pieces that straddle chunk boundaries.
            std::uint64_t at = r.offset;
            const std::uint64_t end = std::min(r.offset + r.length, length);
            while (at < end && budget > 0) {
                const std::uint64_t n = std::min<std::uint64_t>({end - at, pieceSize, budget});
                piece.resize(n);
                for (std::uint64_t i = 0; i < n; ++i) {
                    piece[i] = source(at + i);
                }
                writer->write(piece.data(), n);
                bytesDelivered += n;
                budget -= n;
                at += n;
            }
        }
        return 0;
    }

    // Every load, in order, with the ranges it was asked for.
    std::vector<std::vector<ByteRange>> loads;
    std::uint64_t bytesDelivered = 0;
    // What load returns without delivering anything when not 0.
    int result = 0;
    // At most this many bytes per load: a loader that claims success short of what it was asked for.
    std::uint64_t deliveryLimit = std::numeric_limits<std::uint64_t>::max();
    // Overrides the length init reports (cachedFileInitFailed: a source that cannot be used).
    std::optional<std::uint64_t> initResult;

private:
    static constexpr std::uint64_t pieceSize = 3000;

    std::uint64_t length;
    Source source;
};

} // namespace testsupport

#endif
