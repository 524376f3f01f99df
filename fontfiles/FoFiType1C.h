#ifndef CORVANE_FONTFILES_FOFITYPE1C_H
#define CORVANE_FONTFILES_FOFITYPE1C_H

#include <array>
#include <cstddef>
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

// The state of one eexec section being written: the sink and its data pointer, the encryption register and the
// number of hex digits on the current output line.
struct Type1CEexecBuf
{
    FontFileOutputFunc outputFunc = nullptr;
    void *outputStream = nullptr;
    unsigned short r1 = 55665;
    int line = 0;
};

// A bare CFF font program (Type 1C, CIDFontType 0C, or the 'CFF ' table of an OpenType font). Of a font set only
// the first font is read. A parsed font offers its name, its built-in encoding and, when it is CID-keyed, its
// CID-to-glyph map; the decoded dictionaries, charset and FDSelect table serve the converters to PostScript font
// programs. All reads go through FoFiBase's checks, and any read outside the bytes makes the parse fail.
//
// A parsed font's data never changes, but the operand stack and the charstring conversion state are scratch state
// that every conversion reuses, so an object is used by one thread at a time.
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

    // PostScript font programs for a printer, written through outputFunc as text: the charstrings become Type 1
    // charstrings with every subroutine expanded in place, encrypted, and the private parts go out as hex eexec or
    // hex StartData. Glyphs that cannot be read, nest too deep or expand too far are left out; the programs are
    // always complete. Names from the font are escaped so that they stay single tokens.
    //
    // A Type 1 font of an 8-bit font, named psName (null: the font's own name).
    void convertToType1(const char *psName, FontFileOutputFunc outputFunc, void *outputStream);
    // A CIDFontType 0 resource with every CID's charstring. codeMap gives the glyph of each CID; when it is empty,
    // a CID-keyed font uses its charset and an 8-bit font the identity.
    void convertToCIDType0(const std::string &psName, const std::vector<int> &codeMap, FontFileOutputFunc outputFunc,
                           void *outputStream);
    // A Type 0 font of FMapType 2 over one Type 1 font per 256 CIDs, named psName_00, psName_01, ... with the
    // codes c00 to cff; codeMap as for convertToCIDType0.
    void convertToType0(const std::string &psName, const std::vector<int> &codeMap, FontFileOutputFunc outputFunc,
                        void *outputStream);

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

    // Charstring conversion (FoFiType1CCharstring.cc). `chain` holds the start offsets of the charstring and the
    // subroutines being converted, outermost first: a subroutine on it is not entered again.
    void cvtGlyph(int offset, int nBytes, std::string &charBuf, const Type1CIndex &subrIdx,
                  const Type1CPrivateDict &pDict, bool top, std::vector<int> &chain);
    void cvtOperator(int op, int *pos, std::string &charBuf, const Type1CIndex &subrIdx,
                     const Type1CPrivateDict &pDict, std::vector<int> &chain);
    void cvtSubrCall(bool global, std::string &charBuf, const Type1CIndex &subrIdx, const Type1CPrivateDict &pDict,
                     std::vector<int> &chain);
    void cvtGlyphWidth(bool useOp, std::string &charBuf, const Type1CPrivateDict &pDict);
    static void cvtNum(double x, bool isFP, std::string &charBuf);
    // Operand i as the stack holds it; a slot past the stack's 49 reads as the integer 0.
    const Type1COp &slot(int i) const;
    void writeOperand(int i, std::string &charBuf) const;
    // A conversion budget and the per-glyph limits; startConversion arms them for one converter call.
    void startConversion();
    bool glyphLimitReached(const std::string &charBuf);
    void reportLimit(const char *message);

    static void eexecWrite(Type1CEexecBuf &eb, const char *s);
    static void eexecWriteCharstring(Type1CEexecBuf &eb, const unsigned char *s, size_t n);
    void eexecCvtGlyph(Type1CEexecBuf &eb, const char *glyphName, int offset, int nBytes,
                       const Type1CIndex &subrIdx, const Type1CPrivateDict &pDict);
    static void writePSString(const char *s, FontFileOutputFunc outputFunc, void *outputStream);

    // Font programs (FoFiType1CConvert.cc).
    std::vector<int> buildCIDMap(const std::vector<int> &codeMap) const;
    Type1CIndex localSubrs(const Type1CPrivateDict &pDict) const;
    static std::string privateDictText(const Type1CPrivateDict &pDict);
    // An eexec section opens with the filler bytes, the fixed Private entries and the font dictionary's values,
    // and ends with the dictionaries closed, the font defined and the clear-text trailer of zeros.
    static void startEexecPrivate(Type1CEexecBuf &eb, const Type1CPrivateDict &pDict);
    static void finishEexec(Type1CEexecBuf &eb);
    void writeType0Block(const std::string &fontName, const std::vector<int> &cidMap, int block, int fd,
                         FontFileOutputFunc outputFunc, void *outputStream);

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

    // The glyph being converted: its stem-hint count, whether it has yet to write its advance width, and whether
    // it has an unclosed subpath.
    int nHints = 0;
    bool awaitingWidth = false;
    bool openPath = false;
    // Subroutines are expanded in place, so a chain of distinct ones nests as deep as the font has subroutines
    // and calls that each call the next one twice double the output at every level. What one conversion may
    // still spend (a token read or a byte written costs one), where the glyph's charstring starts in its buffer,
    // whether the glyph hit a limit, and whether the conversion has said so.
    long long workLeft = 0;
    size_t glyphStart = 0;
    bool glyphFailed = false;
    bool limitReported = false;
    // Reused by every glyph of a conversion: its charstring, its CharStrings entry and its call chain.
    std::string glyphBuf;
    std::string glyphEntry;
    std::vector<int> glyphChain;
};

#endif
