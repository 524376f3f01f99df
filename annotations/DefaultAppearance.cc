/*
 * Takes a /DA string apart and writes one back. The parsing constructor splits the string with
 * tokenize and reads operands backwards from their operators, since operands come first in PDF
 * content syntax. toAppearanceString emits only the parts that are set.
 */
#include "annotations/DefaultAppearance.h"

#include "base/GooString.h"
#include "base/gstrtod.h"
#include "objects/Lexer.h"

namespace {

// The fill colour of the last fill-colour operator among the tokens; null when there is none.
std::unique_ptr<AnnotColor> lastFillColor(const std::vector<std::string> &tokens)
{
    auto number = [&](size_t i) { return gatof(tokens[i].c_str()); };
    // Walks from the last token to the first, so with "1 0 0 rg 0 g" the gray 0 wins. An operator
    // with too few tokens before it is passed over and the search goes on.
    for (size_t n = tokens.size(); n-- > 0;) {
        const std::string &tok = tokens[n];
        if (tok == "rg" && n >= 3) {
            return std::make_unique<AnnotColor>(number(n - 3), number(n - 2), number(n - 1));
        }
        if (tok == "g" && n >= 1) {
            return std::make_unique<AnnotColor>(number(n - 1));
        }
        if (tok == "k" && n >= 4) {
            return std::make_unique<AnnotColor>(number(n - 4), number(n - 3), number(n - 2), number(n - 1));
        }
    }
    return nullptr;
}

} // namespace

DefaultAppearance::DefaultAppearance(const std::string &fontNameA, double fontPtSizeA,
                                     std::unique_ptr<AnnotColor> &&fontColorA)
    : fontName(fontNameA), fontPtSize(fontPtSizeA), fontColor(std::move(fontColorA))
{
}

DefaultAppearance::DefaultAppearance(const std::string &da)
{
    std::vector<std::string> tokens;
    // For "/Helv 12 Tf 0 g" the operator is token 2, the size token 1 and the name token 0.
    if (const std::optional<size_t> tf = tokenize(da, &tokens, "Tf"); tf && *tf >= 1) {
        fontPtSize = gatof(tokens[*tf - 1].c_str());
        if (*tf >= 2) {
            const std::string &name = tokens[*tf - 2];
            // A token without a slash, or a slash alone, leaves the font name empty.
            if (name.size() >= 2 && name[0] == '/') {
                fontName = name.substr(1);
            }
        }
    }
    fontColor = lastFillColor(tokens);
}

std::string DefaultAppearance::toAppearanceString() const
{
    std::string out;
    if (fontColor) {
        const double *v = fontColor->getValues();
        switch (fontColor->getCount()) {
        case 1:
            GooString::appendf(out, "{0:.5f} {1:c}\n", v[0], 'g');
            break;
        case 3:
            GooString::appendf(out, "{0:.5f} {1:.5f} {2:.5f} {3:s}\n", v[0], v[1], v[2], "rg");
            break;
        case 4:
            GooString::appendf(out, "{0:.5f} {1:.5f} {2:.5f} {3:.5f} {4:c}\n", v[0], v[1], v[2], v[3], 'k');
            break;
        default:
            break;
        }
    }
    // Without a font name no Tf is written, even when a size is set.
    if (!fontName.empty()) {
        GooString::appendf(out, "/{0:s} {1:.2f} Tf\n", fontName.c_str(), fontPtSize);
    }
    return out;
}

std::optional<size_t> DefaultAppearance::tokenize(const std::string &da, std::vector<std::string> *tokens,
                                                  const char *op)
{
    // Tokens are appended, so the index counts from the start of the caller's vector, including
    // what it held before.
    std::optional<size_t> found;
    size_t i = 0;
    while (i < da.size()) {
        while (i < da.size() && Lexer::isSpace(static_cast<unsigned char>(da[i]))) {
            ++i;
        }
        const size_t start = i;
        while (i < da.size() && !Lexer::isSpace(static_cast<unsigned char>(da[i]))) {
            ++i;
        }
        if (i > start) {
            tokens->emplace_back(da, start, i - start);
            if (tokens->back() == op) {
                found = tokens->size() - 1;
            }
        }
    }
    return found;
}
