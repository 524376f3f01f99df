/*
 * Turns the filter entries of a stream dictionary into a stack of decoders over the raw stream.
 * Stream::addFilters reads the filters and their parameters and calls Stream::makeFilter for each
 * name; each result becomes the source of the next, so the first filter listed sits nearest the
 * raw data. A name is matched to an index in the standard list, and the same index finds its
 * factory. An unknown or unavailable filter is reported and replaced by an empty stream, so the
 * caller still gets a stream.
 */
#include "objects/FilterChain.h"

#include <array>
#include <cstring>

#include "base/Error.h"
#include "objects/Dict.h"
#include "objects/EOFStream.h"
#include "objects/Object.h"
#include "objects/Stream.h"

namespace {

struct FilterName
{
    const char *name;
    const char *abbreviation;
};

// Names match exactly, case included.
constexpr FilterName standardFilters[] = {
    {"ASCIIHexDecode", "AHx"}, {"ASCII85Decode", "A85"}, {"LZWDecode", "LZW"},  {"RunLengthDecode", "RL"},
    {"CCITTFaxDecode", "CCF"}, {"DCTDecode", "DCT"},     {"FlateDecode", "Fl"}, {"BrotliDecode", nullptr},
    {"JBIG2Decode", nullptr},  {"JPXDecode", nullptr},
};
constexpr int numStandardFilters = sizeof(standardFilters) / sizeof(standardFilters[0]);

using FactoryTable = std::array<StreamFilterFactory, numStandardFilters>;

// Real files use one to three filters; a chain from a hostile array is cut here, since every level costs a
// decoder's buffers and a stack frame on each read.
constexpr int maxFilters = 64;

int findFilter(const std::string &name)
{
    for (int i = 0; i < numStandardFilters; ++i) {
        if (name == standardFilters[i].name ||
            (standardFilters[i].abbreviation && name == standardFilters[i].abbreviation)) {
            return i;
        }
    }
    return -1;
}

// The decoders by standard-filter index, resolved from the built-in list on first use.
const FactoryTable &factories()
{
    // A function-local static is built once, on the first call, even when several threads reach it
    // together. Slots without a matching built-in decoder stay null, which makeFilter checks.
    static const FactoryTable table = [] {
        FactoryTable t{};
        for (const BuiltinStreamFilter &f : getBuiltinStreamFilters()) {
            for (int i = 0; i < numStandardFilters; ++i) {
                if (!strcmp(f.name, standardFilters[i].name)) {
                    t[i] = f.factory;
                }
            }
        }
        return t;
    }();
    return table;
}

// Failed filters in a row share one EOFStream instead of stacking up. Ownership of str passes
// through in either case.
std::unique_ptr<Stream> makeEmpty(std::unique_ptr<Stream> str)
{
    if (dynamic_cast<EOFStream *>(str.get())) {
        return str;
    }
    return std::make_unique<EOFStream>(std::move(str));
}

std::unique_ptr<Stream> makeCryptFilter(std::unique_ptr<Stream> str, Object *params, int recursion)
{
    // Only the Identity crypt filter (the default) exempts a stream from the document's encryption; any other
    // names a real crypt filter, whose decryption the document's security handler has already put in place.
    if (params && params->isDictObject()) {
        // A missing Name, or one that is not a name, falls through and counts as Identity.
        const Object name = params->dictLookupFetched("Name", recursion);
        if (name.isName() && !name.isNameEqual("Identity")) {
            return str;
        }
    }
    // Only a stream of kind strCrypt has decryption to set aside; any other is reported and handed
    // back as it came.
    if (str->getKind() == strCrypt) {
        return std::make_unique<BaseStreamStream>(std::move(str));
    }
    error(errSyntaxError, str->getPos(), "Can't revert non decrypt streams");
    return str;
}

} // namespace

