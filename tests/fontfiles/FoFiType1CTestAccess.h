#ifndef CORVANE_TESTS_FONTFILES_FOFITYPE1CTESTACCESS_H
#define CORVANE_TESTS_FONTFILES_FOFITYPE1CTESTACCESS_H

#include <optional>
#include <string>
#include <vector>

#include "fontfiles/FoFiType1C.h"

// What the tests read of a parsed CFF font beyond its public interface: the decoded dictionaries, the per-glyph
// tables and the token reader.
class FoFiType1CTestAccess
{
public:
    static const Type1CTopDict &topDict(const FoFiType1C &f) { return f.topDict; }
    static const std::vector<Type1CPrivateDict> &privateDicts(const FoFiType1C &f) { return f.privateDicts; }
    static int nGlyphs(const FoFiType1C &f) { return f.nGlyphs; }
    static int nFDs(const FoFiType1C &f) { return f.nFDs; }
    static int gsubrBias(const FoFiType1C &f) { return f.gsubrBias; }
    static const std::vector<unsigned char> &fdSelect(const FoFiType1C &f) { return f.fdSelect; }
    static const unsigned short *charset(const FoFiType1C &f) { return f.charset; }
    static int charsetLength(const FoFiType1C &f) { return f.charsetLength; }
    static int nOps(const FoFiType1C &f) { return f.nOps; }
    // The state no parsed font reaches: a converter must still not fail.
    static void dropPrivateDicts(FoFiType1C &f) { f.privateDicts.clear(); }

    // getString of a SID, or no value when it clears the ok flag.
    static std::optional<std::string> string(const FoFiType1C &f, int sid)
    {
        FoFiType1C::StringBuffer buffer;
        bool ok = true;
        const std::string s = f.getString(sid, buffer, &ok);
        return ok ? std::optional<std::string>(s) : std::nullopt;
    }

    // The name of a glyph through its charset entry; no value beyond the charset.
    static std::optional<std::string> glyphName(const FoFiType1C &f, int gid)
    {
        if (gid < 0 || gid >= f.charsetLength) {
            return std::nullopt;
        }
        return string(f, f.charset[gid]);
    }

    // The element of the CharStrings INDEX.
    static Type1CIndexVal charString(const FoFiType1C &f, int gid)
    {
        Type1CIndexVal val;
        bool ok = true;
        f.getIndexVal(f.charStringsIdx, gid, &val, &ok);
        return ok ? val : Type1CIndexVal{-1, 0};
    }

    // The tokens of [pos, end) as getOp pushes them, read from a fresh stack one at a time; `ok` receives the
    // flag after the last read.
    static std::vector<Type1COp> tokens(FoFiType1C &f, int pos, int end, bool charstring, bool *ok)
    {
        std::vector<Type1COp> out;
        *ok = true;
        while (pos < end && *ok) {
            f.nOps = 0;
            pos = f.getOp(pos, charstring, ok);
            if (f.nOps == 1) {
                out.push_back(f.ops[0]);
            }
        }
        return out;
    }
};

#endif
