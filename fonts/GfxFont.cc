/*
 * Keeps what simple and composite fonts share: identity, names, descriptor metrics and access to
 * the embedded program. readFontDescriptor and readToUnicodeCMap write plain fields without a
 * lock, so they belong to construction, before the font is shared. After that the name queries
 * only read, and readEmbFontFile changes nothing in the font but the atomic flag that makes it
 * count as not embedded.
 */
#include "fonts/GfxFont.h"

#include <algorithm>
#include <cmath>

#include "base/Error.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/StandardFontNames.h"
#include "objects/Array.h"
#include "objects/Dict.h"
#include "objects/Stream.h"
#include "objects/XRef.h"

GfxFontLoc::GfxFontLoc(GfxFontLoc &&other) noexcept
    : locType(other.locType), fontType(other.fontType), embFontID(other.embFontID), path(std::move(other.path)),
      fontNum(other.fontNum), substIdx(other.substIdx), substituteName(std::move(other.substituteName))
{
    // A moved-from string is valid but unspecified, so the clear makes sure the source no longer
    // names a file.
    other.path.clear();
}

GfxFontLoc &GfxFontLoc::operator=(GfxFontLoc &&other) noexcept
{
    // Without this test a self-move would end with its own path cleared.
    if (this != &other) {
        locType = other.locType;
        fontType = other.fontType;
        embFontID = other.embFontID;
        path = std::move(other.path);
        other.path.clear();
        fontNum = other.fontNum;
        substIdx = other.substIdx;
        substituteName = std::move(other.substituteName);
    }
    return *this;
}

GfxFont::GfxFont(std::string_view tagA, Ref idA, std::optional<std::string> &&nameA, GfxFontType typeA, Ref embFontIDA)
    : tag(tagA), id(idA), name(std::move(nameA)), type(typeA), embFontID(embFontIDA)
{
}

GfxFont::~GfxFont() = default;

