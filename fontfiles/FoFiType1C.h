#ifndef CORVANE_FONTFILES_FOFITYPE1C_H
#define CORVANE_FONTFILES_FOFITYPE1C_H

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fontfiles/FoFiBase.h"

// One INDEX structure of a CFF font: a count, an offset size and count + 1 offsets, followed by the element data.
struct Type1CIndex
{
    int pos = 0;      // offset of the INDEX in the buffer; -1 marks that no usable INDEX exists
    int len = 0;      // element count
    int offSize = 0;  // 1 to 4; 0 for an empty INDEX
    int startPos = 0; // the byte just before the element data, to which the element offsets are relative
    int endPos = 0;   // the first byte after the INDEX, where the next structure starts
};

// One element of an INDEX.
struct Type1CIndexVal
{
    int pos = 0; // offset of its first byte
    int len = 0; // byte count
};

// The Top DICT, with the defaults of an absent entry. SID 0 means that a string is absent.
struct Type1CTopDict
{
    int firstOp = -1; // the code of the Top DICT's first operator; ROS makes the font CID-keyed
    int versionSID = 0;
    int noticeSID = 0;
    int copyrightSID = 0;
    int fullNameSID = 0;
    int familyNameSID = 0;
    int weightSID = 0;
    int isFixedPitch = 0;
    double italicAngle = 0;
    double underlinePosition = -100;
    double underlineThickness = 50;
    int paintType = 0;
    int charstringType = 2; // recorded only: charstrings are always read as Type 2
    std::array<double, 6> fontMatrix = {0.001, 0, 0, 0.001, 0, 0};
    bool hasFontMatrix = false;
    int uniqueID = 0;
    std::array<double, 4> fontBBox = {0, 0, 0, 0};
    double strokeWidth = 0;
    int charsetOffset = 0;
    int encodingOffset = 0;
    int charStringsOffset = 0;
    int privateSize = 0;
    int privateOffset = 0;
    int registrySID = 0;
    int orderingSID = 0;
    int supplement = 0;
    int fdArrayOffset = 0;
    int fdSelectOffset = 0;
};

// One Private DICT (one per font dictionary of a CID-keyed font), with the defaults of an absent entry.
struct Type1CPrivateDict
{
    std::array<double, 6> fontMatrix = {0, 0, 0, 0, 0, 0}; // meaningful only with hasFontMatrix
    bool hasFontMatrix = false;                            // set only from an FDArray font dictionary
    std::array<int, 14> blueValues = {};
    int nBlueValues = 0;
    std::array<int, 10> otherBlues = {};
    int nOtherBlues = 0;
    std::array<int, 14> familyBlues = {};
    int nFamilyBlues = 0;
    std::array<int, 10> familyOtherBlues = {};
    int nFamilyOtherBlues = 0;
    double blueScale = 0.039625;
    int blueShift = 7;
    int blueFuzz = 1;
    double stdHW = 0;
    bool hasStdHW = false;
    double stdVW = 0;
    bool hasStdVW = false;
    std::array<double, 12> stemSnapH = {};
    int nStemSnapH = 0;
    std::array<double, 12> stemSnapV = {};
    int nStemSnapV = 0;
    bool forceBold = false;
    bool hasForceBold = false;
    double forceBoldThreshold = 0;
    int languageGroup = 0;
    double expansionFactor = 0.06;
    int initialRandomSeed = 0;
    int subrsOffset = 0; // absolute offset of the local Subrs INDEX; 0 when there is none
    double defaultWidthX = 0;
    bool defaultWidthXFP = false;
    double nominalWidthX = 0;
    bool nominalWidthXFP = false;
};

// One slot of the operand stack that DICT parsing and charstring conversion share: a number, or an operator
// (code b for the one-byte operator b, 0x0C00 + b for the escape 12 b). Pushing an operator leaves the number in
// place, and slots are never cleared: an entry with too few operands reads the missing ones as the slots hold
// them from earlier entries, operator slots included.
struct Type1COp
{
    bool isNum = true;
    bool isFP = false; // the number came as a real or a 16.16 fixed-point value
    double num = 0;
    int op = 0;
};

// A bare CFF font program (Type 1C, CIDFontType 0C, or the 'CFF ' table of an OpenType font). Of a font set only
// the first font is read. A parsed font offers its name, its built-in encoding and, when it is CID-keyed, its
// CID-to-glyph map; the decoded dictionaries, charset and FDSelect table serve the converters to PostScript font
// programs. All reads go through FoFiBase's checks, and any read outside the bytes makes the parse fail.
//
// A parsed font's data never changes, but the operand stack is scratch state that every conversion reuses, so an
// object is used by one thread at a time.
class FoFiType1C : public FoFiBase
{
    struct PrivateTag
    {
        explicit PrivateTag() = default;
    };

public:
    // Null when the program does not parse; the first form owns the bytes, the second borrows them for the
    // object's life.
    static std::unique_ptr<FoFiType1C> make(std::vector<unsigned char> &&bytes);
    static std::unique_ptr<FoFiType1C> make(std::span<const unsigned char> bytes);
    // Null when the file cannot be read (reported) or does not parse.
    static std::unique_ptr<FoFiType1C> load(const char *path);

