#ifndef CORVANE_FONTFILES_FOFITYPE1_H
#define CORVANE_FONTFILES_FOFITYPE1_H

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fontfiles/FoFiBase.h"

// The two facts the font layer needs of a Type 1 program, PFA or PFB: its font name and its built-in encoding.
// They are read from the cleartext part with a whitespace tokenizer, not a PostScript interpreter; the eexec
// part is never decrypted. A malformed program gives an empty name and a missing or partial encoding.
class FoFiType1 : public FoFiBase
{
public:
    // Never fails; PFB segments are unwrapped into the reader's own bytes.
    static std::unique_ptr<FoFiType1> make(std::vector<unsigned char> &&bytes);
    ~FoFiType1() override;

    // The value of /FontName without its slash; empty when the program has none.
    std::string getName();
    // 256 glyph names by code, null where the program names none; standardGlyphEncoding itself for a program
    // that declares StandardEncoding; null when the program has no encoding. Owned by the reader.
    const char *const *getEncoding();

private:
    explicit FoFiType1(std::vector<unsigned char> &&bytes);

    void unwrapPFB();
    void parse();
    bool nextToken(std::string_view *token);
    void parseEncodingArray();

    // An encoding read from the program: the names, and the table of pointers into them handed out.
    struct OwnedEncoding
    {
        std::array<std::string, 256> names;
        std::array<const char *, 256> table{};
    };

    std::string fontName;
    const char *const *encoding = nullptr;
    std::unique_ptr<OwnedEncoding> ownedEncoding;
    bool parsed = false;
    int scanPos = 0;
};

#endif
