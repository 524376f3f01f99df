// Where the program that draws a font comes from.
#include "base/Error.h"
#include "fontfiles/FoFiIdentifier.h"
#include "fonts/Gfx8BitFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "fonts/PSFontSwitches.h"
#include "fonts/StandardFontNames.h"
#include "objects/XRef.h"

namespace {

// Finds the program to draw a font with by trying sources in a fixed order and stopping at the
// first that answers. An embedded stream comes first; then, for simple fonts when PostScript
// switches are given, a printer-resident font; then a registered file, an installed font and last
// a substitute. Each helper returns an empty optional to pass the search on, so their order in
// locateNonEmbeddedFont sets the precedence. The file and installed-font steps depend on
// globalParams and yield nothing while it is null.
bool isCompositeType(GfxFontType type)
{
    // Relies on the enum order: a simple type declared at or after fontCIDType0 would count as
    // composite, and getExternalFont would then refuse it for simple fonts.
    return type >= fontCIDType0;
}

GfxFontLoc makeLoc(GfxFontLocKind kind, GfxFontType type, std::string path)
{
    GfxFontLoc loc;
    loc.locType = kind;
    loc.fontType = type;
    loc.path = std::move(path);
    return loc;
}

// Whether the PostScript writer may embed a program of this type as it stands.
bool psAllowsEmbedded(const PSFontSwitches &ps, GfxFontType type)
{
    switch (type) {
    case fontTrueType:
    case fontTrueTypeOT:
        return ps.allowEmbedTrueType();
    case fontCIDType0C:
    case fontCIDType0COT:
        return ps.allowEmbedCIDType0();
    case fontCIDType2:
    case fontCIDType2OT:
        return ps.allowEmbedCIDTrueType();
    case fontType1:
    case fontType1C:
    case fontType1COT:
        return ps.allowEmbedType1();
    // Types without a switch of their own, such as fontCIDType0, are not held back.
    default:
        return true;
    }
}

std::optional<GfxFontLoc> locateEmbedded(const GfxFont &font, XRef *xref, const PSFontSwitches *ps)
{
    const Ref embID = font.getEmbeddedFontID();
    if (embID == Ref::INVALID()) {
        return std::nullopt;
    }
    // A null xref gives an empty object, so it ends in the same error as a reference to something
    // other than a stream.
    const Object obj = xref ? xref->fetch(embID) : Object();
    if (!obj.isStream()) {
        error(errSyntaxError, -1, "Embedded font object is wrong type");
        return std::nullopt;
    }
    // A refusal is silent and not final: locateFont goes on to the non-embedded sources.
    if (ps && !psAllowsEmbedded(*ps, font.getType())) {
        return std::nullopt;
    }
    GfxFontLoc loc = makeLoc(gfxFontLocEmbedded, font.getType(), {});
    // The path stays empty for an embedded font; this reference is what identifies the program.
    loc.embFontID = embID;
    return loc;
}

// The standard font that a simple font's name stands for, or null.
const char *standardFontEntry(const GfxFont &font)
{
    // The cast gives null for a font that is not a Gfx8BitFont, which therefore has no standard
    // entry.
    const auto *simple = dynamic_cast<const Gfx8BitFont *>(&font);
    const Base14FontMapEntry *entry = simple ? simple->getBase14() : nullptr;
    return entry ? standardFontNames[entry->standardIndex] : nullptr;
}

std::optional<GfxFontLoc> locateResident(const GfxFont &font, const PSFontSwitches &ps)
{
    // With this switch on, the search ends here for every simple font, even a nameless one, which
    // gets an empty name. For a resident location, path holds a font name and not a file path.
    if (ps.useResidentFontNames()) {
        return makeLoc(gfxFontLocResident, fontType1, font.getName().value_or(std::string()));
    }
    if (const char *standard = standardFontEntry(font)) {
        return makeLoc(gfxFontLocResident, fontType1, standard);
    }
    return std::nullopt;
}

std::optional<GfxFontLoc> locateFile(const GfxFont &font, const PSFontSwitches *ps, std::string *substituteFontName)
{
    if (!globalParams) {
        return std::nullopt;
    }
    if (const std::optional<std::string> &name = font.getName()) {
        if (std::optional<std::string> path = globalParams->findFontFile(*name)) {
            // A registered file of an unknown or unsuitable kind does not end the search; the
            // later sources are still tried.
            if (std::optional<GfxFontLoc> loc = GfxFont::getExternalFont(*path, font.isCIDFont())) {
                return loc;
            }
        }
    }
    // With switches given, locateResident has already answered for simple fonts that have a
    // standard entry, so only the case without them is left.
    if (!ps && !font.isCIDFont()) {
        if (const char *standard = standardFontEntry(font)) {
            if (std::optional<std::string> path =
                    globalParams->findBase14FontFile(standard, font, substituteFontName)) {
                if (std::optional<GfxFontLoc> loc = GfxFont::getExternalFont(*path, false)) {
                    return loc;
                }
            }
        }
    }
    return std::nullopt;
}

// What a lookup of installed fonts would give; this platform has none, but the configuration may grow one.
std::optional<GfxFontLoc> locateSystemFont(const GfxFont &font, std::string *substituteFontName)
{
    if (!globalParams) {
        return std::nullopt;
    }
    SysFontType kind = sysFontTTF;
    int faceIndex = 0;
    std::optional<std::string> path =
        globalParams->findSystemFontFile(font, &kind, &faceIndex, substituteFontName, nullptr);
    if (!path) {
        return std::nullopt;
    }
    const bool trueType = kind == sysFontTTF || kind == sysFontTTC;
    // A CID font is labelled fontCIDType2 below, which only a TrueType file can satisfy.
    if (font.isCIDFont() && !trueType) {
        return std::nullopt;
    }
    // The type follows from the reported kind without examining the file: sysFontTTC gives
    // fontCIDType2 for a CID font and fontTrueType for a simple one, while sysFontPFB gives
    // fontType1.
    const GfxFontType type = font.isCIDFont() ? fontCIDType2 : trueType ? fontTrueType : fontType1;
    GfxFontLoc loc = makeLoc(gfxFontLocExternal, type, std::move(*path));
    loc.fontNum = faceIndex;
    return loc;
}

// With switches this always succeeds, since a resident font needs no file; without them it depends
// on a usable file registered under the substitute's name.
std::optional<GfxFontLoc> locateSubstitute(const GfxFont &font, const PSFontSwitches *ps)
{
    const int substIdx = font.getSubstituteIndex();
    const char *substName = standardFontNames[substIdx];
    const std::optional<std::string> &name = font.getName();
    std::optional<GfxFontLoc> loc;
    if (ps) {
        error(errSyntaxWarning, -1, "Substituting font '{0:s}' for '{1:s}'", substName, name ? name->c_str() : "null");
        loc = makeLoc(gfxFontLocResident, fontType1, substName);
    } else {
        std::optional<std::string> path = globalParams ? globalParams->findFontFile(substName) : std::nullopt;
        loc = path ? GfxFont::getExternalFont(*path, false) : std::nullopt;
        // Leaving before the warning means a substitution is reported only when it really takes
        // place.
        if (!loc) {
            return std::nullopt;
        }
        error(errSyntaxWarning, -1, "Substituting font '{0:s}' for '{1:s}'", substName, name ? name->c_str() : "");
    }
    loc->substIdx = substIdx;
    loc->substituteName = substName;
    return loc;
}

} // namespace

