// The decoders of the standard filters, with the DecodeParms each one reads, for the filter chain of objects/.
#include <iterator>
#include <memory>

#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/BrotliStream.h"
#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "filters/FlateStream.h"
#include "filters/JBIG2Stream.h"
#include "filters/JPXStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "objects/FilterChain.h"

namespace {

// The factories share one signature because builtinFilters pairs each filter name with one of
// them; arguments a decoder has no use for stay unnamed.
std::unique_ptr<Stream> makeASCIIHex(std::unique_ptr<Stream> str, Object * /*params*/, int /*recursion*/,
                                     Dict * /*dict*/)
{
    return std::make_unique<ASCIIHexStream>(std::move(str));
}

std::unique_ptr<Stream> makeASCII85(std::unique_ptr<Stream> str, Object * /*params*/, int /*recursion*/,
                                    Dict * /*dict*/)
{
    return std::make_unique<ASCII85Stream>(std::move(str));
}

std::unique_ptr<Stream> makeLZW(std::unique_ptr<Stream> str, Object *params, int recursion, Dict * /*dict*/)
{
    const PredictorParams p = readPredictorParams(params, recursion);
    // EarlyChange is read for LZW alone; the predictor settings above are read the same way in
    // makeFlate().
    const int early = getFilterIntParam(params, "EarlyChange", 1, recursion);
    return std::make_unique<LZWStream>(std::move(str), p.predictor, p.columns, p.colors, p.bits, early);
}

std::unique_ptr<Stream> makeRunLength(std::unique_ptr<Stream> str, Object * /*params*/, int /*recursion*/,
                                      Dict * /*dict*/)
{
    return std::make_unique<RunLengthStream>(std::move(str));
}

std::unique_ptr<Stream> makeCCITTFax(std::unique_ptr<Stream> str, Object *params, int recursion, Dict * /*dict*/)
{
    // K selects the row coding: below 0 two-dimensional, 0 one-dimensional, above 0 a tag bit for
    // each row. Rows ends the decoding only when EndOfBlock is false, and its default of 0 never
    // matches a row there. DamagedRowsBeforeError shrinks to a flag, so 5 is passed as 1. The
    // arguments are positional, with several of the same type in a row, so their order must follow
    // the constructor's.
    return std::make_unique<CCITTFaxStream>(
        std::move(str), getFilterIntParam(params, "K", 0, recursion),
        getFilterBoolParam(params, "EndOfLine", false, recursion),
        getFilterBoolParam(params, "EncodedByteAlign", false, recursion),
        getFilterIntParam(params, "Columns", 1728, recursion), getFilterIntParam(params, "Rows", 0, recursion),
        getFilterBoolParam(params, "EndOfBlock", true, recursion),
        getFilterBoolParam(params, "BlackIs1", false, recursion),
        getFilterIntParam(params, "DamagedRowsBeforeError", 0, recursion) != 0 ? 1 : 0);
}

std::unique_ptr<Stream> makeDCT(std::unique_ptr<Stream> str, Object *params, int recursion, Dict *dict)
{
    // The default of -1 keeps a missing ColorTransform apart from an explicit 0 or 1. This is the
    // one factory that passes on dict and the recursion count.
    return std::make_unique<DCTStream>(std::move(str), getFilterIntParam(params, "ColorTransform", -1, recursion), dict,
                                       recursion);
}

std::unique_ptr<Stream> makeFlate(std::unique_ptr<Stream> str, Object *params, int recursion, Dict * /*dict*/)
{
    const PredictorParams p = readPredictorParams(params, recursion);
    return std::make_unique<FlateStream>(std::move(str), p.predictor, p.columns, p.colors, p.bits);
}

std::unique_ptr<Stream> makeBrotli(std::unique_ptr<Stream> str, Object * /*params*/, int /*recursion*/, Dict * /*dict*/)
{
    return std::make_unique<BrotliStream>(std::move(str));
}

std::unique_ptr<Stream> makeJBIG2(std::unique_ptr<Stream> str, Object *params, int recursion, Dict * /*dict*/)
{
    // The globals as stored (usually a reference, kept unresolved) and the stream it resolves to.
    Object globals, globalsRef;
    // Without a parameter dictionary both objects keep their default-constructed value, and the
    // decoder is still created.
    if (params && params->isDictObject()) {
        globals = params->dictLookupFetched("JBIG2Globals", recursion);
        globalsRef = params->dictLookupUnfetched("JBIG2Globals").copy();
    }
    return std::make_unique<JBIG2Stream>(std::move(str), std::move(globals), globalsRef);
}

std::unique_ptr<Stream> makeJPX(std::unique_ptr<Stream> str, Object * /*params*/, int /*recursion*/, Dict * /*dict*/)
{
    return std::make_unique<JPXStream>(std::move(str));
}

// Only full names are listed, so an abbreviation such as AHx has no match in this table. A further
// decoder needs a factory with the common signature and an entry here.
constexpr BuiltinStreamFilter builtinFilters[] = {
    {"ASCIIHexDecode", makeASCIIHex}, {"ASCII85Decode", makeASCII85},
    {"LZWDecode", makeLZW},           {"RunLengthDecode", makeRunLength},
    {"CCITTFaxDecode", makeCCITTFax}, {"DCTDecode", makeDCT},
    {"FlateDecode", makeFlate},       {"BrotliDecode", makeBrotli},
    {"JBIG2Decode", makeJBIG2},       {"JPXDecode", makeJPX},
};

} // namespace

// The span refers to an array with static storage, so it stays valid for the whole run, and its
// length follows the table.
std::span<const BuiltinStreamFilter> getBuiltinStreamFilters()
{
    return builtinFilters;
}