int getFilterIntParam(const Object *params, const char *key, int defaultValue, int recursion)
{
    if (!params || !params->isDictObject()) {
        return defaultValue;
    }
    const Object obj = params->dictLookupFetched(key, recursion);
    return obj.isInt() ? obj.getInt() : defaultValue;
}

bool getFilterBoolParam(const Object *params, const char *key, bool defaultValue, int recursion)
{
    if (!params || !params->isDictObject()) {
        return defaultValue;
    }
    const Object obj = params->dictLookupFetched(key, recursion);
    return obj.isBool() ? obj.getBool() : defaultValue;
}

std::optional<std::string> appendPSFilter(Stream *source, int psLevel, const char *indent, const char *invocation)
{
    std::optional<std::string> s = source->getPSFilter(psLevel, indent);
    if (s) {
        s->append(indent).append(invocation);
    }
    return s;
}

PredictorParams readPredictorParams(const Object *params, int recursion)
{
    // Values must follow the field order of PredictorParams: predictor, columns, colors, bits.
    // With no parameters the result is 1, 1, 1, 8.
    return {getFilterIntParam(params, "Predictor", 1, recursion), getFilterIntParam(params, "Columns", 1, recursion),
            getFilterIntParam(params, "Colors", 1, recursion),
            getFilterIntParam(params, "BitsPerComponent", 8, recursion)};
}

std::unique_ptr<Stream> Stream::addFilters(std::unique_ptr<Stream> str, Dict *dict, int recursion)
{
    if (!dict) {
        return str;
    }
    Object obj = dict->lookup("Filter", recursion);
    // F and DP are the short keys that inline images use; each is tried only when the long key
    // gives null.
    if (obj.isNullObject()) {
        obj = dict->lookup("F", recursion);
    }
    Object params = dict->lookup("DecodeParms", recursion);
    if (params.isNullObject()) {
        params = dict->lookup("DP", recursion);
    }
    if (obj.isName()) {
        return makeFilter(obj.getNameString(), std::move(str), &params, recursion, dict);
    }
    if (obj.isArray()) {
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            // Filters 0 to 63 are built before the cut; a 65th entry makes the whole result empty
            // instead of partly decoded.
            if (i == maxFilters) {
                error(errSyntaxError, -1, "Too many filters in stream");
                return makeEmpty(std::move(str));
            }
            const Object filter = obj.getArrayItem(i, recursion);
            // Parameters pair with filters by position. When params is not an array, each filter
            // gets null and so the helpers' defaults.
            Object elemParams = params.isArray() ? params.getArrayItem(i, recursion) : Object(objNull);
            if (filter.isName()) {
                str = makeFilter(filter.getNameString(), std::move(str), &elemParams, recursion, nullptr);
            } else {
                error(errSyntaxError, -1, "Bad filter name");
                // The loop goes on, so later filters are still stacked on the empty stream.
                str = makeEmpty(std::move(str));
            }
        }
        return str;
    }
    // Having no filter is normal; a value of another type is reported and the stream returned
    // without a decoder.
    if (!obj.isNullObject()) {
        error(errSyntaxError, -1, "Bad 'Filter' attribute in stream");
    }
    return str;
}

std::unique_ptr<Stream> Stream::makeFilter(const std::string &name, std::unique_ptr<Stream> str, Object *params,
                                           int recursion, Dict *dict)
{
    // Crypt is handled first because it is not in standardFilters and would be reported as
    // unknown.
    if (name == "Crypt") {
        return makeCryptFilter(std::move(str), params, recursion);
    }
    const int index = findFilter(name);
    if (index < 0) {
        error(errSyntaxError, str->getPos(), "Unknown filter '{0:r}'", &name);
        return makeEmpty(std::move(str));
    }
    const StreamFilterFactory factory = factories()[index];
    if (!factory) {
        error(errUnimplemented, str->getPos(), "The {0:s} filter is not available", standardFilters[index].name);
        return makeEmpty(std::move(str));
    }
    return factory(std::move(str), params, recursion, dict);
}
