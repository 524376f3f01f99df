#ifndef CORVANE_OBJECTS_FILTERCHAIN_H
#define CORVANE_OBJECTS_FILTERCHAIN_H

#include <memory>
#include <optional>
#include <span>
#include <string>

class Dict;
class Object;
class Stream;

// The decoders live in a later layer than the chain that applies them. The chain reaches them through one
// function declared here and defined with the decoders (filters/BuiltinFilters.cc): a link-time edge that no
// build can lose, where registration from static initialisers would vanish from a static archive.
//
// A factory builds one decoder over str. params is the filter's DecodeParms entry (of any type; read it with
// the helpers below); dict is the stream dictionary, null when the filter came from a Filter array.
using StreamFilterFactory = std::unique_ptr<Stream> (*)(std::unique_ptr<Stream> str, Object *params, int recursion,
                                                        Dict *dict);

struct BuiltinStreamFilter
{
    const char *name; // the full name ("FlateDecode"); Stream::makeFilter knows the abbreviations
    StreamFilterFactory factory;
};

// Every decoder the library has, once each. A standard filter missing from the list would yield an empty stream
// and a message that it is not available.
std::span<const BuiltinStreamFilter> getBuiltinStreamFilters();

// A DecodeParms entry: read only when params is a dictionary and the entry is an integer (a boolean); otherwise
// the default.
int getFilterIntParam(const Object *params, const char *key, int defaultValue, int recursion);
bool getFilterBoolParam(const Object *params, const char *key, bool defaultValue, int recursion);

// A decoder's PostScript filter text: its source's text followed by indent and invocation, or nothing when the
// source has none.
std::optional<std::string> appendPSFilter(Stream *source, int psLevel, const char *indent, const char *invocation);

// The row-predictor parameters of the LZW and Flate filters, passed on as the file gives them.
struct PredictorParams
{
    int predictor;
    int columns;
    int colors;
    int bits;
};
PredictorParams readPredictorParams(const Object *params, int recursion);

#endif