std::optional<GfxFontLoc> GfxFont::getExternalFont(const std::string &path, bool isCID)
{
    GfxFontType fontType;
    switch (identifyFontFile(path.c_str())) {
    case FontFileKind::Type1PFA:
    case FontFileKind::Type1PFB:
        fontType = fontType1;
        break;
    case FontFileKind::CFF8Bit:
        fontType = fontType1C;
        break;
    case FontFileKind::CFFCID:
        fontType = fontCIDType0C;
        break;
    case FontFileKind::TrueType:
    case FontFileKind::TrueTypeCollection:
        // TrueType files serve both kinds of font, so the caller's flag picks the type and the
        // check below passes.
        fontType = isCID ? fontCIDType2 : fontTrueType;
        break;
    case FontFileKind::OpenTypeCFF8Bit:
        fontType = fontType1COT;
        break;
    case FontFileKind::OpenTypeCFFCID:
        fontType = fontCIDType0COT;
        break;
    default:
        return std::nullopt;
    }
    // Other kinds are fixed by the file: a CFFCID file becomes fontCIDType0C, which is composite,
    // so it is refused when isCID is false.
    if (isCompositeType(fontType) != isCID) {
        return std::nullopt;
    }
    return makeLoc(gfxFontLocExternal, fontType, path);
}

std::optional<GfxFontLoc> GfxFont::locateFont(XRef *xref, const PSFontSwitches *ps,
                                              std::string *substituteFontName) const
{
    if (type == fontType3) {
        return std::nullopt;
    }
    if (std::optional<GfxFontLoc> loc = locateEmbedded(*this, xref, ps)) {
        return loc;
    }
    return locateNonEmbeddedFont(ps, substituteFontName);
}

std::optional<GfxFontLoc> GfxFont::locateNonEmbeddedFont(const PSFontSwitches *ps,
                                                         std::string *substituteFontName) const
{
    // Repeated from locateFont because this method can also be entered directly.
    if (type == fontType3) {
        return std::nullopt;
    }
    if (ps && !isCIDFont()) {
        if (std::optional<GfxFontLoc> loc = locateResident(*this, *ps)) {
            return loc;
        }
    }
    if (std::optional<GfxFontLoc> loc = locateFile(*this, ps, substituteFontName)) {
        return loc;
    }
    if (std::optional<GfxFontLoc> loc = locateSystemFont(*this, substituteFontName)) {
        return loc;
    }
    // The substitutes are simple fonts, so a CID font with no source by now has none.
    if (isCIDFont()) {
        return std::nullopt;
    }
    std::optional<GfxFontLoc> loc = locateSubstitute(*this, ps);
    // Replaces anything the earlier lookups wrote through the same pointer, which may be null.
    if (loc && substituteFontName) {
        *substituteFontName = loc->substituteName;
    }
    return loc;
}