bool GfxFont::isSubset() const
{
    // Eight characters are the tag, the plus sign and at least one character of real name, and
    // they make index 6 valid. "ABCDEF+" alone is therefore no subset name, and stripping never
    // leaves an empty one.
    if (!name || name->size() < 8 || (*name)[6] != '+') {
        return false;
    }
    return std::all_of(name->begin(), name->begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string GfxFont::getNameWithoutSubsetTag() const
{
    if (!name) {
        return {};
    }
    return isSubset() ? name->substr(7) : *name;
}

namespace {

// The order must match GfxFont::Stretch, where 0 is StretchNotDefined: "Condensed" at index 2
// becomes 3.
constexpr const char *stretchNames[] = {"UltraCondensed", "ExtraCondensed", "Condensed",     "SemiCondensed", "Normal",
                                        "SemiExpanded",   "Expanded",       "ExtraExpanded", "UltraExpanded"};

void readStretch(const Object &obj, GfxFont::Stretch *stretch)
{
    if (!obj.isName()) {
        return;
    }
    for (int i = 0; i < 9; ++i) {
        if (obj.isNameEqual(stretchNames[i])) {
            *stretch = static_cast<GfxFont::Stretch>(i + 1);
            return;
        }
    }
    error(errSyntaxWarning, -1, "Invalid Font Stretch");
}

void readWeight(const Object &obj, GfxFont::Weight *weight)
{
    if (!obj.isNum()) {
        return;
    }
    const double value = obj.getNumber();
    for (int i = 1; i <= 9; ++i) {
        // Exact hundreds count, as integer or real: 400 gives 4, while 450 matches nothing, warns
        // and leaves *weight unchanged.
        if (value == 100.0 * i) {
            *weight = static_cast<GfxFont::Weight>(i);
            return;
        }
    }
    error(errSyntaxWarning, -1, "Invalid Font Weight");
}

} // namespace

void GfxFont::readFontDescriptor(const Dict *fontDict)
{
    // Without a descriptor these hold, and the serif bit alone makes getSubstituteIndex return 4 *
    // 2 = 8.
    flags = fontSerif;
    missingWidth = 0;
    const Object desc = fontDict->lookup("FontDescriptor");
    if (!desc.isDictObject()) {
        return;
    }
    const Dict *d = desc.getDictPtr();
    if (const Object obj = d->lookup("Flags"); obj.isInt()) {
        // Replaces the default as a whole: Flags 0 clears the serif bit too, and the substitute
        // index becomes 4.
        flags = obj.getInt();
    }
    if (const Object obj = d->lookup("FontName"); obj.isName()) {
        embFontName = obj.getNameString();
    }
    if (!embFontName) {
        if (const Object obj = d->lookup("Fontname"); obj.isName()) {
            embFontName = obj.getNameString();
            error(errSyntaxWarning, -1,
                  "The file uses Fontname instead of FontName please notify the creator that the file is broken");
        }
    }
    if (const Object obj = d->lookup("FontFamily"); obj.isString()) {
        family = obj.getString()->toStr();
    }
    readStretch(d->lookup("FontStretch"), &stretch);
    readWeight(d->lookup("FontWeight"), &weight);
    if (const Object obj = d->lookup("MissingWidth"); obj.isNum()) {
        missingWidth = obj.getNumber();
    }
    if (const Object obj = d->lookup("Ascent"); obj.isNum()) {
        // The sign in the file does not count: 750 and -750 both give 0.75. Zero is taken as not
        // given, so the earlier ascent stays.
        const double t = std::abs(0.001 * obj.getNumber());
        // Values of 3 em and more are damaged data, not metrics.
        if (t != 0 && t < 3) {
            ascent = t;
        }
    }
    if (const Object obj = d->lookup("Descent"); obj.isNum()) {
        // Forced below the baseline in the same way: 250 and -250 both give -0.25.
        const double t = -std::abs(0.001 * obj.getNumber());
        if (t != 0 && t > -3) {
            descent = t;
        }
    }
    if (const Object obj = d->lookup("FontBBox"); obj.isArray()) {
        // Extra elements are ignored; a missing or non-numeric one leaves its own slot as it was,
        // without shifting the others.
        const int n = std::min(4, obj.arrayGetLength());
        for (int i = 0; i < n; ++i) {
            if (const Object x = obj.getArrayItem(i); x.isNum()) {
                fontBBox[static_cast<size_t>(i)] = 0.001 * x.getNumber();
            }
        }
    }
}

// Takes ownership of ctu, so the caller must carry on with the returned map.
std::unique_ptr<CharCodeToUnicode> GfxFont::readToUnicodeCMap(const Dict *fontDict, int nBits,
                                                              std::unique_ptr<CharCodeToUnicode> ctu)
{
    const Object obj = fontDict->lookup("ToUnicode");
    if (!obj.isStream()) {
        return ctu;
    }
    std::string text;
    obj.getStream()->readAllIntoString(&text);
    obj.streamClose();
    if (ctu) {
        ctu->mergeCMapString(text, nBits);
    } else {
        ctu = CharCodeToUnicode::createFromCMapString(text, nBits);
    }
    // Records that the stream was there, even when parsing gave no map, so the returned pointer
    // still needs a null test.
    hasToUnicode = true;
    return ctu;
}

std::optional<std::vector<unsigned char>> GfxFont::readEmbFontFile(XRef *xref)
{
    // Asks the getter rather than the field, so that an earlier invalidation is respected.
    const Object obj = Object(getEmbeddedFontID()).fetch(xref);
    if (!obj.isStream()) {
        error(errSyntaxError, -1, "Embedded font file is not a stream");
        invalidateEmbeddedFont();
        return std::nullopt;
    }
    std::vector<unsigned char> bytes = obj.getStream()->toUnsignedChars(4096, 4096);
    obj.streamClose();
    return bytes;
}

const char *GfxFont::getAlternateName(std::string_view glyphName)
{
    static constexpr std::pair<std::string_view, const char *> alternates[] = {
        {"fi", "f_i"}, {"fl", "f_l"}, {"ff", "f_f"}, {"ffi", "f_f_i"}, {"ffl", "f_f_l"}};
    for (const auto &[from, to] : alternates) {
        if (glyphName == from) {
            return to;
        }
    }
    return nullptr;
}

bool GfxFont::isBase14Font(std::string_view family, std::string_view style)
{
    std::string fontName(family);
    if (!style.empty()) {
        fontName += '-';
        fontName += style;
    }
    // Compared by content, case included: family "Helvetica" with style "Bold" is looked for as
    // "Helvetica-Bold".
    return std::any_of(std::begin(standardFontNames), std::end(standardFontNames),
                       [&](const char *standard) { return fontName == standard; });
}
