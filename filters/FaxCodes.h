#ifndef CORVANE_FILTERS_FAXCODES_H
#define CORVANE_FILTERS_FAXCODES_H

#include <array>

// The code tables of T.4 and T.6 bilevel coding, shared by the CCITT fax decoder and the MMR coding of JBIG2.

// Mode codes of the two-dimensional coding, numbered as the decoders' messages show them.
enum FaxTwoDimMode
{
    twoDimPass,
    twoDimHoriz,
    twoDimVert0,
    twoDimVertR1,
    twoDimVertL1,
    twoDimVertR2,
    twoDimVertL2,
    twoDimVertR3,
    twoDimVertL3
};

// A direct lookup entry: the length of the code that begins the looked-up bits (0: none) and its value (a mode or
// a run length).
struct FaxCodeEntry
{
    signed char length;
    short value;
};

// Indexed by the next bits of the data, most significant first: 7 bits for the modes, 12 for white and 13 for
// black run codes (make-up codes included). A code shorter than the index fills every entry it begins.
inline constexpr int faxModeLookBits = 7;
inline constexpr int faxWhiteLookBits = 12;
inline constexpr int faxBlackLookBits = 13;
extern const std::array<FaxCodeEntry, 1 << faxModeLookBits> faxModeTable;
extern const std::array<FaxCodeEntry, 1 << faxWhiteLookBits> faxWhiteTable;
extern const std::array<FaxCodeEntry, 1 << faxBlackLookBits> faxBlackTable;

#endif