    // Reserved to make and load.
    FoFiType1C(std::vector<unsigned char> &&bytes, PrivateTag);
    FoFiType1C(std::span<const unsigned char> bytes, PrivateTag);
    ~FoFiType1C() override;

    // Element 0 of the Name INDEX, its bytes exactly (terminated here); null when there is none.
    const char *getName() const;
    // 256 glyph names by code, null where a code names no glyph: standardGlyphEncoding or expertGlyphEncoding
    // themselves for the predefined encodings, else a table the font owns. Null for CID-keyed and synthetic fonts.
    const char *const *getEncodingA() const;
    // The glyph index of every CID, 0 for CIDs that no glyph claims; empty for a font that is not CID-keyed.
    std::vector<int> getCIDToGIDMap() const;

    // The operands on the stack as the last DICT entry or charstring operator left them, delta-decoded into out
    // (at most out.size() of them): running sums, of integers truncated toward zero in the first form, which
    // stops at an infinite operand or a sum beyond 32 bits. Both return the number of values stored.
    int getDeltaIntArray(std::span<int> out) const;
    int getDeltaFPArray(std::span<double> out) const;

private:
    // Lets the tests read the decoded dictionaries, the charset and the token reader, which no caller needs.
    friend class FoFiType1CTestAccess;

    // An encoding read from the font: the names, and the table of pointers into them handed out.
    struct OwnedEncoding
    {
        std::array<std::string, 256> names;
        std::array<const char *, 256> table{};
        // A later assignment to a code replaces the earlier name.
        void set(int code, const char *glyphName)
        {
            names[static_cast<size_t>(code)] = glyphName;
            table[static_cast<size_t>(code)] = names[static_cast<size_t>(code)].c_str();
        }
    };

    // getString's result: the longest string it returns is 255 bytes.
    using StringBuffer = std::array<char, 256>;

    static constexpr int opROS = 0x0C1E;
    static constexpr int opSyntheticBase = 0x0C14;
    static constexpr int maxOps = 49;

    bool parse();
    bool readHeaderAndIndexes();
    bool readFontDicts();
    void readTopDict();
    void readPrivateDict(int offset, int size, Type1CPrivateDict &dict);
    void applyPrivateEntry(int op, int offset, Type1CPrivateDict &dict);
    void readFD(int offset, int length, Type1CPrivateDict &dict);
    // Reads tokens from *pos up to end until an operator completes a DICT entry, and returns its code with the
    // entry's operands on the stack; -1 at the end of the range or after a failed read (parsedOk false).
    int readDictEntry(int *pos, int end);

    void readFDSelect();
    bool readCharset();
    bool readRangeCharset(int pos, bool wideCounts, std::vector<unsigned short> &sids) const;
    void buildEncoding();
    int readEncodingCodes(int offset, int format, OwnedEncoding &enc);

    void getIndex(int pos, Type1CIndex *index, bool *ok) const;
    void getIndexVal(const Type1CIndex &index, int i, Type1CIndexVal *value, bool *ok) const;
    const char *getString(int sid, StringBuffer &buffer, bool *ok) const;
    // Reads one token at pos, in DICT or Type 2 charstring form, pushes it while the stack has room, and returns
    // the position after it.
    int getOp(int pos, bool charstring, bool *ok);
    int readReal(int pos, double *value, bool *ok) const;
    void push(const Type1COp &op);

    double operand(int i) const { return ops[i].num; }
    int intOperand(int i) const;

    std::optional<std::string> name;
    const char *const *encoding = nullptr;
    std::unique_ptr<OwnedEncoding> ownedEncoding;
    Type1CIndex nameIdx;
    Type1CIndex topDictIdx;
    Type1CIndex stringIdx;
    Type1CIndex gsubrIdx;
    Type1CIndex charStringsIdx;
    Type1CTopDict topDict;
    std::vector<Type1CPrivateDict> privateDicts;
    int nGlyphs = 0;
    int nFDs = 0;
    // The font dictionary of every glyph of a CID-keyed font; empty for other fonts.
    std::vector<unsigned char> fdSelect;
    // SIDs (CIDs in a CID-keyed font) per glyph: ownedCharset's data or a predefined charset.
    const unsigned short *charset = nullptr;
    std::vector<unsigned short> ownedCharset;
    int charsetLength = 0; // at most 65535; below nGlyphs for a predefined charset shorter than the font
    int gsubrBias = 0;
    bool parsedOk = false;
    // Private DICTs may overlap, so a small font could make every font dictionary scan the same megabytes; the
    // bytes they scan together are bounded by a multiple of the font's length.
    long long privateScanBudget = 0;
    std::array<Type1COp, maxOps> ops;
    int nOps = 0;
};

#endif
