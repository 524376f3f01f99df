#ifndef CORVANE_ANNOTATIONS_ANNOTFIELDAPPEARANCE_H
#define CORVANE_ANNOTATIONS_ANNOTFIELDAPPEARANCE_H

// The pieces of form-field appearances that widgets and signing share: the DA's font, the standard-font
// aliases of DA names, the merge of a field's and the form's default resources, and the block of text of a
// signature appearance. The builder's field operations (AnnotAppearanceBuilder.h) use them.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "annotations/VariableTextQuadding.h"

class AnnotAppearanceBuilder;
class AnnotBorder;
class DefaultAppearance;
class Dict;
class Form;
class GfxFont;
class GfxResources;
class GooString;
class XRef;
struct PDFRectangle;

// How AnnotAppearanceBuilder::appendFieldText lays its text out.
enum FieldTextFlags : int
{
    fieldTextMultiline = 1,
    // Wrapped in /Tx BMC ... EMC, which viewers replace while the field is edited.
    fieldTextMarkedContent = 2,
    fieldTextForceZapfDingbats = 4,
    fieldTextPassword = 8
};

// The positions of the font name of the last Tf and of the first entry of the last Tm among the DA tokens,
// or -1.
struct FieldDaPositions
{
    int tfPos = -1;
    int tmPos = -1;
};
FieldDaPositions findFieldDaPositions(const std::vector<std::string> &daToks);

// The font of the Tf at `tfPos`: from `resources`, else a standard font added to `resourcesDict` under the
// DA's name. With fieldTextForceZapfDingbats the name becomes /ZaDb in the tokens. Null, reported, when the DA
// names no usable font.
std::shared_ptr<GfxFont> selectFieldFont(AnnotAppearanceBuilder *builder, std::vector<std::string> *daToks,
                                         GfxResources *resources, Dict *resourcesDict, XRef *xref, int tfPos,
                                         int flags);
// The base font that a DA font name (with its "/") stands for when the resources lack it.
const char *expandStandardFontAlias(const std::string &fontNameToken, const char *fallback);

// Adds to `target` what `source` has and it lacks, sub-dictionaries merged entry by entry. `visited` holds
// the object numbers of the sub-dictionaries merged so far: one met again ends the merge of its parent,
// which keeps cyclic resources finite.
void mergeMissingDictEntries(Dict *target, Dict *source, std::set<int> *visited);

// One block of signature text over `box` (in page space; drawn at `xOffset` from the appearance's left
// edge), clipped inside twice the border width, in the DA's font, size and colour.
void appendSignatureText(AnnotAppearanceBuilder *builder, const GooString &text, Form *form,
                         const DefaultAppearance &da, const AnnotBorder *border, const PDFRectangle &box, XRef *xref,
                         Dict *resourcesDict, double xOffset, bool centerVertically, VariableTextQuadding quadding);

#endif
