#ifndef CORVANE_FONTS_PSFONTSWITCHES_H
#define CORVANE_FONTS_PSFONTSWITCHES_H

// What font location reads of the PostScript writer, which sits above this layer: the writer's device derives
// from this class and hands itself to GfxFont::locateFont. The answers are fixed when the device is built.
class PSFontSwitches
{
public:
    virtual ~PSFontSwitches() = default;

    // Whether the embedded programs of Type 1, Type 1C and Type 1C in OpenType fonts may be used.
    virtual bool allowEmbedType1() const = 0;
    // TrueType and TrueType in OpenType.
    virtual bool allowEmbedTrueType() const = 0;
    // CID Type 0C and CID Type 0C in OpenType.
    virtual bool allowEmbedCIDType0() const = 0;
    // CID TrueType and CID TrueType in OpenType.
    virtual bool allowEmbedCIDTrueType() const = 0;
    // Whether every simple font without an allowed embedded program is named as a font the printer holds, under
    // its own name.
    virtual bool useResidentFontNames() const = 0;

protected:
    PSFontSwitches() = default;
    PSFontSwitches(const PSFontSwitches &) = default;
    PSFontSwitches &operator=(const PSFontSwitches &) = default;
};

#endif
